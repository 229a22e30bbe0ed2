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
  OutputFile out;
  EXPECT_TRUE(out.Open(path));
  writer(out, names, sequences, tally);
  EXPECT_TRUE(out.Close());
  return ReadWholeFile(path);
}

// The count table writer on `threads` threads.
auto Table(int threads) {
  return [threads](OutputFile& out, const std::vector<std::string>& names,
                   const std::vector<std::string>& sequences, const PositionTally& tally) {
    WriteCountTable(out, names, sequences, tally, threads);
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
  EXPECT_EQ(WriteToString(WriteConsensusFasta, names, sequences, tally),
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
