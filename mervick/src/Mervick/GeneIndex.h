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

// The list indexes of the genes with ChrStart <= pos < ChrEnd on `chr`, in
// list order.
void FindCoveringGenes(const GeneIndex& index, std::string_view chr, int64_t pos,
                       std::vector<size_t>& listIndexes);

}  // namespace mervick
