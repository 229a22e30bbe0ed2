// Counting the distinct haplotype lines.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "QuerySites.h"
#include "common/OutputFile.h"
#include "common/StringHash.h"

namespace quellin {

// How many written groups showed each distinct haplotype line.
struct HaplotypeCounts {
  std::unordered_map<std::string, uint64_t, common::StringHash, std::equal_to<>> ByLine;
  uint64_t Total = 0;
};

// Where the haplotype lines go: the output file, and the counts when asked for.
struct HaplotypeSink {
  common::OutputFile* Out = nullptr;
  HaplotypeCounts* Counts = nullptr;  // nullptr: no counts file

  void Write(std::string_view line) {
    Out->Write(line);
    if (!Counts) return;
    ++Counts->Total;
    auto it = Counts->ByLine.find(line);
    if (it == Counts->ByLine.end()) {
      Counts->ByLine.emplace(line, 1);
    } else {
      ++it->second;
    }
  }
  // Several lines, each ending with its LF and holding no other: written in
  // one piece unless each must be counted.
  void WriteLines(std::string_view lines) {
    if (!Counts) {
      Out->Write(lines);
      return;
    }
    for (size_t at = 0; at < lines.size();) {
      const size_t end = lines.find('\n', at) + 1;
      Write(lines.substr(at, end - at));
      at = end;
    }
  }
};

// A header "Count\tFraction" and the 1-based sites, then one line per
// distinct haplotype: its count, its fraction of all written groups and its
// cells, most frequent first and ties in byte order of the cells.
void WriteHaplotypeCounts(const HaplotypeCounts& counts, const QuerySites& sites,
                          common::OutputFile& out);

}  // namespace quellin
