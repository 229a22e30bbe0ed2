// Tests of the table and consensus writers.
#include <gtest/gtest.h>

#include <algorithm>

#include "TestFiles.h"
#include "Tolvane/Writers.h"

using namespace tolvane;

namespace {
template <typename Writer>
std::string WriteToString(Writer writer, const std::vector<std::string>& names,
                          const std::vector<std::string>& sequences, const PositionTally& tally) {
  std::string path = TestPath("writer_output.txt");
  common::OutputFile out;
  EXPECT_TRUE(out.Open(path));
  writer(out, names, sequences, tally);
  EXPECT_TRUE(out.Close());
  return ReadWholeFile(path);
}

// The count table writer on `threads` threads.
auto Table(int threads) {
  return [threads](common::OutputFile& out, const std::vector<std::string>& names,
                   const std::vector<std::string>& sequences, const PositionTally& tally) {
    WriteCountTable(out, names, sequences, tally, threads);
  };
}

// The consensus writer with `rules`.
auto Consensus(ConsensusRules rules = {}) {
  return [rules](common::OutputFile& out, const std::vector<std::string>& names,
                 const std::vector<std::string>& sequences, const PositionTally& tally) {
    WriteConsensusFasta(out, names, sequences, tally, rules);
  };
}

char Vote(std::initializer_list<uint32_t> acgtn) {
  ReferenceCounts counts(1);
  int i = 0;
  for (uint32_t n : acgtn) counts[0].Count[i++] = n;
  return ConsensusLetter(counts, 0);
}
}  // namespace

TEST(WriteCountTable, WorkedExample) {
  std::vector<std::string> names{"seg"}, sequences{"AC"};
  PositionTally tally;
  InitializePositionTally(names, sequences, tally);
  PositionCounts& first = (*tally.Find("seg"))[0];
  first.Count[0] = 1;
  first.TotalQuality[0] = 30;
  first.TotalReadPosition[0] = 12;
  EXPECT_EQ(WriteToString(Table(1), names, sequences, tally),
            "Chr\tPos\tBase\tRefBase\tCount\tAvgQ\tAvgReadPos\n"
            "seg\t1\tA\tA\t1\t30\t12\t\n"
            "seg\t1\tC\tA\t0\t0\t0\t\n"
            "seg\t1\tG\tA\t0\t0\t0\t\n"
            "seg\t1\tT\tA\t0\t0\t0\t\n"
            "seg\t2\tA\tC\t0\t0\t0\t\n"
            "seg\t2\tC\tC\t0\t0\t0\t\n"
            "seg\t2\tG\tC\t0\t0\t0\t\n"
            "seg\t2\tT\tC\t0\t0\t0\t\n");
}

TEST(WriteCountTable, AveragesRepeatedNamesAndLowercase) {
  std::vector<std::string> names{"x", "e", "x"}, sequences{"a", "", "GT"};
  PositionTally tally;
  InitializePositionTally(names, sequences, tally);
  PositionCounts& at = (*tally.Find("x"))[0];
  at.Count[2] = 3;
  at.TotalQuality[2] = 110;
  at.TotalReadPosition[2] = 151;
  std::string table = WriteToString(Table(1), names, sequences, tally);
  EXPECT_EQ(table,
            "Chr\tPos\tBase\tRefBase\tCount\tAvgQ\tAvgReadPos\n"
            "x\t1\tA\ta\t0\t0\t0\t\nx\t1\tC\ta\t0\t0\t0\t\n"
            "x\t1\tG\ta\t3\t36.6667\t50.3333\t\nx\t1\tT\ta\t0\t0\t0\t\n"
            "x\t1\tA\tG\t0\t0\t0\t\nx\t1\tC\tG\t0\t0\t0\t\n"
            "x\t1\tG\tG\t3\t36.6667\t50.3333\t\nx\t1\tT\tG\t0\t0\t0\t\n"
            "x\t2\tA\tT\t0\t0\t0\t\nx\t2\tC\tT\t0\t0\t0\t\n"
            "x\t2\tG\tT\t0\t0\t0\t\nx\t2\tT\tT\t0\t0\t0\t\n");
}

TEST(ConsensusLetter, Votes) {
  EXPECT_EQ(Vote({5, 5, 0, 0, 0}), 'A');
  EXPECT_EQ(Vote({0, 3, 7, 7, 0}), 'G');
  EXPECT_EQ(Vote({5, 0, 0, 0, 6}), 'N');
  EXPECT_EQ(Vote({7, 0, 0, 0, 6}), 'A');
  EXPECT_EQ(Vote({6, 0, 0, 0, 6}), 'N');
  EXPECT_EQ(Vote({0, 0, 0, 0, 0}), 'N');
}

