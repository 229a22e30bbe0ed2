// Telling the annotation and reference formats apart.
#include "Annotations.h"

#include <string_view>
#include <unordered_map>

#include "Features.h"
#include "common/Console.h"
#include "common/Fasta.h"
#include "common/LineReader.h"

namespace mervick {

// Looks at the first line of a gene or reference file to pick its parser, so the file name plays
// no part in the choice. The GenBank and GFF3 parsers take over with that line already consumed,
// while the BED and FASTA readers get it back through UnreadLine, since to them it is data. Genes
// from feature files can then be held against the loaded sequences with CheckGenesFitReference.
int ReadAnnotations(const std::string& filename, std::vector<Annotation_t>* annotations,
                    bool acceptMinusStrand) {
  common::LineReader reader;
  std::string_view first;
  const bool opened = reader.Open(filename);
  const bool haveFirst = opened && reader.NextLine(first);
  if (haveFirst && IsGenBankStart(first)) {
    common::Print("Reading genes from GenBank file.\n");
    if (ParseGenBank(reader, filename, annotations) != 0) return 2;
  } else if (haveFirst && IsGff3Start(first)) {
    common::Print("Reading genes from GFF3 file.\n");
    if (ParseGff3(reader, filename, annotations) != 0) return 2;
  } else {
    // A file that cannot be opened and an empty one both land here: the first returns 1 after this
    // line, the second passes as a BED file without genes.
    common::Print("Reading BED file.\n");
    if (!opened) return 1;
    if (haveFirst) reader.UnreadLine();
    return ReadBEDFrom(reader, filename, annotations, acceptMinusStrand);
  }
  if (reader.ReadFailed()) {
    common::PrintReadFailure(filename, reader.FailureReason());
    return 1;
  }
  return 0;
}

int CheckGenesFitReference(const std::string& filename, const std::vector<Annotation_t>& genes,
                           const std::vector<std::string>& refNames,
                           const std::vector<std::string>& refSequences) {
  // The shortest sequence of each name: every one of them is read.
  std::unordered_map<std::string_view, size_t> lengths;
  for (size_t i = 0; i < refNames.size() && i < refSequences.size(); ++i) {
    auto [at, added] = lengths.try_emplace(refNames[i], refSequences[i].size());
    // CallCodon reads the codon from each sequence of a name and fails if one is too short, so 900
    // and 700 bases under one name must give 700.
    if (!added && refSequences[i].size() < at->second) at->second = refSequences[i].size();
  }
  for (const Annotation_t& gene : genes) {
    if (!gene.FromFeatures) continue;
    auto length = lengths.find(gene.Chr);
    if (length == lengths.end()) continue;
    for (int32_t b = 0; b < gene.NumExons; ++b) {
      // Summed in 64 bits because two int32_t values can overflow their type. ChrStart 100 with a
      // block at 50 of size 30 spans 150 to 180, reported as 151..180.
      const int64_t start = int64_t{gene.ChrStart} + gene.ExonStarts[static_cast<size_t>(b)];
      const int64_t end = start + gene.ExonSizes[static_cast<size_t>(b)];
      // The end is exclusive, so a part that stops on the last base still fits.
      if (end <= static_cast<int64_t>(length->second)) continue;
      PrintFeatureError(filename, gene.Line,
                        "the CDS part " + std::to_string(start + 1) + ".." + std::to_string(end) +
                            " lies outside " + gene.Chr + " (" + std::to_string(length->second) +
                            " bases)");
      return 1;
    }
  }
  return 0;
}

int LoadAnyReference(const std::string& filename, std::vector<std::string>& names,
                     std::vector<std::string>& sequences) {
  common::LineReader reader;
  if (!common::OpenReference(filename, reader)) return 1;
  std::string_view first;
  const bool haveFirst = reader.NextLine(first);
  if (haveFirst && IsGenBankStart(first)) {
    if (ParseGenBankSequences(reader, filename, names, sequences) != 0) return 1;
    if (reader.ReadFailed()) {
      common::PrintReadFailure(filename, reader.FailureReason());
      return 1;
    }
    // Expects names to arrive empty, as an earlier entry would count as a sequence found.
    if (!names.empty()) return 0;
    common::Print("Error: reference file " + filename +
                  " holds no sequence (no ORIGIN section).\n");
    return 1;
  }
  if (haveFirst && IsGff3Start(first)) {
    // The sequences follow the ##FASTA line as a FASTA file would hold them.
    std::string_view line;
    // The scan must stop right after the marker line, leaving the reader at the first FASTA line.
    bool fasta = false;
    while (!fasta && reader.NextLine(line)) fasta = line == "##FASTA";
    if (fasta) return common::LoadReferenceFrom(reader, filename, names, sequences);
    if (reader.ReadFailed()) {
      common::PrintReadFailure(filename, reader.FailureReason());
      return 1;
    }
    common::Print("Error: reference file " + filename +
                  " holds no sequence (no ##FASTA section).\n");
    return 1;
  }
  // A FASTA file, with the messages of every program's reference step.
  if (haveFirst) reader.UnreadLine();
  return common::LoadReferenceFrom(reader, filename, names, sequences);
}

}  // namespace mervick
