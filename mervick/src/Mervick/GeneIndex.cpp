#include "GeneIndex.h"

#include <algorithm>

namespace mervick {

void BuildGeneIndex(const std::vector<Annotation_t>& annotations, GeneIndex& index) {
  index.ByChr.clear();
  for (size_t i = 0; i < annotations.size(); ++i) {
    const Annotation_t& gene = annotations[i];
    if (gene.ChrStart >= gene.ChrEnd) continue;  // covers nothing
    index.ByChr[gene.Chr].Genes.push_back({gene.ChrStart, gene.ChrEnd, i});
  }
  for (auto& [name, chromosome] : index.ByChr) {
    std::stable_sort(chromosome.Genes.begin(), chromosome.Genes.end(),
                     [](const GeneIndex::Entry& a, const GeneIndex::Entry& b) {
                       return a.Start < b.Start;
                     });
    chromosome.MaxEnd.resize(chromosome.Genes.size());
    int64_t maxEnd = INT64_MIN;
    for (size_t k = 0; k < chromosome.Genes.size(); ++k) {
      maxEnd = std::max(maxEnd, chromosome.Genes[k].End);
      chromosome.MaxEnd[k] = maxEnd;
    }
  }
}

void FindCoveringGenes(const GeneIndex& index, std::string_view chr, int64_t pos,
                       std::vector<size_t>& listIndexes) {
  listIndexes.clear();
  auto it = index.ByChr.find(chr);
  if (it == index.ByChr.end()) return;
  const GeneIndex::Chromosome& chromosome = it->second;
  // Genes starting at or before pos; walk back while some of them still
  // reaches past pos.
  size_t k = static_cast<size_t>(
      std::upper_bound(chromosome.Genes.begin(), chromosome.Genes.end(), pos,
                       [](int64_t p, const GeneIndex::Entry& e) { return p < e.Start; }) -
      chromosome.Genes.begin());
  while (k > 0 && chromosome.MaxEnd[k - 1] > pos) {
    --k;
    if (chromosome.Genes[k].End > pos) listIndexes.push_back(chromosome.Genes[k].ListIndex);
  }
  if (listIndexes.size() > 1) std::sort(listIndexes.begin(), listIndexes.end());
}

}  // namespace mervick