TEST(WriteConsensusFasta, SeventyLettersPerLine) {
  std::vector<std::string> names{"a", "b", "c", "d"};
  std::vector<std::string> sequences{std::string(70, 'A'), std::string(71, 'A'),
                                     std::string(140, 'A'), ""};
  PositionTally tally;
  InitializePositionTally(names, sequences, tally);
  (*tally.Find("b"))[70].Count[3] = 2;
  std::string n70(70, 'N');
  EXPECT_EQ(WriteToString(Consensus(), names, sequences, tally),
            ">a\n" + n70 + "\n\n" + ">b\n" + n70 + "\nT\n" + ">c\n" + n70 + "\n" + n70 + "\n\n" +
                ">d\n\n");
}

TEST(WriteCountTable, EveryThreadCountWritesTheSameBytes) {
  // Records longer than a piece of the parallel writer, an empty record, and
  // a repeated name.
  std::vector<std::string> names{"a", "empty", "b", "a"};
  std::vector<std::string> sequences{std::string(70001, 'A'), "", std::string(33000, 'c'),
                                     std::string(5, 'G')};
  PositionTally tally;
  InitializePositionTally(names, sequences, tally);
  for (size_t pos = 0; pos < 70001; pos += 7) {
    tally.References[0][pos].Count[pos % 4] = static_cast<uint32_t>(pos % 13 + 1);
    tally.References[0][pos].TotalQuality[pos % 4] = static_cast<uint32_t>(pos % 401);
    tally.References[0][pos].TotalReadPosition[pos % 4] = static_cast<uint32_t>(pos % 97);
  }
  const std::string one = WriteToString(Table(1), names, sequences, tally);
  EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 1 + 4 * (70001 + 33000 + 5));
  for (int threads : {2, 3, 8})
    EXPECT_EQ(WriteToString(Table(threads), names, sequences, tally), one);
}

// A tally that nothing reads after the table hands its large store back
// piece by piece as the pieces are written: the bytes stay those of a
// tally kept whole. A name given twice reads its store twice (the second
// time from its start), so its store is kept.
TEST(WriteCountTable, ASpentTallyWritesTheSameBytes) {
  const std::string large(700001, 'A');
  for (const std::vector<std::string>& names :
       {std::vector<std::string>{"large", "small"}, {"twice", "small", "twice"}}) {
    const bool extended = names.size() == 2;
    std::vector<std::string> sequences{large, std::string(40000, 'C'), std::string(9000, 'G')};
    sequences.resize(names.size());
    PositionTally tally;
    InitializePositionTally(names, sequences, tally, extended);
    for (ReferenceCounts& counts : tally.References) {
      for (size_t pos = 0; pos < counts.size(); pos += 5) {
        counts[pos].Count[pos % 4] = static_cast<uint32_t>(pos % 13 + 1);
        counts[pos].TotalQuality[pos % 4] = static_cast<uint32_t>(pos % 401);
        if (!extended) continue;
        int base = 0;
        counts.StrandData(true, base)[pos].Count[pos % 4] = 1;
        counts.Extras(pos).Del[0] = static_cast<uint32_t>(pos % 3);
      }
    }
    auto write = [&](int threads, PositionTally* spent) {
      return WriteToString(
          [&](common::OutputFile& out, const std::vector<std::string>& n,
              const std::vector<std::string>& s, const PositionTally& t) {
            WriteCountTable(out, n, s, t, threads, nullptr, extended, spent);
          },
          names, sequences, tally);
    };
    const std::string whole = write(1, nullptr);
    EXPECT_TRUE(write(3, &tally) == whole) << names[0];  // not printed: 60 MB of rows
    // Every store had counts there; only the large store of a name given
    // once went back.
    EXPECT_EQ(tally.References[0][350000].Count[0], extended ? 0u : 350000u % 13 + 1);
    EXPECT_EQ(tally.References[1][20000].Count[0], 20000u % 13 + 1);
  }
}

