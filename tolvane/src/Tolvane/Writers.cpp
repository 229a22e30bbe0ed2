// Writing the count table rows and the consensus FASTA.
#include "Writers.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "AverageFormat.h"
#include "common/OrderedWork.h"
#include "common/TextBuffer.h"

namespace tolvane {

namespace {
// Room for everything of a row after the reference name.
constexpr size_t kRowTail = 160;

// What ends a row without counts, in the plain table and in the extended one.
constexpr std::string_view kNoCountsTail = "0\t0\t0\t\n";
constexpr std::string_view kNoCountsExtendedTail = "0\t0\t0\t0\t0\t\n";

// Copies the `length` bytes of a row's prefix 16 at a time, which costs less
// than a copy of any length: `text` and the room at `p` must both reach 15
// bytes past `length`. Returns the end of the copy.
inline char* PutPrefix(char* p, const char* text, size_t length) {
  for (size_t k = 0; k < length; k += 16) std::memcpy(p + k, text + k, 16);
  return p + length;
}

// Adds 1 to the number whose `length` decimal digits are at `digits`, in
// place, and returns its new length: one more when every digit was 9, for
// which the byte past them must be writable.
inline size_t IncrementDecimal(char* digits, size_t length) {
  for (size_t i = length; i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return length;
    }
    digits[i] = '0';
  }
  digits[0] = '1';
  digits[length] = '0';
  return length + 1;
}

// A count as its digits (FormatCount for the counts there are).
char* WriteCount(int64_t count, char* p) {
  if (count < 0) return std::to_chars(p, p + 24, count).ptr;
  return FormatCount(static_cast<uint64_t>(count), p);
}

char* WriteAverageColumn(int64_t total, int64_t count, char* p) {
  p = FormatAverageOf(total, count, p);
  *p++ = '\t';
  return p;
}

// The count and both averages of a row with reads, each followed by a tab.
inline char* PutCountedColumns(char* p, uint64_t count, uint64_t quality, uint64_t readPosition) {
  p = FormatCount(count, p);
  *p++ = '\t';
  // One test of the count for both averages.
  if (count == 1) {
    p = FormatSingleAverage(quality, p);
    *p++ = '\t';
    p = FormatSingleAverage(readPosition, p);
  } else {
    const float reads = static_cast<float>(count);
    p = FormatAverage(static_cast<float>(quality) / reads, p);
    *p++ = '\t';
    p = FormatAverage(static_cast<float>(readPosition) / reads, p);
  }
  *p++ = '\t';
  return p;
}

// The rows of positions [from, to) of a table, plain or `Extended`, from
// counts without carries (every counter is its low 32 bits), kept by strand
// or not (`Strands`, as with the extras), for a name whose rows fit in one
// reservation: the common case, written with as few calls and tests per row
// as it allows. `prefix` holds the name and a tab, followed by room for the
// position.
template <bool Extended, bool Strands, typename Sink>
void WriteUncarriedRows(Sink& out, const std::string& sequence, const ReferenceCounts& counts,
                        size_t from, size_t to, std::string& prefix) {
  static_assert(Strands || !Extended);
  constexpr int kRows = Extended ? 6 : 4;
  constexpr std::string_view kNoCounts = Extended ? kNoCountsExtendedTail : kNoCountsTail;
  int counterBase;
  const PositionCounts* forward = counts.StrandData(false, counterBase);
  const PositionCounts* reverse = counts.StrandData(true, counterBase);
  const size_t nameLength = prefix.size();
  // Room for PutPrefix past the name and the position, in the prefix and
  // in every row's reservation.
  prefix.resize(nameLength + 48);
  char* const line = prefix.data();
  // The 1-based position, counted up in its text from one row to the next.
  size_t positionDigits = static_cast<size_t>(
      std::to_chars(line + nameLength, line + nameLength + 24, static_cast<uint64_t>(from) + 1)
          .ptr -
      (line + nameLength));
  const auto countersOf = [](const PositionCounts& counters) {
    return LetterCounters{counters.Count, counters.TotalQuality, counters.TotalReadPosition};
  };
  for (size_t j = from; j < to; ++j) {
    const PositionCounts& at = forward[j];
    // Both averages of every letter with two reads or more, formatted at
    // once where they can be: a deep sample has three or four a position,
    // and its rows took 16% less time (WriteCountTable in
    // build/bin/micro_benchmarks; one letter of two reads or more a
    // position, 13% less). Formatting the averages of a batch of positions
    // before their rows, so that the chains of steps overlap, took more.
    unsigned several = 0;
    for (int b = 0; b < 4; ++b) {
      uint64_t count = at.Count[b];
      if constexpr (Strands) count += reverse[j].Count[b];
      several |= static_cast<unsigned>(count > 1) << b;
    }
    EightAverages texts;
    unsigned formatted = 0;  // the rows whose averages are in `texts`
    if (several != 0) {
      const LetterCounters back = Strands ? countersOf(reverse[j]) : LetterCounters{};
      FormatLetterAverages(countersOf(at), Strands ? &back : nullptr, texts);
      formatted = ~(texts.Outside | texts.Outside >> 4) & several;
    }
    if (j > from) positionDigits = IncrementDecimal(line + nameLength, positionDigits);
    line[nameLength + positionDigits] = '\t';
    const size_t lineLength = nameLength + positionDigits + 1;
    char* p = out.Reserve(kRows * (lineLength + kRowTail));
    // Unrolled: the end of a loop of four, after rows that end early or
    // not, is a branch mispredicted once a position.
#pragma GCC unroll 6
    for (int b = 0; b < kRows; ++b) {
      p = PutPrefix(p, line, lineLength);
      if (b < 4) {
        p[0] = BASES[b];
        p[1] = '\t';
        p += 2;
      } else {
        std::memcpy(p, b == kRowDel ? "DEL\t" : "INS\t", 4);
        p += 4;
      }
      p[0] = sequence[j];
      p[1] = '\t';
      p += 2;
      uint64_t count, quality, readPosition, reverseCount = 0;
      if (b < 4) {
        count = at.Count[b];
        quality = at.TotalQuality[b];
        readPosition = at.TotalReadPosition[b];
        if constexpr (Strands) {
          const PositionCounts& back = reverse[j];
          reverseCount = back.Count[b];
          count += reverseCount;
          quality += back.TotalQuality[b];
          readPosition += back.TotalReadPosition[b];
        }
      } else {
        const PositionExtras& extras = counts.Extras(j);
        const uint32_t* indel = b == kRowDel ? extras.Del : extras.Ins;
        count = indel[0];
        quality = indel[1];
        readPosition = indel[2];
        reverseCount = extras.ReverseIndels[b - kRowDel];
      }
      if (count == 0) {
        std::memcpy(p, kNoCounts.data(), kNoCounts.size());
        p += kNoCounts.size();
        continue;
      }
      if (b < 4 && (formatted >> b & 1)) {
        p = FormatCount(count, p);
        *p++ = '\t';
        std::memcpy(p, &texts.Words[b], 8);
        p += texts.Lengths[b];
        *p++ = '\t';
        std::memcpy(p, &texts.Words[4 + b], 8);
        p += texts.Lengths[4 + b];
        *p++ = '\t';
      } else {
        p = PutCountedColumns(p, count, quality, readPosition);
      }
      if constexpr (Extended) {
        p = FormatCount(count - reverseCount, p);
        *p++ = '\t';
        p = FormatCount(reverseCount, p);
        *p++ = '\t';
      }
      *p++ = '\n';
    }
    out.Commit(p);
  }
  prefix.resize(nameLength);
}

// The rows of positions [from, to) of one reference record. The name and
// position start all the rows of a position: they are formatted once per
// position, and rows without counts end in a constant. The extended table
// adds the Forward and Reverse columns to every row, and the DEL and INS
// rows after T.
template <typename Sink>
void WriteRows(Sink& out, const std::string& name, const std::string& sequence,
               const ReferenceCounts* counts, size_t from, size_t to, bool extended,
               std::string& prefix) {
  static constexpr std::string_view kRowNames[] = {"A", "C", "G", "T", "DEL", "INS"};
  const std::string_view noCounts = extended ? kNoCountsExtendedTail : kNoCountsTail;
  const int rows = extended ? 6 : 4;
  prefix.assign(name);
  prefix += '\t';
  const size_t nameLength = prefix.size();
  // The extended table's Forward and Reverse columns need the strands kept.
  const bool strands = counts && counts->HasExtras();
  if (counts && counts->NoCarries() && (strands || !extended) && to <= counts->size() &&
      static_cast<size_t>(rows) * (nameLength + 48 + kRowTail) <= common::OutputFile::kMaxReserve) {
    if (extended)
      WriteUncarriedRows<true, true>(out, sequence, *counts, from, to, prefix);
    else if (strands)
      WriteUncarriedRows<false, true>(out, sequence, *counts, from, to, prefix);
    else
      WriteUncarriedRows<false, false>(out, sequence, *counts, from, to, prefix);
    return;
  }
  for (size_t j = from; j < to; ++j) {
    const bool counted = counts && j < counts->size();
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(j) + 1).ptr;
    prefix.resize(nameLength);
    prefix.append(digits, end);
    prefix += '\t';
    const size_t lineLength = prefix.size();
    prefix.resize(lineLength + 16);  // room for PutPrefix
    const bool longPrefix = lineLength > common::OutputFile::kMaxReserve - kRowTail;
    for (int b = 0; b < rows; ++b) {
      if (longPrefix) out.Write(std::string_view(prefix).substr(0, lineLength));
      char* p = out.Reserve(longPrefix ? kRowTail : lineLength + kRowTail);
      if (!longPrefix) p = PutPrefix(p, prefix.data(), lineLength);
      std::memcpy(p, kRowNames[b].data(), kRowNames[b].size());
      p += kRowNames[b].size();
      *p++ = '\t';
      *p++ = sequence[j];
      *p++ = '\t';
      PositionBase_t entry;
      if (counted) entry = b < 4 ? counts->Entry(j, b) : counts->IndelEntry(j, b);
      if (entry.Count == 0) {
        std::memcpy(p, noCounts.data(), noCounts.size());
        p += noCounts.size();
      } else {
        p = WriteCount(entry.Count, p);
        *p++ = '\t';
        p = WriteAverageColumn(entry.TotalQuality, entry.Count, p);
        p = WriteAverageColumn(entry.TotalReadPosition, entry.Count, p);
        if (extended) {
          const int64_t reverse = counts->ReverseCount(j, b);
          p = WriteCount(entry.Count - reverse, p);
          *p++ = '\t';
          p = WriteCount(reverse, p);
          *p++ = '\t';
        }
        *p++ = '\n';
      }
      out.Commit(p);
    }
  }
}

