// Tests of read-group haplotype calls.
#include <gtest/gtest.h>

#include "Quellin/Options.h"
#include "Quellin/ReadGroup.h"
#include "TestFiles.h"

using namespace quellin;

namespace {
// Evaluates one group of SAM lines against the sites; returns the status and
// what was written.
struct Evaluation {
  int status;
  // Empty when the group gave no line; a line holding only N is not empty.
  std::string written;
  std::string printed;
};

// Settings come by value, so filling in the chromosome that Record uses by default leaves the
// caller's copy alone. Each call starts with a new scratch, so no haplotype carries over between
// cases.
Evaluation Evaluate(const std::vector<std::string>& lines, std::string_view siteText,
                    Settings settings = {}) {
  if (settings.CHR.empty()) settings.CHR = "4-HA";
  QuerySites sites;
  common::LineReader reader;
  reader.OpenBuffer(siteText);
  ReadQuerySites(reader, sites);
  std::vector<common::SAMRead_t> group;
  for (const std::string& line : lines) {
    group.emplace_back();
    EXPECT_TRUE(common::ReadSAMInto(line, group.back())) << line;
  }
  PairScratch scratch;
  std::string_view line;
  testing::internal::CaptureStdout();
  int status = EvaluateReadPair(group, group.size(), settings, sites, scratch, line);
  std::string printed = testing::internal::GetCapturedStdout();
  return {status, std::string(line), printed};
}

std::string Record(const std::string& flag, const std::string& pos, const std::string& mapq,
                   const std::string& cigar, const std::string& seq, std::string qual = "",
                   const std::string& chr = "4-HA") {
  // 'I' is Phred 40 (73 - 33), so bases pass the quality test unless a case gives its own string.
  // An empty `qual` therefore cannot stand for a read without qualities.
  if (qual.empty()) qual = std::string(seq.size(), 'I');
  return "p\t" + flag + "\t" + chr + "\t" + pos + "\t" + mapq + "\t" + cigar + "\t=\t0\t0\t" + seq +
         "\t" + qual;
}

class ReadPairTest : public testing::Test {};

// CHR stays empty here; Evaluate fills it in.
Settings Trims(int32_t left, int32_t right) {
  Settings settings;
  settings.LEFTTRIM = left;
  settings.RIGHTTRIM = right;
  return settings;
}
}  // namespace

// The good record would give a line by itself, so an empty result shows that one vetoed record
// silences its whole group, with status 0. FLAG is compared as a number: 256 passes and 257 does
// not. A deletion vetoes, while soft clips, hard clips and skips do not.
TEST_F(ReadPairTest, VetoRules) {
  const std::string good = Record("99", "1", "60", "4M", "ACGT");
  struct Case {
    std::string other;
    bool written;
  } cases[] = {
      {Record("147", "1", "60", "4M", "ACGT"), true},
      {Record("256", "1", "60", "4M", "ACGT"), true},
      {Record("257", "1", "60", "4M", "ACGT"), false},
      {Record("1171", "1", "60", "4M", "ACGT"), false},
      {Record("147", "1", "60", "*", "ACGT"), false},
      {Record("147", "1", "60", "4M", "ACGT", "", "other"), false},
      {Record("147", "1", "20", "4M", "ACGT"), false},
      {Record("147", "1", "21", "4M", "ACGT"), true},
      {Record("147", "1", "60", "2M1D2M", "ACGT"), false},
      {Record("147", "1", "60", "2S2M", "ACGT"), true},
      {Record("147", "1", "60", "1H4M1H", "ACGT"), true},
      {Record("147", "1", "60", "2M5N2M", "ACGT"), true},
  };
  for (const Case& c : cases) {
    Evaluation e = Evaluate({good, c.other}, "1\n");
    EXPECT_EQ(e.status, 0) << c.other;
    EXPECT_EQ(!e.written.empty(), c.written) << c.other;
  }
}

