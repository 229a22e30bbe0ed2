// Writing the count table rows and the consensus FASTA.
#include "Writers.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "AverageFormat.h"
#include "OrderedWork.h"
#include "TextBuffer.h"

namespace tolvane {

namespace {
// Room for everything of a row after the reference name.
constexpr size_t kRowTail = 160;

char* WriteAverageColumn(int64_t total, int64_t count, char* p) {
  if (count > 0) {
    p = FormatAverage(static_cast<float>(total) / static_cast<float>(count), p);
  } else {
    *p++ = '0';
  }
  *p++ = '\t';
  return p;
}

// The rows of positions [from, to) of one reference record. The name and
// position start all four rows of a position: they are formatted once per
// position, and rows without counts end in a constant.
template <typename Sink>
void WriteRows(Sink& out, const std::string& name, const std::string& sequence,
               const ReferenceCounts* counts, size_t from, size_t to, std::string& prefix) {
  static constexpr std::string_view kNoCountsTail = "0\t0\t0\t\n";
  prefix.assign(name);
  prefix += '\t';
  const size_t nameLength = prefix.size();
  for (size_t j = from; j < to; ++j) {
    const bool counted = counts && j < counts->size();
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(j) + 1).ptr;
    prefix.resize(nameLength);
    prefix.append(digits, end);
    prefix += '\t';
    for (int b = 0; b < 4; ++b) {
      const bool longPrefix = prefix.size() > OutputFile::kMaxReserve - kRowTail;
      if (longPrefix) out.Write(prefix);
      char* p = out.Reserve(longPrefix ? kRowTail : prefix.size() + kRowTail);
      if (!longPrefix) {
        std::memcpy(p, prefix.data(), prefix.size());
        p += prefix.size();
      }
      *p++ = BASES[b];
      *p++ = '\t';
      *p++ = sequence[j];
      *p++ = '\t';
      const PositionBase_t entry = counted ? counts->Entry(j, b) : PositionBase_t{};
      if (entry.Count == 0) {
        std::memcpy(p, kNoCountsTail.data(), kNoCountsTail.size());
        p += kNoCountsTail.size();
      } else {
        p = std::to_chars(p, p + 24, entry.Count).ptr;
        *p++ = '\t';
        p = WriteAverageColumn(entry.TotalQuality, entry.Count, p);
        p = WriteAverageColumn(entry.TotalReadPosition, entry.Count, p);
        *p++ = '\n';
      }
      out.Commit(p);
    }
  }
}

// One piece of the table: positions [From, To) of reference record Record.
// Each piece, like each worker's scratch below, has cache lines of its own:
// workers that shared one would slow each other down several times over.
struct alignas(64) TableChunk {
  size_t Record = 0;
  size_t From = 0;
  size_t To = 0;
  TextBuffer Rows;  // rows formatted by a worker, written out in order later
};

// A divisor of the index window, so that every window starts a piece.
constexpr size_t kChunkPositions = size_t{1} << 13;
static_assert(kIndexWindow % kChunkPositions == 0);
}  // namespace

void WriteCountTable(OutputFile& fout, const std::vector<std::string>& refNames,
                     const std::vector<std::string>& refSequences, const PositionTally& tally,
                     int threads, TableMarks* marks) {
  fout.Write("Chr\tPos\tBase\tRefBase\tCount\tAvgQ\tAvgReadPos\n");
  const size_t records = std::min(refNames.size(), refSequences.size());
  auto mark = [&](size_t record, size_t pos) {
    if (marks && pos % kIndexWindow == 0) marks->Marks.push_back({record, pos, fout.Offset()});
  };
  if (threads <= 1) {
    std::string prefix;
    for (size_t r = 0; r < records; ++r) {
      const size_t length = refSequences[r].size();
      for (size_t from = 0; from < length; from += kIndexWindow) {
        mark(r, from);
        WriteRows(fout, refNames[r], refSequences[r], tally.Find(refNames[r]), from,
                  std::min(length, from + kIndexWindow), prefix);
      }
    }
  } else {
    // Pieces of the table are formatted by the workers and written in order:
    // the bytes are those of one thread.
    size_t record = 0;
    size_t next = 0;
    struct alignas(64) Prefix {
      std::string Text;
    };
    std::vector<Prefix> prefixes(static_cast<size_t>(threads));
    RunOrdered<TableChunk>(
        threads,
        [&](TableChunk& chunk) {
          while (record < records && next >= refSequences[record].size()) {
            ++record;
            next = 0;
          }
          if (record == records) return false;
          chunk.Record = record;
          chunk.From = next;
          chunk.To = std::min(refSequences[record].size(), next + kChunkPositions);
          next = chunk.To;
          return true;
        },
        [&](TableChunk& chunk, int worker) {
          chunk.Rows.Clear();
          const std::string& name = refNames[chunk.Record];
          WriteRows(chunk.Rows, name, refSequences[chunk.Record], tally.Find(name), chunk.From,
                    chunk.To, prefixes[static_cast<size_t>(worker)].Text);
        },
        [&](TableChunk& chunk) {
          mark(chunk.Record, chunk.From);
          fout.Write(chunk.Rows.View());
          return true;
        });
  }
  if (marks) marks->End = fout.Offset();
}

char ConsensusLetter(const ReferenceCounts& counts, size_t pos) {
  int64_t count[kNumSlots];
  for (int slot = 0; slot < kNumSlots; ++slot)
    count[slot] = counts.Full(pos, kCountCounter + slot, counts[pos].Count[slot]);
  int best = kSlotN;
  for (int b = 0; b < 4; ++b)
    if (count[b] > count[best]) best = b;
  return best == kSlotN ? 'N' : BASES[best];
}

void WriteConsensusFasta(OutputFile& foutf, const std::vector<std::string>& refNames,
                         const std::vector<std::string>& refSequences, const PositionTally& tally) {
  for (size_t r = 0; r < refNames.size() && r < refSequences.size(); ++r) {
    foutf.Put('>');
    foutf.Write(refNames[r]);
    foutf.Put('\n');
    const ReferenceCounts* counts = tally.Find(refNames[r]);
    const size_t length = refSequences[r].size();
    for (size_t j = 0; j < length; ++j) {
      foutf.Put(counts && j < counts->size() ? ConsensusLetter(*counts, j) : 'N');
      if ((j + 1) % 70 == 0) foutf.Put('\n');
    }
    foutf.Put('\n');
  }
}

}  // namespace tolvane