// One piece of the table: positions [From, To) of reference record Record.
// Each piece, like each worker's scratch below, has cache lines of its own:
// workers that shared one would slow each other down several times over.
// Positions [From, To) of one record, whose rows end at End in the chunk's Rows.
struct TablePiece {
  size_t Record = 0;
  size_t From = 0;
  size_t To = 0;
  size_t End = 0;
};

// Pieces of about a chunk's positions in all: short records are gathered
// into one chunk, so that a reference of many contigs does not cost a
// hand-over between threads per contig.
struct alignas(64) TableChunk {
  std::vector<TablePiece> Pieces;
  common::TextBuffer Rows;  // rows formatted by a worker, written out in order later
};

// The positions of a chunk: divisors of the index window, so that every
// window starts a piece. A small table takes smaller chunks, so that each
// thread gets a few (phage, 200,000 rows at eight threads: 5.4 ms in
// chunks of 8,192 positions, 2.5 ms in chunks of 2,048); a large one keeps
// the larger, since the writer takes each chunk in turn from the thread
// that made it (deep bacterial table: 87 ms, and 98 ms in chunks of 2,048).
constexpr size_t kChunkPositions = size_t{1} << 13;
constexpr size_t kSmallestChunkPositions = size_t{1} << 11;
static_assert(kIndexWindow % kChunkPositions == 0 &&
              kChunkPositions % kSmallestChunkPositions == 0);

