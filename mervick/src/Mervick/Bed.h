#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "LineReader.h"

namespace mervick {

// One forward-strand gene of a twelve-column BED file with its exon blocks.
struct Annotation_t {
  std::string Chr;
  int32_t ChrStart = 0;
  int32_t ChrEnd = 0;
  std::string Name;
  int32_t NumExons = 0;
  std::vector<int32_t> ExonSizes;
  std::vector<int32_t> ExonStarts;
};

// Appends the genes of a BED file in file order. Returns 1 without a message
// when the file cannot be opened, and 1 after printing its message for the
// first line it rejects; 0 when every line was accepted.
int ReadBED(const std::string& filename, std::vector<Annotation_t>* annotations);
int ParseBED(LineReader& reader, std::vector<Annotation_t>* annotations);

}  // namespace mervick
