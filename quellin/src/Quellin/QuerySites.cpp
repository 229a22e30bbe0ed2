// Reading the query sites and writing the header line.
#include "QuerySites.h"

#include <algorithm>
#include <charconv>

#include "Decimal.h"

namespace quellin {

void ReadQuerySites(LineReader& reader, QuerySites& sites) {
  std::string_view line;
  while (reader.NextLine(line)) sites.Sites.push_back(int64_t{DecimalToInt(line)} - 1);
  sites.ByPosition.clear();
  for (size_t i = 0; i < sites.Sites.size(); ++i)
    if (sites.Sites[i] >= 0) sites.ByPosition.push_back({sites.Sites[i], i});
  std::sort(sites.ByPosition.begin(), sites.ByPosition.end(),
            [](const QuerySites::Column& a, const QuerySites::Column& b) {
              return a.Site < b.Site || (a.Site == b.Site && a.Index < b.Index);
            });
}

void WriteHeaderLine(const QuerySites& sites, OutputFile& fout) {
  if (sites.Sites.empty()) return;
  for (size_t i = 0; i < sites.Sites.size(); ++i) {
    char* p = fout.Reserve(32);
    if (i > 0) *p++ = '\t';
    fout.Commit(std::to_chars(p, p + 24, sites.Sites[i] + 1).ptr);
  }
  fout.Put('\n');
}

}  // namespace quellin
