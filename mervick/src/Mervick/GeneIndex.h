#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Bed.h"

namespace mervick {

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The genes of each chromosome sorted by start, with a running maximum of
// their ends, so that the genes covering a position are found without
// scanning the whole list. Results come back in list order.
struct GeneIndex {
  struct Entry {
    int64_t Start;
    int64_t End;
    size_t ListIndex;
  };
  struct Chromosome {
    std::vector<Entry> Genes;     // by Start
    std::vector<int64_t> MaxEnd;  // MaxEnd[k]: largest End among Genes[0..k]
  };
  std::unordered_map<std::string, Chromosome, StringHash, std::equal_to<>> ByChr;
};

void BuildGeneIndex(const std::vector<Annotation_t>& annotations, GeneIndex& index);

// The genes of one chromosome, or nullptr when it has none.
const GeneIndex::Chromosome* FindChromosome(const GeneIndex& index, std::string_view chr);

// The list indexes of the genes of `chromosome` with ChrStart <= pos < ChrEnd,
// in list order. `hint` carries the search position from one call to the
// next, so positions in order are found without a search.
void FindCoveringGenes(const GeneIndex::Chromosome* chromosome, int64_t pos,
                       std::vector<size_t>& listIndexes, size_t& hint);

}  // namespace mervick
