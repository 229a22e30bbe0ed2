// Fuzz target: the query-site reader.
#include "FuzzInput.h"
#include "Quellin/QuerySites.h"

// Reads query sites from memory, traps on a position entry with a negative site or an index
// outside the site list, then writes the header to /dev/null.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  common::LineReader reader;
  reader.OpenBuffer(AsText(data, size));
  quellin::QuerySites sites;
  quellin::ReadQuerySites(reader, sites);
  for (const auto& column : sites.ByPosition)
    if (column.Site < 0 || column.Index >= sites.Sites.size()) __builtin_trap();
  common::OutputFile out;
  if (out.Open("/dev/null")) quellin::WriteHeaderLine(sites, out);
  return 0;
}