size_t ChunkPositions(const std::vector<std::string>& refSequences, int threads) {
  size_t positions = 0;
  for (const std::string& sequence : refSequences) positions += sequence.size();
  size_t chunk = kChunkPositions;
  while (chunk > kSmallestChunkPositions && positions < 4 * chunk * static_cast<size_t>(threads))
    chunk /= 2;
  return chunk;
}
}  // namespace

void WriteCountTable(common::OutputFile& fout, const std::vector<std::string>& refNames,
                     const std::vector<std::string>& refSequences, const PositionTally& tally,
                     int threads, TableMarks* marks, bool extended, PositionTally* spent) {
  fout.Write(extended ? "Chr\tPos\tBase\tRefBase\tCount\tAvgQ\tAvgReadPos\tForward\tReverse\n"
                      : "Chr\tPos\tBase\tRefBase\tCount\tAvgQ\tAvgReadPos\n");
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
                  std::min(length, from + kIndexWindow), extended, prefix);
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
    const size_t chunkPositions = ChunkPositions(refSequences, threads);
    // A name given to several records has its store read once for each:
    // only the store of a name given once is handed back as it is written.
    std::vector<char> spentRecord(records, 0);
    if (spent) {
      std::unordered_map<std::string_view, int> namesGiven;
      for (size_t r = 0; r < spentRecord.size(); ++r) ++namesGiven[refNames[r]];
      for (size_t r = 0; r < spentRecord.size(); ++r) spentRecord[r] = namesGiven[refNames[r]] == 1;
    }
    common::RunOrdered<TableChunk>(
        threads,
        [&](TableChunk& chunk) {
          chunk.Pieces.clear();
          size_t positions = 0;
          while (positions < chunkPositions) {
            while (record < records && next >= refSequences[record].size()) {
              ++record;
              next = 0;
            }
            if (record == records) break;
            // Each piece starts at a multiple of chunkPositions of its record.
            TablePiece piece;
            piece.Record = record;
            piece.From = next;
            piece.To = std::min(refSequences[record].size(), next + chunkPositions);
            next = piece.To;
            positions += piece.To - piece.From;
            chunk.Pieces.push_back(piece);
          }
          return !chunk.Pieces.empty();
        },
        [&](TableChunk& chunk, int worker) {
          chunk.Rows.Clear();
          for (TablePiece& piece : chunk.Pieces) {
            const std::string& name = refNames[piece.Record];
            WriteRows(chunk.Rows, name, refSequences[piece.Record], tally.Find(name), piece.From,
                      piece.To, extended, prefixes[static_cast<size_t>(worker)].Text);
            piece.End = chunk.Rows.Size;
            // The piece's counts are read: no other piece holds them.
            ReferenceCounts* counts = spentRecord[piece.Record] ? spent->Find(name) : nullptr;
            if (counts) counts->ReleasePositions(piece.From, piece.To);
          }
        },
        [&](TableChunk& chunk) {
          size_t begin = 0;
          for (const TablePiece& piece : chunk.Pieces) {
            mark(piece.Record, piece.From);
            fout.Write(chunk.Rows.View().substr(begin, piece.End - begin));
            begin = piece.End;
          }
          return true;
        });
  }
  if (marks) {
    marks->End = fout.Offset();
    marks->RowsPerPosition = extended ? 6 : 4;
  }
}

