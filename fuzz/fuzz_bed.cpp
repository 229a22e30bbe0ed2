// Fuzz target: the gene annotation readers (BED, GFF3, GenBank, told apart
// by content) and the codons of every gene they give: each gene's first,
// middle and last base annotated against a reference made to hold it.
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "Mervick/Annotations.h"
#include "Mervick/Annotator.h"
#include "Mervick/Codon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WriteScratchFile("genes", AsText(data, size));
  std::vector<mervick::Annotation_t> genes;
  if (mervick::ReadAnnotations(path, &genes, size % 2 == 0) != 0) return 0;
  // A reference for the genes' chromosomes, of at most 65,536 bases each.
  std::vector<std::string> names, sequences;
  for (const mervick::Annotation_t& g : genes) {
    size_t blocks = g.NumExons > 0 ? static_cast<size_t>(g.NumExons) : 0;
    if (g.ExonSizes.size() != blocks || g.ExonStarts.size() != blocks) __builtin_trap();
    if (std::find(names.begin(), names.end(), g.Chr) != names.end()) continue;
    names.push_back(g.Chr);
    std::string sequence;
    for (size_t i = 0; i < 65536; ++i) sequence += "ACGTTGCA"[(i * 7 + i / 3) % 8];
    sequences.push_back(sequence);
  }
  if (mervick::CheckGenesFitReference(path, genes, names, sequences) != 0) return 0;
  mervick::CodonTable codons;
  mervick::InitializeCodonTable(&codons);
  mervick::Annotator annotator;
  mervick::BuildAnnotator(names, sequences, genes, codons, annotator);
  annotator.IgnoreCase = size % 3 == 0;
  mervick::Settings settings;
  settings.ALLGENES = size % 5 == 0 ? "1" : "0";
  std::vector<mervick::VariantCall> calls;
  for (const mervick::Annotation_t& g : genes) {
    for (int64_t pos :
         {int64_t{g.ChrStart}, (int64_t{g.ChrStart} + g.ChrEnd) / 2, int64_t{g.ChrEnd} - 1}) {
      if (pos < 0 || pos >= 65536) continue;
      const std::string& sequence = sequences[static_cast<size_t>(
          std::find(names.begin(), names.end(), g.Chr) - names.begin())];
      (void)mervick::AnnotateVariant(g.Chr, pos, 'A', sequence[static_cast<size_t>(pos)], settings,
                                     annotator, calls);
    }
  }
  return 0;
}
