// The query sites of Quellin.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/LineReader.h"
#include "common/OutputFile.h"

namespace quellin {

// The query sites, 0-based, in file order (one column each), and the same
// sites sorted by position for the walk of a read.
struct QuerySites {
  std::vector<int64_t> Sites;
  struct Column {
    int64_t Site;
    size_t Index;
  };
  std::vector<Column> ByPosition;  // sites at or above 0 only, by position
};

// One site per line: the line's number minus one (blank or non-numeric lines
// give -1).
void ReadQuerySites(common::LineReader& reader, QuerySites& sites);
// The sites of variant calls (`reader` open on VCF text or BCF): the positions of the records on
// chromosome `chr`, in file order, each once. Returns 1 after the decode message for calls that
// cannot be read, else 0.
[[nodiscard]] int ReadVariantSites(common::LineReader& reader, bool vcfText,
                                   const std::string& path, std::string_view chr,
                                   QuerySites& sites);
// The sites as 1-based numbers separated by tabs, then a line end; nothing at
// all for an empty list.
void WriteHeaderLine(const QuerySites& sites, common::OutputFile& fout);

}  // namespace quellin
