// Building the tabix index of a compressed count table from the offsets taken
// while writing it.
#include "TableIndex.h"

#include <fcntl.h>
#include <htslib/hts.h>
#include <htslib/tbx.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <unordered_set>

#include "common/Console.h"
#include "common/OutputFile.h"

namespace tolvane {

namespace {
// The uncompressed bytes of every BGZF block that htslib writes, but the last.
constexpr uint64_t kBlockData = 0xff00;

// The file offsets of the data blocks of a BGZF file, and of the block after
// them (the end-of-file block). False when the file is not made of full
// blocks of kBlockData bytes, a last shorter one and the end-of-file block,
// holding `length` bytes in all: offsets could then not be mapped.
bool ReadBlockStarts(const std::string& path, uint64_t length, std::vector<uint64_t>& starts,
                     uint64_t& afterData) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint64_t address = 0;
  uint64_t data = 0;
  bool ok = true;
  for (;;) {
    unsigned char header[18];
    const ssize_t got = ::pread(fd, header, sizeof header, static_cast<off_t>(address));
    if (got == 0) break;
    if (got != static_cast<ssize_t>(sizeof header) || header[0] != 31 || header[1] != 139 ||
        header[3] != 4 || header[10] != 6 || header[12] != 'B' || header[13] != 'C') {
      ok = false;
      break;
    }
    const uint64_t size = (header[16] | (header[17] << 8)) + uint64_t{1};
    unsigned char footer[4];
    if (size < 26 || ::pread(fd, footer, 4, static_cast<off_t>(address + size - 4)) != 4) {
      ok = false;
      break;
    }
    const uint64_t bytes =
        footer[0] | (footer[1] << 8) | (footer[2] << 16) | (uint64_t{footer[3]} << 24);
    if (bytes > 0) {
      // Only the last data block may be shorter than a full one.
      if (data % kBlockData != 0) ok = false;
      starts.push_back(address);
      data += bytes;
      afterData = address + size;
    }
    address += size;
  }
  ::close(fd);
  return ok && data == length && !starts.empty();
}

// Indexes the table by reading it back, as tabix does.
int IndexTableFile(const std::string& path) {
  tbx_conf_t conf = tbx_conf_gff;
  conf.preset = TBX_GENERIC;
  conf.sc = 1;
  conf.bc = 2;
  conf.ec = 2;
  conf.meta_char = '#';
  conf.line_skip = 1;
  if (tbx_index_build(path.c_str(), 0, &conf) == 0) return 0;
  common::PrintCannotWrite(path + ".tbi");
  return 1;
}

// The rows of one reference record as tabix sees them.
struct IndexedRecord {
  size_t Record;
  size_t FirstMark;  // its position 0 in the marks
};
// tabix takes rows whose name starts with '#' for comments.
bool IndexedName(const std::string& name) { return !name.empty() && name[0] != '#'; }
}  // namespace

std::string TableIndexPath(const std::string& tablePath) {
  if (!common::OutputFile::IsCompressedPath(tablePath)) return {};
  // A table written into a pipe or a FIFO is gone: there is nothing to index,
  // and opening the FIFO to read it back would wait for a writer forever.
  struct stat st;
  if (::stat(tablePath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return {};
  return tablePath + ".tbi";
}

std::string_view NameIndexedTwice(const std::vector<std::string>& refNames,
                                  const std::vector<std::string>& refSequences) {
  std::unordered_set<std::string_view> names;
  for (size_t r = 0; r < refNames.size() && r < refSequences.size(); ++r) {
    if (refSequences[r].empty() || !IndexedName(refNames[r])) continue;
    if (!names.insert(refNames[r]).second) return refNames[r];
  }
  return {};
}

int WriteTableIndex(const std::string& path, const std::vector<std::string>& refNames,
                    const std::vector<std::string>& refSequences, const TableMarks& marks) {
  std::vector<uint64_t> starts;
  uint64_t afterData = 0;
  if (!ReadBlockStarts(path, marks.End, starts, afterData)) return IndexTableFile(path);
  // The virtual offset of an uncompressed offset, as a reader's position
  // after the line that ends there: the end of a block is the next block's start.
  auto virtualOffset = [&](uint64_t offset) -> uint64_t {
    if (offset >= marks.End) return afterData << 16;
    return (starts[offset / kBlockData] << 16) | (offset % kBlockData);
  };

  // tabix skips the rows of a name that starts with '#' (comment lines), and
  // refuses a name whose rows come twice.
  std::vector<IndexedRecord> records;
  std::unordered_set<std::string_view> names;
  for (size_t m = 0; m < marks.Marks.size(); ++m) {
    const size_t r = marks.Marks[m].Record;
    if (marks.Marks[m].Pos != 0 || !IndexedName(refNames[r])) continue;
    if (!names.insert(refNames[r]).second) {
      common::PrintCannotWrite(path + ".tbi");
      return 1;
    }
    records.push_back({r, m});
  }

  uint64_t start = marks.End;  // where the first indexed row starts
  if (!records.empty()) start = marks.Marks[records[0].FirstMark].Offset;
  hts_idx_t* idx = hts_idx_init(0, HTS_FMT_TBI, virtualOffset(start), 14, 5);
  bool ok = idx != nullptr;
  std::string meta(28, '\0');
  for (size_t i = 0; ok && i < records.size(); ++i) {
    const size_t r = records[i].Record;
    const int tid = static_cast<int>(i);
    const size_t length = refSequences[r].size();
    // Where its rows end: the rows after them start there (tabix passes
    // over skipped comment rows without marking them).
    const size_t after = records[i].FirstMark + (length + kIndexWindow - 1) / kIndexWindow;
    const uint64_t end = after < marks.Marks.size() ? marks.Marks[after].Offset : marks.End;
    size_t mark = records[i].FirstMark;
    // Each row is pushed with the offset where the next row starts. Only the
    // offsets before a window's first row are ever read by the index (every
    // row of a window falls into the same bin), so the other rows carry the
    // last known one.
    uint64_t next = virtualOffset(marks.Marks[mark].Offset);
    for (size_t pos = 0; ok && pos < length; ++pos) {
      if (pos + 1 == length) {
        next = virtualOffset(end);
      } else if ((pos + 1) % kIndexWindow == 0) {
        ++mark;
        next = virtualOffset(marks.Marks[mark].Offset);
      }
      for (int row = 0; row < marks.RowsPerPosition; ++row)
        ok = ok && hts_idx_push(idx, tid, static_cast<hts_pos_t>(pos),
                                static_cast<hts_pos_t>(pos + 1), next, 1) == 0;
    }
    meta += refNames[r];
    meta += '\0';
  }
  ok = ok && hts_idx_finish(idx, virtualOffset(marks.End)) == 0;
  if (ok) {
    // tabix's description of the table: preset, sequence, begin and end
    // columns, comment character, skipped lines, then the names' length.
    const int32_t conf[7] = {TBX_GENERIC, 1, 2, 2, '#', 1, static_cast<int32_t>(meta.size() - 28)};
    static_assert(sizeof conf == 28);
    std::memcpy(meta.data(), conf, sizeof conf);
    ok = hts_idx_set_meta(idx, static_cast<uint32_t>(meta.size()),
                          reinterpret_cast<uint8_t*>(meta.data()), 1) == 0 &&
         hts_idx_save_as(idx, path.c_str(), nullptr, HTS_FMT_TBI) == 0;
  }
  if (idx) hts_idx_destroy(idx);
  if (ok) return 0;
  common::PrintCannotWrite(path + ".tbi");
  return 1;
}

}  // namespace tolvane
