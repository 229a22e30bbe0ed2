#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Bed.h"
#include "Codon.h"
#include "GeneIndex.h"
#include "OutputFile.h"

namespace mervick {

// Everything a variant line is annotated against, loaded once per run.
struct Annotator {
  const std::vector<std::string>* RefNames = nullptr;
  const std::vector<std::string>* RefSequences = nullptr;
  const std::vector<Annotation_t>* Annotations = nullptr;
  const CodonTable* Codons = nullptr;
  GeneIndex Genes;
  // Indexes of the reference sequences bearing each name, in list order.
  std::unordered_map<std::string, std::vector<size_t>, StringHash, std::equal_to<>> SequencesByName;
  // Reused from one line to the next.
  std::vector<std::string_view> Fields;
  std::vector<size_t> Covering;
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

// Annotates one variant line and writes it with its six added columns.
// Returns 1 after printing a stopping message (nothing written), else 0.
int ProcessVariantLine(std::string_view line, Annotator& annotator, OutputFile& fout);

}  // namespace mervick
