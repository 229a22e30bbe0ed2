// Writing the haplotype counts, most frequent first.
#include "HaplotypeCounts.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

namespace quellin {

void WriteHaplotypeCounts(const HaplotypeCounts& counts, const QuerySites& sites,
                          common::OutputFile& out) {
  out.Write("Count\tFraction");
  for (int64_t site : sites.Sites) {
    char* p = out.Reserve(32);
    *p++ = '\t';
    out.Commit(std::to_chars(p, p + 24, site + 1).ptr);
  }
  out.Put('\n');

  using Entry = std::pair<std::string_view, uint64_t>;
  std::vector<Entry> entries;
  entries.reserve(counts.ByLine.size());
  for (const auto& [line, count] : counts.ByLine) entries.emplace_back(line, count);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  for (const auto& [line, count] : entries) {
    char* p = out.Reserve(64);
    p = std::to_chars(p, p + 24, count).ptr;
    const double fraction = static_cast<double>(count) / static_cast<double>(counts.Total);
    p += std::snprintf(p, 32, "\t%.6f", fraction);
    out.Commit(p);
    // The line holds each one-letter cell followed by a tab, then the line
    // end: the cells each after a tab are a tab and the line without its
    // last tab and line end.
    if (line.size() >= 3) {
      out.Put('\t');
      out.Write(line.substr(0, line.size() - 2));
    }
    out.Put('\n');
  }
}

}  // namespace quellin
