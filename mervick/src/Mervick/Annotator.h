// The annotation of one variant against the genes: gene, codon, amino
// acids, flags.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Bed.h"
#include "Codon.h"
#include "GeneIndex.h"
#include "Options.h"
#include "common/StringHash.h"

namespace mervick {

// The six columns a variant gets for one gene, or for none.
struct VariantCall {
  std::string_view Gene = "none";  // gene name, "none" outside every gene
  int64_t Codon = -1;              // 0-based codon number; -1 outside the exons (written as 0)
  int64_t CodonIntPos = -1;        // place of the variant in its codon, 0 to 2
  char RefAA = 'Z';                // amino acids; Z outside the exons, X untranslatable
  char AltAA = 'Z';
  int Syn = -1;               // 1 synonymous, 0 not, -1 outside the exons
  int FourfoldSyn = -1;       // 1 fourfold degenerate site, 0 not, -1 outside the exons
  bool InCodingPart = false;  // inside a block (exon, CDS part) of the gene
  bool StartCodon = false;    // codon 1 of a gene that begins there, a start codon
  // For a call with a codon: its gene, the reference codon and the
  // alternative base, both on the gene's strand.
  const Annotation_t* GeneRecord = nullptr;
  int64_t CodonChrPos[3] = {-1, -1, -1};  // chromosome positions of the codon's bases
  char RefCodon[3] = {'N', 'N', 'N'};
  char AltCodonBase = 'N';
};

// The Sequence Ontology term of a single-base substitution's call, for VCF
// output; nullptr outside every gene.
const char* ConsequenceOf(const VariantCall& call);

// Everything a variant is annotated against, loaded once per run.
struct Annotator {
  const std::vector<std::string>* RefNames = nullptr;
  const std::vector<std::string>* RefSequences = nullptr;
  const std::vector<Annotation_t>* Annotations = nullptr;
  const CodonTable* Codons = nullptr;
  GeneIndex Genes;
  // Indexes of the reference sequences bearing each name, in list order.
  std::unordered_map<std::string, std::vector<size_t>, common::StringHash, std::equal_to<>>
      SequencesByName;
  // Reused from one line to the next.
  std::vector<std::string_view> Fields;
  CoveringGenes Covering;
  std::vector<VariantCall> Calls;
  std::vector<VariantCall> CodonCalls;  // an allele's calls with its haplotype's codon mates
  // VCF and BCF bases are compared with the reference, and read into
  // codons, without regard to case (a soft-masked reference works); tab
  // variants compare exactly.
  bool IgnoreCase = false;
  // Only the gene and the codon of a position are looked for (the first
  // changed base of an indel): no reference test, no amino acids.
  bool LocateOnly = false;
  // The look-ups of the last chromosome name: variant files come sorted, so
  // most lines share the name of the line before.
  bool HaveLastChr = false;
  std::string LastChr;
  const GeneIndex::Chromosome* LastGenes = nullptr;
  const std::vector<size_t>* LastSequences = nullptr;
};

void BuildAnnotator(const std::vector<std::string>& refNames,
                    const std::vector<std::string>& refSequences,
                    const std::vector<Annotation_t>& annotations, const CodonTable& codons,
                    Annotator& annotator);

// What the annotation of a variant found: a gene whose codon cannot be
// read from the reference (AnnotationError), or a reference base that is not
// the reference's (InvalidRefBase), stops the run.
enum class AnnotationResult { Ok, AnnotationError, InvalidRefBase };

// Prints the stopping message of `result` for a variant at 0-based `pos`.
void PrintAnnotationStop(AnnotationResult result, int64_t pos);

// The calls of one single-base variant at 0-based `pos`: one call (the first
// gene, in BED order, whose exons hold it), or with the settings' every-gene
// option one per covering gene in BED order; a single "none" call outside
// every gene. A gene of a feature file gives one call per part that holds
// the variant (parts that overlap share a base). Stops at the first failed
// check.
[[nodiscard]] AnnotationResult AnnotateVariant(std::string_view chr, int64_t pos, char altBase,
                                               char refBase, const Settings& settings,
                                               Annotator& annotator,
                                               std::vector<VariantCall>& calls);

// Annotates a call's codon again as other variants of one haplotype change
// it too: `others` holds the place in the codon (0 to 2) and the base on the
// gene's strand of each; the call's own base keeps its place. The fourfold
// test then tries the four bases at the call's place among the others.
void ApplyCodonChanges(const Annotator& annotator, VariantCall& call,
                       const std::vector<std::pair<int64_t, char>>& others);

}  // namespace mervick
