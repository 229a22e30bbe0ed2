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

const GeneIndex::Chromosome* FindChromosome(const GeneIndex& index, std::string_view chr) {
  auto it = index.ByChr.find(chr);
  return it == index.ByChr.end() ? nullptr : &it->second;
}

void FindCoveringGenes(const GeneIndex::Chromosome* found, int64_t pos,
                       std::vector<size_t>& listIndexes, size_t& hint) {
  listIndexes.clear();
  if (!found) return;
  const GeneIndex::Chromosome& chromosome = *found;
  // k: the number of genes starting at or before pos. Walk back from there
  // while some of them still reaches past pos.
  const std::vector<GeneIndex::Entry>& genes = chromosome.Genes;
  auto fits = [&](size_t i) {
    return i <= genes.size() && (i == 0 || genes[i - 1].Start <= pos) &&
           (i == genes.size() || genes[i].Start > pos);
  };
  size_t k = hint;
  if (!fits(k)) {
    if (fits(k + 1)) {
      ++k;  // the next gene along, for positions in order
    } else {
      k = static_cast<size_t>(
          std::upper_bound(genes.begin(), genes.end(), pos,
                           [](int64_t p, const GeneIndex::Entry& e) { return p < e.Start; }) -
          genes.begin());
    }
  }
  hint = k;
  while (k > 0 && chromosome.MaxEnd[k - 1] > pos) {
    --k;
    if (chromosome.Genes[k].End > pos) listIndexes.push_back(chromosome.Genes[k].ListIndex);
  }
  if (listIndexes.size() > 1) std::sort(listIndexes.begin(), listIndexes.end());
}

}  // namespace mervick