TEST(WriteCountTable, CountsWithoutCarriesWriteTheRowsOfTheGeneralPath) {
  // Names of every length around the 16-byte copies and the longest that
  // takes the rows without carries; positions of one to five digits. The
  // same counts in three stores: one strand, both strands, and both strands
  // with a carry on a count of N (which no row shows), which takes the
  // general path. The one strand holds the sums of the two. A position has
  // one to five letters with counts, some with sums of 0 or past 2^30,
  // whose averages the rows without carries leave to the one formatter.
  std::vector<std::string> names, sequences;
  for (size_t length : {1, 2, 7, 14, 15, 16, 17, 30, 31, 32, 33, 47, 816, 817, 900}) {
    names.push_back(std::string(length, 'n') + std::to_string(length));
    sequences.push_back(std::string(length < 100 ? 12000 : 40, "ACgTN"[length % 5]));
  }
  PositionTally oneStrand, strands, general;
  InitializePositionTally(names, sequences, oneStrand);
  InitializePositionTally(names, sequences, strands, /*extras=*/true);
  InitializePositionTally(names, sequences, general, /*extras=*/true);
  uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  auto some = [&](uint32_t below) { return (next() >> 16) % 4 == 0 ? 0 : (next() >> 16) % below; };
  for (size_t r = 0; r < names.size(); ++r) {
    for (size_t pos = 0; pos < sequences[r].size(); ++pos) {
      const int letters = static_cast<int>(next() >> 16) % kNumSlots + 1;
      for (int letter = 0; letter < letters; ++letter) {
        const int slot = static_cast<int>(next() >> 16) % kNumSlots;
        for (bool reverse : {false, true}) {
          const uint32_t count = some(3000) + (reverse ? 0 : 1);
          uint32_t quality = count * ((seed >> 20) % 60 + 1);
          uint32_t readPosition = count * ((seed >> 12) % 300) + seed % (count + 1);
          if ((next() >> 16) % 64 == 0) quality = 0;
          // One sum past 2^30 at most, so that the one strand's stays in 32 bits.
          if (letter == 0 && !reverse && (next() >> 16) % 64 == 0)
            readPosition = (next() >> 2) | 0x40000000u;
          for (PositionTally* tally : {&oneStrand, &strands, &general}) {
            int base;
            PositionCounts& at = tally->References[r].StrandData(reverse, base)[pos];
            at.Count[slot] += count;
            if (slot == kSlotN) continue;
            at.TotalQuality[slot] += quality;
            at.TotalReadPosition[slot] += readPosition;
          }
        }
      }
      PositionExtras extras{};
      for (int k = 0; k < 3; ++k) extras.Del[k] = extras.Ins[k] = some(k == 0 ? 3 : 200);
      extras.ReverseIndels[0] = extras.Del[0] / 2;
      extras.ReverseIndels[1] = extras.Ins[0] - extras.Ins[0] / 2;
      strands.References[r].Extras(pos) = general.References[r].Extras(pos) = extras;
    }
    ReferenceCounts& carried = general.References[r];
    carried.Add(0, kCountCounter + kSlotN, carried[0].Count[kSlotN], uint64_t{1} << 32);
  }
  ASSERT_TRUE(strands.References[0].NoCarries());
  ASSERT_FALSE(general.References[0].NoCarries());
  auto write = [&](int threads, bool extended, const PositionTally& tally) {
    return WriteToString(
        [&](common::OutputFile& out, const std::vector<std::string>& n,
            const std::vector<std::string>& s,
            const PositionTally& t) { WriteCountTable(out, n, s, t, threads, nullptr, extended); },
        names, sequences, tally);
  };
  for (int threads : {1, 3}) {
    for (bool extended : {false, true}) {
      const std::string slow = write(threads, extended, general);
      for (const PositionTally* tally : {&oneStrand, &strands}) {
        if (extended && tally == &oneStrand) continue;
        const std::string fast = write(threads, extended, *tally);
        // The first line that differs, not a diff of megabytes.
        const size_t at = static_cast<size_t>(
            std::mismatch(fast.begin(), fast.end(), slow.begin(), slow.end()).first - fast.begin());
        const size_t line = fast.rfind('\n', at == 0 ? 0 : at - 1) + 1;
        EXPECT_EQ(fast.substr(line, 120), slow.substr(line, 120))
            << threads << " threads, extended " << extended;
        EXPECT_EQ(fast.size(), slow.size());
      }
    }
  }
}

// A name too long for one reservation is written before each row's rest,
// in the plain table and in the extended one.
TEST(WriteCountTable, ALongNameStartsEveryRow) {
  const std::string name(5000, 'n');
  std::vector<std::string> names{name}, sequences{"AC"};
  for (bool extended : {false, true}) {
    PositionTally tally;
    InitializePositionTally(names, sequences, tally, extended);
    PositionCounts& first = tally.References[0][0];
    first.Count[0] = 2;
    first.TotalQuality[0] = 61;
    first.TotalReadPosition[0] = 3;
    const std::string table = WriteToString(
        [extended](common::OutputFile& out, const std::vector<std::string>& names,
                   const std::vector<std::string>& sequences, const PositionTally& tally) {
          WriteCountTable(out, names, sequences, tally, 1, nullptr, extended);
        },
        names, sequences, tally);
    std::string expected =
        extended ? "Chr\tPos\tBase\tRefBase\tCount\tAvgQ\tAvgReadPos\tForward\tReverse\n"
                 : "Chr\tPos\tBase\tRefBase\tCount\tAvgQ\tAvgReadPos\n";
    const std::string none = extended ? "0\t0\t0\t0\t0\t\n" : "0\t0\t0\t\n";
    for (int pos = 1; pos <= 2; ++pos) {
      const std::vector<std::string> rows =
          extended ? std::vector<std::string>{"A", "C", "G", "T", "DEL", "INS"}
                   : std::vector<std::string>{"A", "C", "G", "T"};
      for (const std::string& row : rows) {
        expected +=
            name + "\t" + std::to_string(pos) + "\t" + row + "\t" + sequences[0][pos - 1] + "\t";
        if (pos == 1 && row == "A") {
          expected += extended ? "2\t30.5\t1.5\t2\t0\t\n" : "2\t30.5\t1.5\t\n";
        } else {
          expected += none;
        }
      }
    }
    EXPECT_EQ(table, expected) << (extended ? "extended" : "plain");
  }
}

