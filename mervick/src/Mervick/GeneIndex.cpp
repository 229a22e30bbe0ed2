// Building and searching the gene bin index.
#include "GeneIndex.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace mervick {

// Sorts genes into nested bins so that a position lookup touches one bin per size. The build first
// gives each gene the smallest bin holding both its first and last base, then packs each level's
// bins into flat arrays. A lookup starts from the chromosome's entry, collects from the unbinned
// genes and the matching bins, and keeps its answer with the range where it holds. That kept
// answer is tied to the chromosome's address, so it must not outlive a rebuild of the index.
void BuildGeneIndex(const std::vector<Annotation_t>& annotations, GeneIndex& index) {
  index.ByChr.clear();
  std::unordered_map<std::string, std::vector<std::pair<size_t, GeneIndex::Entry>>,
                     common::StringHash, std::equal_to<>>
      binned[GeneIndex::kLevels];
  for (size_t i = 0; i < annotations.size(); ++i) {
    const Annotation_t& gene = annotations[i];
    if (gene.ChrStart >= gene.ChrEnd) continue;  // covers nothing
    GeneIndex::Chromosome& chromosome = index.ByChr[gene.Chr];
    const GeneIndex::Entry entry{gene.ChrStart, gene.ChrEnd, i};
    if (entry.Start < 0) {
      chromosome.Unbinned.push_back(entry);
      continue;
    }
    // ChrEnd is at most 2^31 - 1, so the largest bins hold every gene.
    for (int level = 0; level < GeneIndex::kLevels; ++level) {
      const int shift = GeneIndex::Shift(level);
      const size_t bin = static_cast<size_t>(entry.Start >> shift);
      // End is exclusive, so the last base is End - 1. A gene at 4000 to 4100 has bins 0 and 1 at
      // level 0, but bin 0 for both at level 1, and lands there.
      if (bin != static_cast<size_t>((entry.End - 1) >> shift)) continue;
      binned[level][gene.Chr].emplace_back(bin, entry);
      break;
    }
  }
  for (int level = 0; level < GeneIndex::kLevels; ++level) {
    for (auto& [name, genes] : binned[level]) {
      std::stable_sort(genes.begin(), genes.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      GeneIndex::Level& packed = index.ByChr[name].Levels[level];
      // One slot for each bin from 0 to the last, plus a closing offset: last bin 5 needs 7.
      const size_t denseBins = genes.back().first + 2;
      if (denseBins <= 4 * genes.size() + 64) {
        packed.First.assign(denseBins, 0);
        for (const auto& [bin, entry] : genes) {
          // Counting one slot late lets the running sum turn counts into start offsets. Genes in
          // bins 0, 0 and 2 give 0, 2, 0, 1, then 0, 2, 2, 3, so bin 1 is empty.
          ++packed.First[bin + 1];
          packed.Entries.push_back(entry);
        }
        for (size_t b = 1; b < packed.First.size(); ++b) packed.First[b] += packed.First[b - 1];
        continue;
      }
      for (const auto& [bin, entry] : genes) {
        if (packed.Bins.empty() || packed.Bins.back() != bin) {
          packed.Bins.push_back(bin);
          packed.First.push_back(static_cast<uint32_t>(packed.Entries.size()));
        }
        packed.Entries.push_back(entry);
      }
      // Closes the last bin, whose end is read from the next offset.
      packed.First.push_back(static_cast<uint32_t>(packed.Entries.size()));
    }
  }
}

const GeneIndex::Chromosome* FindChromosome(const GeneIndex& index, std::string_view chr) {
  auto it = index.ByChr.find(chr);
  return it == index.ByChr.end() ? nullptr : &it->second;
}

void FindCoveringGenes(const GeneIndex::Chromosome* chromosome, int64_t pos, CoveringGenes& found) {
  // An empty range never matches, so a fresh or reset result is always searched.
  if (chromosome == found.Chromosome && found.From <= pos && pos < found.To) return;
  std::vector<size_t>& listIndexes = found.ListIndexes;
  listIndexes.clear();
  found.Chromosome = chromosome;
  found.From = found.To = 0;
  if (!chromosome) return;
  // Every position of the smallest bin of `pos` looks at the same genes (the
  // larger bins nest); of those positions, [from, to) are on the same side
  // of each gene's start and end as `pos`, so the same genes cover them.
  constexpr int64_t kBin = int64_t{1} << GeneIndex::Shift(0);
  int64_t from = pos >= 0 ? pos / kBin * kBin : INT64_MIN;
  int64_t to = pos < 0 ? 0 : from <= INT64_MAX - kBin ? from + kBin : INT64_MAX;
  auto collect = [&](const GeneIndex::Entry* gene, const GeneIndex::Entry* end) {
    for (; gene != end; ++gene) {
      // With pos 5000, a gene at 5500 to 5600 does not cover it but still cuts the range to end at
      // 5500.
      for (const int64_t edge : {gene->Start, gene->End}) {
        if (edge <= pos)
          from = std::max(from, edge);
        else
          to = std::min(to, edge);
      }
      if (gene->Start <= pos && pos < gene->End) listIndexes.push_back(gene->ListIndex);
    }
  };
  const std::vector<GeneIndex::Entry>& unbinned = chromosome->Unbinned;
  collect(unbinned.data(), unbinned.data() + unbinned.size());
  if (pos >= 0) {
    for (const GeneIndex::Level& level : chromosome->Levels) {
      const int levelNumber = static_cast<int>(&level - chromosome->Levels);
      size_t bin = static_cast<size_t>(pos >> GeneIndex::Shift(levelNumber));
      if (!level.Bins.empty()) {
        auto at = std::lower_bound(level.Bins.begin(), level.Bins.end(), uint64_t{bin});
        if (at == level.Bins.end() || *at != bin) continue;
        bin = static_cast<size_t>(at - level.Bins.begin());
      }
      // Also skips a level without genes, whose First is empty.
      if (bin + 1 >= level.First.size()) continue;
      collect(level.Entries.data() + level.First[bin], level.Entries.data() + level.First[bin + 1]);
    }
  }
  // Genes were gathered level by level, so list order must be restored.
  if (listIndexes.size() > 1) std::sort(listIndexes.begin(), listIndexes.end());
  found.From = from;
  found.To = to;
}

}  // namespace mervick