// A differing base empties the column, and the next base fills it again: A, C, A ends as A, but A,
// A, C ends as N. The emptied column is still written as N because a base was taken on the way;
// with no base taken there is no line.
TEST_F(ReadPairTest, MergeDependsOnRecordOrder) {
  auto at = [](char base) { return Record("99", "10", "60", "1M", std::string(1, base)); };
  EXPECT_EQ(Evaluate({at('A'), at('C')}, "10\n").written, "N\t\n");
  EXPECT_EQ(Evaluate({at('A'), at('C'), at('A')}, "10\n").written, "A\t\n");
  EXPECT_EQ(Evaluate({at('A'), at('A'), at('C')}, "10\n").written, "N\t\n");
  // A site listed twice gets the base in both of its columns.
  EXPECT_EQ(Evaluate({at('A'), at('A')}, "10\n10\n9\n").written, "A\tA\tN\t\n");
  // Site 11 lies past the single base, and "0" and "x" become -1, which no read covers.
  EXPECT_EQ(Evaluate({at('A')}, "11\n0\nx\n").written, "");
  EXPECT_EQ(Evaluate({}, "10\n").written, "");
}

TEST_F(ReadPairTest, AlignedBasesSkipsAndWindows) {
  // 3M2=3X at 10: read indexes 0..7 on positions 10..17.
  const std::string equals = Record("0", "11", "60", "3M2=3X", "ACGTACGT");
  // Site 18 is zero-based 17, the last base (index 7); site 19 is just past the read.
  EXPECT_EQ(Evaluate({equals}, "11\n14\n15\n18\n19\n").written, "A\tT\tA\tT\tN\t\n");
  // A skip moves the later bases beyond Pos + the length of Seq.
  const std::string spliced = Record("0", "1", "60", "2M100N2M", "ACGT");
  // Sites 1 and 2 take the first two bases, the skip covers 3 to 102, and G lands on 103.
  EXPECT_EQ(Evaluate({spliced}, "1\n3\n103\n104\n").written, "A\tN\tG\tT\t\n");
  // Soft clips and trims.
  const std::string clipped = Record("0", "5", "60", "2S4M", "TTACGT");
  // POS 5 belongs to the first aligned base, index 2, so the clipped T before it does not reach
  // site 4.
  EXPECT_EQ(Evaluate({clipped}, "4\n5\n8\n").written, "N\tA\tT\t\n");
  // Trims add to the clips: 2 + 1 on the left and 0 + 1 on the right leave indexes 3 and 4 of six,
  // which are sites 6 and 7.
  EXPECT_EQ(Evaluate({clipped}, "5\n6\n7\n8\n", Trims(1, 1)).written, "N\tC\tG\tN\t\n");
  // The clip makes the sum 0.
  EXPECT_EQ(Evaluate({clipped}, "3\n6\n", Trims(-2, 1)).written, "N\tC\t\n");
  // A negative sum lets no base through.
  EXPECT_EQ(Evaluate({clipped}, "6\n", Trims(-3, 1)).written, "");
}

TEST_F(ReadPairTest, QualityTest) {
  const std::string line = Record("0", "1", "60", "4M", "ACGT", "45*");  // Phred 19, 20, 9, none
  // Phred 20 passes the default threshold and 19 fails, so the test is at or above.
  EXPECT_EQ(Evaluate({line}, "1\n2\n3\n4\n").written, "N\tC\tN\tN\t\n");
  Settings lowest;
  lowest.BASEQTHRESHOLD = 0;
  // Even at threshold 0 the fourth base is refused, since it has no quality character.
  EXPECT_EQ(Evaluate({line}, "1\n2\n3\n4\n", lowest).written, "A\tC\tG\tN\t\n");
}

TEST_F(ReadPairTest, CigarMismatchStopsUnlessVetoed) {
  Evaluation bad = Evaluate({Record("0", "1", "60", "5M", "ACGT")}, "1\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.printed, "");  // the run prints the message, in its order
  EXPECT_EQ(bad.written, "");
  // The length exceeds 32 bits and must still count as a mismatch, not wrap to a value that might
  // fit.
  Evaluation huge = Evaluate({Record("0", "1", "60", "99999999999M", "ACGT")}, "1\n");
  EXPECT_EQ(huge.status, 1);
  // The veto sits in the second record, yet the bad CIGAR in the first does not stop the run: all
  // records are checked for vetoes before any CIGAR is measured.
  Evaluation vetoed = Evaluate(
      {Record("0", "1", "60", "5M", "ACGT"), Record("1024", "1", "60", "4M", "ACGT")}, "1\n");
  EXPECT_EQ(vetoed.status, 0);
  EXPECT_EQ(vetoed.printed, "");
}