char ConsensusLetter(const ReferenceCounts& counts, size_t pos) {
  int64_t count[kNumSlots];
  for (int slot = 0; slot < kNumSlots; ++slot) count[slot] = counts.TotalCount(pos, slot);
  int best = kSlotN;
  for (int b = 0; b < 4; ++b)
    if (count[b] > count[best]) best = b;
  return best == kSlotN ? 'N' : BASES[best];
}

ConsensusCall CallConsensus(const ReferenceCounts& counts, size_t pos,
                            const ConsensusRules& rules) {
  int64_t count[kNumSlots];
  int64_t votes = 0;
  for (int slot = 0; slot < kNumSlots; ++slot) {
    count[slot] = counts.TotalCount(pos, slot);
    votes += count[slot];
  }
  int best = kSlotN;
  for (int b = 0; b < 4; ++b)
    if (count[b] > count[best]) best = b;
  ConsensusCall call;
  call.Letter = best == kSlotN ? 'N' : BASES[best];
  int64_t winner = count[best];
  int64_t deletions = 0;
  if (rules.WithIndels && counts.HasExtras()) {
    deletions = counts.IndelEntry(pos, kRowDel).Count;
    votes += deletions;
    // Only more deletions than the letter's count win: a tie keeps the letter.
    if (deletions > winner) {
      call.Deleted = true;
      winner = deletions;
    }
  }
  // Too few votes, or too small a share for the winner: N, and nothing
  // inserted after it. The share is compared exactly, as integers.
  const unsigned __int128 share =
      static_cast<unsigned __int128>(winner) * rules.MinFraction.Denominator;
  const unsigned __int128 needed =
      static_cast<unsigned __int128>(votes) * rules.MinFraction.Numerator;
  if (votes < rules.MinDepth || share < needed) return {'N', false, nullptr};
  if (!rules.WithIndels || !counts.HasExtras()) return call;
  // An insertion needs more than half of the position's votes; of its
  // sequences the most frequent, the smallest in byte order on a tie.
  const int64_t insertions = counts.IndelEntry(pos, kRowIns).Count;
  if (insertions * 2 <= votes) return call;
  const InsertedSequences* sequences = counts.Insertions(pos);
  if (!sequences) return call;
  for (const auto& [text, reads] : *sequences) {
    if (!call.Inserted || reads > call.InsertedReads ||
        (reads == call.InsertedReads && text < *call.Inserted)) {
      call.Inserted = &text;
      call.InsertedReads = reads;
    }
  }
  return call;
}

void WriteConsensusFasta(common::OutputFile& foutf, const std::vector<std::string>& refNames,
                         const std::vector<std::string>& refSequences, const PositionTally& tally,
                         const ConsensusRules& rules) {
  for (size_t r = 0; r < refNames.size() && r < refSequences.size(); ++r) {
    foutf.Put('>');
    foutf.Write(refNames[r]);
    foutf.Put('\n');
    const ReferenceCounts* counts = tally.Find(refNames[r]);
    const size_t length = refSequences[r].size();
    // A line end after every 70th letter written, whatever the indels did.
    uint64_t written = 0;
    auto put = [&](char letter) {
      foutf.Put(letter);
      if (++written % 70 == 0) foutf.Put('\n');
    };
    for (size_t j = 0; j < length; ++j) {
      if (!counts || j >= counts->size()) {
        put('N');
        continue;
      }
      const ConsensusCall call = CallConsensus(*counts, j, rules);
      if (!call.Deleted) put(call.Letter);
      if (call.Inserted)
        for (char letter : *call.Inserted) put(letter);
    }
    foutf.Put('\n');
  }
}

}  // namespace tolvane
