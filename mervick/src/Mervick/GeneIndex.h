// The index that finds the genes covering a position.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Bed.h"
#include "common/StringHash.h"

namespace mervick {

// The genes of each chromosome in a bin index: each gene sits in the
// smallest bin, of 2^12, 2^15, ... 2^33 positions, that holds it whole, so
// the genes covering a position are found by looking at one bin per size,
// however long or many the other genes are. Genes that start below 0 fit no
// bin and are looked at every time. Results come back in list order.
struct GeneIndex {
  struct Entry {
    int64_t Start;     // the gene's ChrStart
    int64_t End;       // its ChrEnd, exclusive
    size_t ListIndex;  // its place in the BED list, which orders the results
  };
  static constexpr int kLevels = 8;
  static constexpr int Shift(int level) { return 12 + 3 * level; }
  // The bins of one size, packed. Dense (Bins empty): bin b holds
  // Entries[First[b]] up to Entries[First[b + 1]]. Sparse, when the genes'
  // bin numbers are far more than the genes (genes near 2^31 only): the k-th
  // non-empty bin is Bins[k] and holds Entries[First[k]] up to
  // Entries[First[k + 1]]. Memory thus follows the number of genes, not
  // their coordinates.
  struct Level {
    std::vector<uint32_t> First;
    std::vector<uint64_t> Bins;
    std::vector<Entry> Entries;
  };
  struct Chromosome {
    Level Levels[kLevels];
    std::vector<Entry> Unbinned;
  };
  std::unordered_map<std::string, Chromosome, common::StringHash, std::equal_to<>> ByChr;
};

void BuildGeneIndex(const std::vector<Annotation_t>& annotations, GeneIndex& index);

// The genes of one chromosome, or nullptr when it has none.
const GeneIndex::Chromosome* FindChromosome(const GeneIndex& index, std::string_view chr);

// The genes found for the last position looked up, and the positions
// [From, To) that the very same genes cover, within one smallest bin:
// variants in position order mostly fall where the one before did, and
// take its genes without a search.
struct CoveringGenes {
  std::vector<size_t> ListIndexes;
  const GeneIndex::Chromosome* Chromosome = nullptr;
  int64_t From = 0;
  int64_t To = 0;  // equal to From: nothing kept
};

// The list indexes of the genes of `chromosome` with ChrStart <= pos < ChrEnd,
// in list order, into found.ListIndexes.
void FindCoveringGenes(const GeneIndex::Chromosome* chromosome, int64_t pos, CoveringGenes& found);

}  // namespace mervick
