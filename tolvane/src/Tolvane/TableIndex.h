// The tabix index of a compressed count table, built from offsets taken
// while the table is written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// tabix's window: the index only ever looks at the rows of positions where
// a window (or a reference record) starts.
constexpr size_t kIndexWindow = size_t{1} << 14;

// Where, in the uncompressed table, the rows of position Pos of reference
// record Record start, for position 0 and every kIndexWindow-th position of
// every record; End is the table's length.
struct TableMarks {
  struct Mark {
    size_t Record;
    size_t Pos;
    uint64_t Offset;
  };
  std::vector<Mark> Marks;
  uint64_t End = 0;
  int RowsPerPosition = 4;  // six in the extended table
};

// The index file that a table written to `tablePath` gets: PATH.tbi for a
// compressed table, none (empty) for a plain table or one written into a
// FIFO or another non-regular file.
std::string TableIndexPath(const std::string& tablePath);

// A reference name that the index would have to hold twice (the name of
// two records with rows, not starting with '#'), which a tabix index cannot
// do; empty when there is none.
std::string_view NameIndexedTwice(const std::vector<std::string>& refNames,
                                  const std::vector<std::string>& refSequences);

// Writes PATH.tbi for the BGZF table at PATH (header line skipped, column 1
// the sequence, column 2 the position; lines starting with '#' are not
// indexed), the same index as tabix builds from the file, without reading
// the table back: the compressed blocks' sizes map the marks to file offsets.
// Falls back to indexing the file when its blocks are not the writer's.
// Only for a table that TableIndexPath gives an index.
// Non-zero, with the message printed, when the index cannot be written (a
// name given twice cannot be indexed).
[[nodiscard]] int WriteTableIndex(const std::string& path, const std::vector<std::string>& refNames,
                                  const std::vector<std::string>& refSequences,
                                  const TableMarks& marks);

}  // namespace tolvane
