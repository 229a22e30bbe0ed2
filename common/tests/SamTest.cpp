// Tests of SAM records and CIGAR parsing.
#include <gtest/gtest.h>

#include <array>

#include "common/Sam.h"

namespace {
// The expansion, one letter per read base, from the parsed operations.
std::string Expand(std::string_view cigar) {
  std::vector<common::CigarOp> ops;
  common::ParseCigar(cigar, ops);
  std::string expanded;
  // Only operations that take read bases give letters. The length is cast to an unsigned count, so
  // a negative one from the parser would make append throw.
  for (const common::CigarOp& op : ops)
    if (common::ConsumesRead(op.Op)) expanded.append(static_cast<size_t>(op.Length), op.Op);
  EXPECT_EQ(static_cast<int64_t>(expanded.size()), common::ExpandedLength(ops)) << cigar;
  return expanded;
}

common::SAMRead_t Read(std::string_view line) {
  common::SAMRead_t read;
  EXPECT_TRUE(common::ReadSAMInto(line, read)) << line;
  return read;
}
}  // namespace

// An operation that takes no read base leaves no gap: in 3S5M2I4M1D6M the 1D vanishes, and 4M and
// 6M join into ten M. In 5M3 the count without a letter is dropped.
TEST(ParseCigar, WorkedExamples) {
  struct Case {
    const char* cigar;
    std::string expanded;
  } cases[] = {
      {"10M", std::string(10, 'M')},
      {"3S5M2I4M1D6M", "SSS" + std::string(5, 'M') + "II" + std::string(10, 'M')},
      {"5H10M5H", std::string(10, 'M')},
      {"4M100N4M", std::string(8, 'M')},
      {"2=1X2=", "==X=="},
      {"2P3M", "MMM"},
      {"3D", ""},
      {"*", ""},
      {"M", ""},
      {"0M", ""},
      {"5M3", "MMMMM"},
      {"5m3M", "MMMMM"},
      {"-3M2S", "SS"},  // a negative count gives no letters
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.cigar), c.expanded) << c.cigar;
}

// The operations are checked directly, since Expand would build a string of 2147483647 letters.
TEST(ParseCigar, HugeCountsSaturateWithoutExpanding) {
  std::vector<common::CigarOp> ops;
  common::ParseCigar("99999999999M", ops);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Length, INT32_MAX);
  EXPECT_EQ(common::ExpandedLength(ops), INT32_MAX);
  // The vector still holds the first result, so the sum of 4294967294 also shows that parsing
  // replaces its content.
  common::ParseCigar("2147483647M2147483647S", ops);
  EXPECT_EQ(common::ExpandedLength(ops), int64_t{INT32_MAX} * 2);
}

// A clip that makes up the whole CIGAR counts at both ends, as 4S does. Hard clips, skips and a
// zero-length match do not end the search: 3S2N4S5M gives 3 + 4 = 7 on the left.
TEST(CountSoftClips, ClipsAtBothEnds) {
  struct Case {
    const char* cigar;
    int64_t left, right;
  } cases[] = {
      {"3S5M2S", 3, 2}, {"10M", 0, 0},      {"2H3S4M1S1H", 3, 1}, {"4S", 4, 4},
      {"0M3S5M", 3, 0}, {"3S2N4S5M", 7, 0}, {"5M0S", 0, 0},       {"", 0, 0},
  };
  std::vector<common::CigarOp> ops;
  for (const Case& c : cases) {
    common::ParseCigar(c.cigar, ops);
    common::SoftClips clips = common::CountSoftClips(ops);
    EXPECT_EQ(clips.Left, c.left) << c.cigar;
    EXPECT_EQ(clips.Right, c.right) << c.cigar;
  }
}

