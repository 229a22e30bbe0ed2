// Annotating variants against the genes: gene, codon, amino acids, flags.
#include "Annotator.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "GeneCoordinates.h"
#include "GeneticCode.h"
#include "common/ByteTable.h"
#include "common/Console.h"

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
  annotator.Covering = {};  // the genes kept name a chromosome of the index rebuilt here
  BuildGeneIndex(annotations, annotator.Genes);
  annotator.SequencesByName.clear();
  for (size_t i = 0; i < refNames.size() && i < refSequences.size(); ++i)
    annotator.SequencesByName[refNames[i]].push_back(i);
}

namespace {

bool InSequence(int64_t pos, const std::string& sequence) {
  return pos >= 0 && pos < static_cast<int64_t>(sequence.size());
}

// The base on the other strand; letters other than A, C, G and T (upper
// case) stay as they are, and translate to X like on the plus strand.
constexpr auto kComplement = common::MakeByteTable<char>([](unsigned char c) -> char {
  switch (c) {
    case 'A':
      return 'T';
    case 'T':
      return 'A';
    case 'C':
      return 'G';
    case 'G':
      return 'C';
    default:
      return static_cast<char>(c);
  }
});

char OnGeneStrand(char base, const Annotation_t& gene) {
  return gene.MinusStrand ? kComplement[static_cast<unsigned char>(base)] : base;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The amino acid of a codon of a feature gene: its table's, but a start
// codon of its table reads M at codon 1 of a CDS that begins there.
char TranslateFeatureCodon(const char* codon, const GeneticCode& code, bool firstCodon) {
  const int index = CodonIndex(codon);
  if (index < 0) return 'X';
  return firstCodon && code.Start[index] ? 'M' : code.Codons.AminoAcid[index];
}

// The amino acids and both flags of a call whose codon, but for the
// variant's own base, is `background` (the reference codon, or the one that
// other variants of a haplotype change): the variant's base goes to its
// place; the fourfold test tries the four bases there on the background.
void TranslateCall(const Annotator& annotator, VariantCall& call, const char* background) {
  const Annotation_t& gene = *call.GeneRecord;
  // BED genes: the standard code alone. Feature genes: their table, with
  // its start codons at codon 1 of a CDS that begins there.
  const GeneticCode* code = gene.FromFeatures ? FindGeneticCode(gene.TranslationTable) : nullptr;
  // The start rule holds where the protein starts: at codon 1 of a CDS that
  // begins there and whose reference codon is a start codon of its table.
  const int refIndex = CodonIndex(call.RefCodon);
  const bool firstCodon =
      call.Codon == 0 && !gene.FivePrimePartial && code && refIndex >= 0 && code->Start[refIndex];
  auto translate = [&](const char* codon) {
    return code ? TranslateFeatureCodon(codon, *code, firstCodon)
                : TranslateCodon(std::string_view(codon, 3), annotator.Codons);
  };
  call.RefAA = translate(call.RefCodon);
  // Codon 1 of a gene that begins there with a start codon (for a BED gene,
  // whose code reads no other as M, with ATG).
  call.StartCodon = call.Codon == 0 && !gene.FivePrimePartial && call.RefAA == 'M';
  char trial[3] = {background[0], background[1], background[2]};
  trial[call.CodonIntPos] = call.AltCodonBase;
  call.AltAA = translate(trial);
  call.Syn = call.RefAA == call.AltAA ? 1 : 0;
  const char backgroundAA = translate(background);
  call.FourfoldSyn = 1;
  for (char base : BASES) {
    std::copy(background, background + 3, trial);
    trial[call.CodonIntPos] = base;
    if (translate(trial) != backgroundAA) call.FourfoldSyn = 0;
  }
}

// Codon, amino acids and both flags of a variant at `pos` inside block
// `block` of `gene`, checked against every reference sequence of the
// chromosome (`sequences`, nullptr when the reference has none of that name).
AnnotationResult CallCodon(const Annotator& annotator, const std::vector<size_t>* sequences,
                           const Annotation_t& gene, size_t block, int64_t pos, char altBase,
                           char refBase, VariantCall& call) {
  int64_t genePos;
  if (gene.MinusStrand) {
    const int64_t blockEnd =
        int64_t{gene.ChrStart} + gene.ExonStarts[block] + gene.ExonSizes[block];
    genePos = blockEnd - 1 - pos;
    for (size_t b = block + 1; b < static_cast<size_t>(gene.NumExons); ++b)
      genePos += gene.ExonSizes[b];
  } else {
    genePos = pos - gene.ExonStarts[block] - int64_t{gene.ChrStart};
    for (size_t b = 0; b < block; ++b) genePos += gene.ExonSizes[b];
  }
  // A feature gene's codon 1 starts after its phase; the bases before it,
  // and a last codon cut short, are in no whole codon.
  const int64_t codingPos = genePos - gene.Phase;
  if (gene.FromFeatures &&
      (codingPos < 0 || codingPos - codingPos % 3 + 3 > SplicedLength(gene) - gene.Phase))
    return AnnotationResult::Ok;
  call.Codon = codingPos / 3;
  call.CodonIntPos = codingPos % 3;
  // Only blocks of negative size make the place negative: no codon exists.
  if (call.CodonIntPos < 0) return AnnotationResult::AnnotationError;
  const int64_t geneCodonStart = genePos - call.CodonIntPos;
  for (int m = 0; m < 3; ++m) call.CodonChrPos[m] = GenePosToChrPos(geneCodonStart + m, gene);
  if (annotator.LocateOnly) return AnnotationResult::Ok;

  char refCodon[3] = {'N', 'N', 'N'};
  if (sequences) {
    for (size_t s : *sequences) {
      const std::string& sequence = (*annotator.RefSequences)[s];
      int64_t variantChrPos = GenePosToChrPos(genePos, gene);
      if (!InSequence(pos, sequence) || !InSequence(variantChrPos, sequence))
        return AnnotationResult::AnnotationError;
      for (int m = 0; m < 3; ++m) {
        int64_t chrPos = GenePosToChrPos(geneCodonStart + m, gene);
        if (!InSequence(chrPos, sequence)) return AnnotationResult::AnnotationError;
        char base = sequence[static_cast<size_t>(chrPos)];
        if (annotator.IgnoreCase) base = Upper(base);
        refCodon[m] = OnGeneStrand(base, gene);
      }
      const char atPos = sequence[static_cast<size_t>(pos)];
      if (atPos != sequence[static_cast<size_t>(variantChrPos)])
        return AnnotationResult::AnnotationError;
      // The variant's bases are given on the forward strand.
      if (annotator.IgnoreCase ? Upper(atPos) != Upper(refBase) : atPos != refBase)
        return AnnotationResult::InvalidRefBase;
    }
  }
  if (annotator.IgnoreCase) altBase = Upper(altBase);
  call.GeneRecord = &gene;
  std::copy(refCodon, refCodon + 3, call.RefCodon);
  call.AltCodonBase = OnGeneStrand(altBase, gene);
  TranslateCall(annotator, call, call.RefCodon);
  return AnnotationResult::Ok;
}

// Calls the variant in every block of `gene` that holds it, into
// calls.back(): for a BED gene the last such block wins; a feature gene
// gives a call of its own to each block after the first. Stops at the first
// failed check.
AnnotationResult CallInGene(const Annotator& annotator, const std::vector<size_t>* sequences,
                            const Annotation_t& gene, int64_t pos, char altBase, char refBase,
                            std::vector<VariantCall>& calls) {
  calls.back().Gene = gene.Name;
  bool called = false;
  for (size_t j = 0; j < static_cast<size_t>(gene.NumExons > 0 ? gene.NumExons : 0); ++j) {
    const int64_t blockStart = int64_t{gene.ChrStart} + gene.ExonStarts[j];
    if (!(blockStart <= pos && pos < blockStart + gene.ExonSizes[j])) continue;
    if (gene.FromFeatures && called) {
      calls.emplace_back();
      calls.back().Gene = gene.Name;
    }
    called = true;
    calls.back().InCodingPart = true;
    const AnnotationResult result =
        CallCodon(annotator, sequences, gene, j, pos, altBase, refBase, calls.back());
    if (result != AnnotationResult::Ok) return result;
  }
  return AnnotationResult::Ok;
}

}  // namespace

void PrintAnnotationStop(AnnotationResult result, int64_t pos) {
  if (result == AnnotationResult::AnnotationError) common::Print("Error in reading annotation.\n");
  if (result == AnnotationResult::InvalidRefBase)
    common::PrintNumber("Invalid reference base at position ", pos, ".\n");
}

AnnotationResult AnnotateVariant(std::string_view chr, int64_t pos, char altBase, char refBase,
                                 const Settings& settings, Annotator& annotator,
                                 std::vector<VariantCall>& calls) {
  calls.assign(1, VariantCall{});
  if (!annotator.HaveLastChr || chr != annotator.LastChr) {
    annotator.HaveLastChr = true;
    annotator.LastChr.assign(chr);
    annotator.LastGenes = FindChromosome(annotator.Genes, chr);
    auto named = annotator.SequencesByName.find(chr);
    annotator.LastSequences = named == annotator.SequencesByName.end() ? nullptr : &named->second;
  }
  FindCoveringGenes(annotator.LastGenes, pos, annotator.Covering);
  if (settings.EveryGene()) {
    // One call per covering gene, each checked against the reference.
    if (!annotator.Covering.ListIndexes.empty()) calls.clear();
    for (size_t listIndex : annotator.Covering.ListIndexes) {
      calls.emplace_back();
      const Annotation_t& gene = (*annotator.Annotations)[listIndex];
      const AnnotationResult result =
          CallInGene(annotator, annotator.LastSequences, gene, pos, altBase, refBase, calls);
      if (result != AnnotationResult::Ok) return result;
    }
    return AnnotationResult::Ok;
  }
  // The first gene whose exons hold the variant; a gene that covers it only
  // with an intron leaves its name unless a later gene holds it.
  for (size_t listIndex : annotator.Covering.ListIndexes) {
    const Annotation_t& gene = (*annotator.Annotations)[listIndex];
    calls.resize(1);
    const AnnotationResult result =
        CallInGene(annotator, annotator.LastSequences, gene, pos, altBase, refBase, calls);
    if (result != AnnotationResult::Ok) return result;
    if (calls.front().Codon != -1) break;
  }
  return AnnotationResult::Ok;
}

const char* ConsequenceOf(const VariantCall& call) {
  if (call.Gene == "none") return nullptr;
  if (!call.InCodingPart) return "intron_variant";
  // In a gene's coding part but in no whole codon: before codon 1 of a CDS
  // with a phase, or in a last codon cut short.
  if (call.Codon == -1) return "incomplete_terminal_codon_variant";
  if (call.StartCodon) return call.AltAA == 'M' ? "start_retained_variant" : "start_lost";
  if (call.RefAA == 'X' || call.AltAA == 'X') return "coding_sequence_variant";
  if (call.RefAA == '*') return call.AltAA == '*' ? "stop_retained_variant" : "stop_lost";
  if (call.AltAA == '*') return "stop_gained";
  return call.RefAA == call.AltAA ? "synonymous_variant" : "missense_variant";
}

void ApplyCodonChanges(const Annotator& annotator, VariantCall& call,
                       const std::vector<std::pair<int64_t, char>>& others) {
  char background[3] = {call.RefCodon[0], call.RefCodon[1], call.RefCodon[2]};
  for (const auto& [place, base] : others) background[place] = base;
  TranslateCall(annotator, call, background);
}

}  // namespace mervick
