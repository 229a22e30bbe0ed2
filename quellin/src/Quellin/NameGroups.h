// Name-grouped input: the adjacent records of one read name form a group.
#pragma once
#include <cstddef>
#include <string_view>

#include "HaplotypeCounts.h"
#include "Options.h"
#include "QuerySites.h"
#include "common/LineReader.h"

namespace quellin {

// Judges the groups of SAM text, `firstLine` (line number fin.LineNumber())
// first, record by record, writing their lines into `sink`. A short line
// stops the run with its number, the group open at it unjudged; a CIGAR that
// does not fit stops it at its group.
[[nodiscard]] int GroupTextLines(LineReader& fin, std::string_view firstLine,
                                 const Settings& settings, const QuerySites& sites,
                                 HaplotypeSink& sink);
// The same for BAM or CRAM records, each read as decoded (a record whose
// SAM line would not read back as the record is read through its lines).
[[nodiscard]] int GroupRecords(LineReader& fin, const Settings& settings, const QuerySites& sites,
                               HaplotypeSink& sink);

constexpr size_t kGroupBlockBytes = size_t{1} << 20;

// Reads the records of name-grouped SAM text from `fin`, `firstLine` (line
// number fin.LineNumber()) first, and judges each group of adjacent records
// of one name, writing the lines into `sink` in input order. Blocks of lines
// are parsed and their inner groups judged on `threads` workers; the groups
// that cross a block's ends are joined and judged on the calling thread.
// Messages, lines and status are those of GroupTextLines. Blocks are about
// `blockBytes` of text.
[[nodiscard]] int GroupTextOnThreads(LineReader& fin, std::string_view firstLine, int threads,
                                     const Settings& settings, const QuerySites& sites,
                                     HaplotypeSink& sink, size_t blockBytes = kGroupBlockBytes);

}  // namespace quellin