// Each triple is read index, reference position and length, starting from reference 100. In
// 5M100N5M the second run lies at 100 + 5 + 100 = 205. Adjacent M, = and X stay separate runs.
TEST(ForEachAlignedRun, PlacesRunsOnTheReference) {
  std::vector<common::CigarOp> ops;
  auto runs = [&](const char* cigar, int64_t readLength) {
    common::ParseCigar(cigar, ops);
    std::vector<std::array<int64_t, 3>> found;
    common::ForEachAlignedRun(ops, readLength, 100, [&](int64_t i, int64_t ref, int64_t n) {
      found.push_back({i, ref, n});
    });
    return found;
  };
  using R = std::vector<std::array<int64_t, 3>>;
  EXPECT_EQ(runs("3S5M2S", 10), (R{{3, 100, 5}}));
  EXPECT_EQ(runs("5M100N5M", 10), (R{{0, 100, 5}, {5, 205, 5}}));
  EXPECT_EQ(runs("3M2=3X", 8), (R{{0, 100, 3}, {3, 103, 2}, {5, 105, 3}}));
  EXPECT_EQ(runs("2H4M1H", 4), (R{{0, 100, 4}}));
  EXPECT_EQ(runs("99999999999M", 10), (R{{0, 100, 10}}));  // stops at the read's end
  EXPECT_EQ(runs("4M", 2), (R{{0, 100, 2}}));
}

// POS and MAPQ are both stored one lower than written, so 1 becomes 0 and 60 becomes 59.
TEST(ReadSAMInto, TakesTheMandatoryFields) {
  common::SAMRead_t read =
      Read("r1\t99\tchr1\t1\t60\t10M\t=\t50\t-120\tACGTACGTAC\tIIIIIIIIII\tNM:i:0");
  EXPECT_EQ(read.QName, "r1");
  EXPECT_EQ(read.Flag, 99);
  EXPECT_EQ(read.Chr, "chr1");
  EXPECT_EQ(read.Pos, 0);
  EXPECT_EQ(read.MapQ, 59);
  EXPECT_EQ(read.Cigar, "10M");
  EXPECT_EQ(read.TLen, -120);
  EXPECT_EQ(read.Seq, "ACGTACGTAC");
  EXPECT_EQ(read.Quality, "IIIIIIIIII");

  common::SAMRead_t unmapped = Read("r2\t4\t*\t0\t0\t*\t*\t0\t0\tAC\t*");
  EXPECT_EQ(unmapped.Pos, -1);
  EXPECT_EQ(unmapped.MapQ, -1);
  EXPECT_EQ(unmapped.Cigar, "*");

  // Values are clamped to 32 bits before the one is taken off, so MapQ ends one below INT32_MIN
  // and needs a wider type.
  common::SAMRead_t extreme = Read("r3\t0\tc\t99999999999\t-99999999999\t1M\t*\t0\t0\tA\tI");
  EXPECT_EQ(extreme.Pos, int64_t{INT32_MAX} - 1);
  EXPECT_EQ(extreme.MapQ, int64_t{INT32_MIN} - 1);
}

// A run of tabs separates like a single one: the double tab after r1 adds no field, while two tabs
// at the end do not supply the eleventh.
TEST(SplitSamLine, NeedsElevenNonEmptyFields) {
  common::SamLineView view;
  EXPECT_FALSE(common::SplitSamLine("r1\t0\tchr1\t1\t60\t10M\t=\t50\t0\tACGT", view));
  EXPECT_FALSE(common::SplitSamLine("r1\t0\tchr1\t1\t60\t10M\t=\t50\t0\tACGT\t\t", view));
  EXPECT_TRUE(common::SplitSamLine("r1\t\t0\tchr1\t1\t60\t10M\t=\t50\t0\tACGT\tIIII", view));
  EXPECT_EQ(view.Quality, "IIII");
  EXPECT_TRUE(common::IsSkippedSamLine("@SQ\tSN:x"));
  EXPECT_TRUE(common::IsSkippedSamLine(""));
  EXPECT_FALSE(common::IsSkippedSamLine("r1"));
}
