#include "VariantLine.h"

#include <charconv>
#include <cstdint>

#include "Console.h"
#include "Decimal.h"
#include "Fields.h"
#include "Options.h"

namespace mervick {

void BuildAnnotator(const std::vector<std::string>& refNames,
                    const std::vector<std::string>& refSequences,
                    const std::vector<Annotation_t>& annotations, const CodonTable& codons,
                    Annotator& annotator) {
  annotator.RefNames = &refNames;
  annotator.RefSequences = &refSequences;
  annotator.Annotations = &annotations;
  annotator.Codons = &codons;
  annotator.HaveLastChr = false;
  BuildGeneIndex(annotations, annotator.Genes);
  annotator.SequencesByName.clear();
  for (size_t i = 0; i < refNames.size() && i < refSequences.size(); ++i)
    annotator.SequencesByName[refNames[i]].push_back(i);
}

namespace {

struct VariantCall {
  std::string_view Gene = "none";
  int64_t Codon = -1;
  int64_t CodonIntPos = -1;
  char RefAA = 'Z';
  char AltAA = 'Z';
  int Syn = -1;
  int FourfoldSyn = -1;
};

bool InSequence(int64_t pos, const std::string& sequence) {
  return pos >= 0 && pos < static_cast<int64_t>(sequence.size());
}

enum class CodonResult { Ok, AnnotationError, InvalidRefBase };

// Codon, amino acids and both flags of a variant at `pos` inside block
// `block` of `gene`, checked against every reference sequence of the name.
CodonResult CallCodon(const Annotator& annotator, const Annotation_t& gene, size_t block,
                      int64_t pos, char altBase, char refBase, VariantCall& call) {
  // The gene's chromosome is the variant's: its sequences were looked up.
  const std::vector<size_t>* sequences = annotator.LastSequences;
  int64_t genePos = pos - gene.ExonStarts[block] - int64_t{gene.ChrStart};
  for (size_t b = 0; b < block; ++b) genePos += gene.ExonSizes[b];
  call.Codon = genePos / 3;
  call.CodonIntPos = genePos % 3;
  // Only blocks of negative size make the place negative: no codon exists.
  if (call.CodonIntPos < 0) return CodonResult::AnnotationError;
  const int64_t geneCodonStart = genePos - call.CodonIntPos;

  char refCodon[3] = {'N', 'N', 'N'};
  if (sequences) {
    for (size_t s : *sequences) {
      const std::string& sequence = (*annotator.RefSequences)[s];
      int64_t variantChrPos = GenePosToChrPos(genePos, gene);
      if (!InSequence(pos, sequence) || !InSequence(variantChrPos, sequence))
        return CodonResult::AnnotationError;
      for (int m = 0; m < 3; ++m) {
        int64_t chrPos = GenePosToChrPos(geneCodonStart + m, gene);
        if (!InSequence(chrPos, sequence)) return CodonResult::AnnotationError;
        refCodon[m] = sequence[static_cast<size_t>(chrPos)];
      }
      const char atPos = sequence[static_cast<size_t>(pos)];
      if (atPos != sequence[static_cast<size_t>(variantChrPos)]) return CodonResult::AnnotationError;
      if (atPos != refBase) return CodonResult::InvalidRefBase;
    }
  }
  const CodonTable* codons = annotator.Codons;
  const std::string_view refCodonView(refCodon, 3);
  call.RefAA = TranslateCodon(refCodonView, codons);
  char trial[3] = {refCodon[0], refCodon[1], refCodon[2]};
  trial[call.CodonIntPos] = altBase;
  call.AltAA = TranslateCodon(std::string_view(trial, 3), codons);
  call.Syn = call.RefAA == call.AltAA ? 1 : 0;
  call.FourfoldSyn = 1;
  for (char base : BASES) {
    trial[0] = refCodon[0];
    trial[1] = refCodon[1];
    trial[2] = refCodon[2];
    trial[call.CodonIntPos] = base;
    if (TranslateCodon(std::string_view(trial, 3), codons) != call.RefAA) call.FourfoldSyn = 0;
  }
  return CodonResult::Ok;
}

// The six added columns (or the debug echo's tail), each preceded by a tab.
char* WriteCallColumns(const VariantCall& call, char* p) {
  *p++ = '\t';
  p = std::to_chars(p, p + 24, call.Codon + 1).ptr;
  *p++ = '\t';
  *p++ = call.RefAA;
  *p++ = '\t';
  *p++ = call.AltAA;
  *p++ = '\t';
  p = std::to_chars(p, p + 4, call.Syn).ptr;
  *p++ = '\t';
  p = std::to_chars(p, p + 4, call.FourfoldSyn).ptr;
  *p++ = '\n';
  return p;
}

void PrintDebugEcho(std::string_view chr, int64_t pos, std::string_view altBase,
                    std::string_view refBase, const VariantCall& call) {
  char tail[64];
  Print(chr);
  PrintNumber("\t", pos + 1, "\t");
  Print(altBase);
  Print("\t");
  Print(refBase);
  Print("\t");
  Print(call.Gene);
  Print(std::string_view(tail, static_cast<size_t>(WriteCallColumns(call, tail) - tail)));
}

}  // namespace

int ProcessVariantLine(std::string_view line, Annotator& annotator, OutputFile& fout) {
  std::vector<std::string_view>& fields = annotator.Fields;
  if (SplitFieldViews(line, '\t', fields, 4) < 4) {
    Print("Variant file does not contain sufficient fields.\n");
    return 1;
  }
  const std::string_view chr = fields[0];
  const int64_t pos = int64_t{DecimalToInt(fields[1])} - 1;
  const std::string_view altBase = fields[2];
  const std::string_view refBase = fields[3];

  VariantCall call;
  if (!annotator.HaveLastChr || chr != annotator.LastChr) {
    annotator.HaveLastChr = true;
    annotator.LastChr.assign(chr);
    annotator.LastGenes = FindChromosome(annotator.Genes, chr);
    auto named = annotator.SequencesByName.find(chr);
    annotator.LastSequences = named == annotator.SequencesByName.end() ? nullptr : &named->second;
  }
  FindCoveringGenes(annotator.LastGenes, pos, annotator.Covering);
  for (size_t listIndex : annotator.Covering) {
    const Annotation_t& gene = (*annotator.Annotations)[listIndex];
    call.Gene = gene.Name;
    for (size_t j = 0; j < static_cast<size_t>(gene.NumExons > 0 ? gene.NumExons : 0); ++j) {
      const int64_t blockStart = int64_t{gene.ChrStart} + gene.ExonStarts[j];
      if (!(blockStart <= pos && pos < blockStart + gene.ExonSizes[j])) continue;
      switch (CallCodon(annotator, gene, j, pos, altBase[0], refBase[0], call)) {
        case CodonResult::Ok:
          break;
        case CodonResult::AnnotationError:
          Print("Error in reading annotation.\n");
          return 1;
        case CodonResult::InvalidRefBase:
          PrintNumber("Invalid reference base at position ", pos, ".\n");
          return 1;
      }
    }
    if (call.Codon != -1) break;
  }

  if (DEBUG) PrintDebugEcho(chr, pos, altBase, refBase, call);
  fout.Write(line);
  fout.Put('\t');
  fout.Write(call.Gene);
  char* p = fout.Reserve(64);
  fout.Commit(WriteCallColumns(call, p));
  return 0;
}

}  // namespace mervick