namespace {
// One position's votes for the consensus with indels.
struct Votes {
  std::vector<uint32_t> acgtn;
  uint32_t deletions = 0;
  std::vector<std::pair<std::string, uint64_t>> insertions;  // sequence, reads
};

// What the consensus writes for the position: its letter or nothing, then
// any insertion.
std::string Call(const Votes& votes, ConsensusRules rules) {
  ReferenceCounts counts(1);
  counts.KeepExtras();
  for (size_t i = 0; i < votes.acgtn.size(); ++i) counts[0].Count[i] = votes.acgtn[i];
  counts.Extras(0).Del[0] = votes.deletions;
  for (const auto& [text, reads] : votes.insertions) {
    counts.AddInsertion(0, text, reads);
    counts.Extras(0).Ins[0] += static_cast<uint32_t>(reads);
  }
  const ConsensusCall call = CallConsensus(counts, 0, rules);
  std::string written = call.Deleted ? "" : std::string(1, call.Letter);
  if (call.Inserted) written += *call.Inserted;
  return written;
}
}  // namespace

TEST(CallConsensus, DeletionsInsertionsDepthAndShare) {
  const ConsensusRules indels{true, 0, {}};
  const ConsensusRules deposit{true, 10, {5, 10}};  // -c 1 -m 10 -p 0.5
  const ConsensusRules depthOnly{false, 10, {}};
  struct Case {
    Votes votes;
    ConsensusRules rules;
    std::string written;
  } cases[] = {
      // The deletion wins only with more votes than the letter's count.
      {{{5, 0, 0, 0, 0}, 6, {}}, indels, ""},
      {{{5, 0, 0, 0, 0}, 5, {}}, indels, "A"},
      // Against N, the deletion beats the N count.
      {{{0, 0, 0, 0, 3}, 4, {}}, indels, ""},
      // An insertion needs more than half of the votes (bases and deletions).
      {{{6, 0, 0, 0, 0}, 0, {{"GT", 4}}}, indels, "AGT"},
      {{{6, 0, 0, 0, 0}, 2, {{"GT", 4}}}, indels, "A"},
      {{{4, 0, 0, 0, 0}, 0, {{"GT", 2}}}, indels, "A"},
      // The most frequent sequence; on a tie the smallest in byte order.
      {{{0, 0, 0, 2, 0}, 0, {{"TT", 2}, {"CA", 1}, {"AG", 2}}}, indels, "TAG"},
      // Deleted, with an insertion after it all the same.
      {{{1, 0, 0, 0, 0}, 2, {{"C", 3}}}, indels, "C"},
      // Too few votes or too small a share: N and no insertion.
      {{{9, 0, 0, 0, 0}, 0, {{"G", 9}}}, deposit, "N"},
      {{{5, 5, 0, 0, 0}, 0, {}}, deposit, "A"},
      {{{4, 4, 0, 0, 2}, 0, {}}, deposit, "N"},
      {{{4, 0, 0, 0, 0}, 6, {}}, deposit, ""},
      {{{5, 0, 0, 0, 0}, 6, {}}, deposit, ""},   // the deletion has 6 of 11 votes
      {{{4, 3, 0, 0, 0}, 5, {}}, deposit, "N"},  // the deletion has 5 of 12
      // Without -c, deletions are no votes and insertions are not written.
      {{{9, 0, 0, 0, 0}, 20, {{"G", 30}}}, depthOnly, "N"},
      {{{10, 0, 0, 0, 0}, 20, {{"G", 30}}}, depthOnly, "A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.votes, c.rules), c.written)
        << "A..N " << c.votes.acgtn[0] << " " << c.votes.acgtn[1] << " " << c.votes.acgtn[4]
        << " del " << c.votes.deletions;
  }
}
