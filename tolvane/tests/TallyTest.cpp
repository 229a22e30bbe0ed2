// Tests of the read filter and tally.
#include <gtest/gtest.h>

#include "Tolvane/AlignmentTally.h"
#include "Tolvane/Options.h"
#include "Tolvane/Writers.h"

using namespace tolvane;

namespace {
// Runs SAM text lines through TallySAMLine against one 300-base reference named "ref" and exposes
// what was counted. The constructor prepares the tally, Line feeds it, and At and TotalCount read
// it back. The tally, indel count and scratch build up from line to line, so a case that needs
// fresh totals builds its own Tally.
struct Tally {
  std::vector<std::string> names{"ref"};
  std::vector<std::string> sequences{std::string(300, 'A')};
  PositionTally tally;
  int64_t indels = 0;
  TallyScratch scratch;
  Settings settings;

  explicit Tally(Settings given = {}) : settings(std::move(given)) {
    InitializePositionTally(names, sequences, tally);
  }

  int Line(const std::string& line) { return TallySAMLine(line, settings, tally, indels, scratch); }
  // Takes a 0-based position, one less than the SAM column. "ref" has to be in the tally, since
  // the result of Find is dereferenced unchecked.
  PositionBase_t At(int64_t pos, char letter) const {
    return tally.Find("ref")->Entry(static_cast<size_t>(pos), LetterSlot(letter));
  }
  // Adds the raw 32-bit counters of every slot, so carries past 32 bits are not in this total.
  int64_t TotalCount() const {
    int64_t total = 0;
    for (const PositionCounts& c : tally.References[0])
      for (int64_t n : c.Count) total += n;
    return total;
  }
};

// Position and mapping quality are text so that cases can pass numbers too large for 32 bits.
std::string SamLine(const std::string& chr, const std::string& pos, const std::string& mapq,
                    const std::string& cigar, const std::string& seq, const std::string& qual) {
  return "r\t0\t" + chr + "\t" + pos + "\t" + mapq + "\t" + cigar + "\t*\t0\t0\t" + seq + "\t" +
         qual;
}

class TallyTest : public testing::Test {};
}  // namespace

TEST_F(TallyTest, WorkedExample) {
  Tally t;
  ASSERT_EQ(t.Line(SamLine("ref", "101", "60", "3S5M2S", "AACCGTTAGG", "IIIIIIIIII")), 0);
  const char letters[] = {'C', 'G', 'T', 'T', 'A'};
  for (int k = 0; k < 5; ++k) {
    // SAM position 101 is index 100. The 3S clip uses read letters 1 to 3, so the first counted
    // base is letter 4, and 'I' is Phred 73 - 33 = 40.
    PositionBase_t e = t.At(100 + k, letters[k]);
    EXPECT_EQ(e.Count, 1);
    EXPECT_EQ(e.TotalQuality, 40);
    EXPECT_EQ(e.TotalReadPosition, 4 + k);
  }
  EXPECT_EQ(t.TotalCount(), 5);
  EXPECT_EQ(t.scratch.CigarErrors, 0);

  Settings trims;
  // Trimming counts from the aligned bases, not the clipped read ends: of CGTTA, two go on the
  // left and one on the right, leaving TT at 102 and 103.
  trims.LEFTTRIM = 2;
  trims.RIGHTTRIM = 1;
  Tally trimmed(trims);
  trimmed.Line(SamLine("ref", "101", "60", "3S5M2S", "AACCGTTAGG", "IIIIIIIIII"));
  EXPECT_EQ(trimmed.TotalCount(), 2);
  EXPECT_EQ(trimmed.At(102, 'T').Count, 1);
  EXPECT_EQ(trimmed.At(103, 'T').Count, 1);
}

TEST_F(TallyTest, ReadFilterAndIndelCount) {
  struct Case {
    // An indel line adds one to the indel count however many such operations it has, and none of
    // its bases. P counts as one too, even with "*" as the reference name.
    std::string line;
    int64_t counted;
    int64_t indels;
  } cases[] = {
      {SamLine("ref", "1", "60", "*", "ACGT", "IIII"), 0, 0},
      {SamLine("ref", "1", "60", "2I3M1D4M", "ACGTACGTA", "IIIIIIIII"), 0, 1},
      {SamLine("*", "1", "60", "2M1P2M", "ACGT", "IIII"), 0, 1},
      {SamLine("other", "1", "60", "4M", "ACGT", "IIII"), 0, 0},
      {SamLine("ref", "1", "21", "4M", "ACGT", "IIII"), 0, 0},
      {SamLine("ref", "1", "22", "4M", "ACGT", "IIII"), 4, 0},
      {SamLine("ref", "1", "255", "4M", "ACGT", "IIII"), 4, 0},
      {SamLine("ref", "1", "-99999999999", "4M", "ACGT", "IIII"), 0, 0},
      {SamLine("ref", "1", "60", "4M", "ACGT", "5566"), 2, 0},  // Phred 20 fails, 21 passes
      {SamLine("ref", "1", "60", "4S", "ACGT", "IIII"), 0, 0},
      {SamLine("ref", "1", "60", "4M", "ACGT", "*"), 0, 0},  // no quality characters
      {SamLine("ref", "1", "60", "4M", "ACGT", "II"), 2, 0},
      {SamLine("ref", "0", "60", "4M", "ACGT", "IIII"), 3, 0},    // position -1 is outside
      {SamLine("ref", "299", "60", "4M", "ACGT", "IIII"), 2, 0},  // overhangs the end
      {SamLine("ref", "99999999999", "60", "4M", "ACGT", "IIII"), 0, 0},
      {SamLine("ref", "1", "60", "4M", "ac=T", "IIII"), 1, 0},  // other letters not stored
  };
  for (const Case& c : cases) {
    Tally t;
    t.Line(c.line);
    EXPECT_EQ(t.TotalCount(), c.counted) << c.line;
    EXPECT_EQ(t.indels, c.indels) << c.line;
  }
}

TEST_F(TallyTest, CigarMismatchIsReportedAndTheLineStillCounted) {
  Tally t;
  t.Line(SamLine("ref", "1", "60", "6M", "ACGT", "IIII"));
  t.Line(SamLine("ref", "1", "60", "2M", "ACGT", "IIII"));
  t.Line(SamLine("ref", "1", "60", "99999999999M", "ACGT", "IIII"));
  t.Line(SamLine("ref", "1", "60", "-3M", "ACGT", "IIII"));
  // One error for each of the four lines, as none of the CIGAR lengths matches the four bases.
  EXPECT_EQ(t.scratch.CigarErrors, 4);
  EXPECT_EQ(t.TotalCount(), 4 + 2 + 4);  // only indexes with a CIGAR letter are walked
  Tally star;
  // The "*" sequence is one character long, so 1M agrees with it and no error is raised.
  star.Line(SamLine("ref", "1", "60", "1M", "*", "*"));
  EXPECT_EQ(star.scratch.CigarErrors, 0);
  EXPECT_EQ(star.TotalCount(), 0);  // '*' is Phred 9
}

TEST_F(TallyTest, SkipsMoveTheReferencePosition) {
  Tally t;
  t.Line(SamLine("ref", "11", "60", "5M100N5M", "ACGTACGTAC", "IIIIIIIIII"));
  EXPECT_EQ(t.At(10, 'A').Count, 1);
  EXPECT_EQ(t.At(14, 'A').Count, 1);
  // The first 5M covers 10 to 14 and the skip 15 to 114, so the sixth base lands on 115. Its read
  // position stays 6 because N uses no read letters.
  EXPECT_EQ(t.At(115, 'C').Count, 1);
  EXPECT_EQ(t.At(119, 'C').Count, 1);
  EXPECT_EQ(t.At(115, 'C').TotalReadPosition, 6);
  EXPECT_EQ(t.TotalCount(), 10);
}

TEST_F(TallyTest, TrimWindowEdges) {
  struct Case {
    // A negative left trim drops the whole read, while a negative right trim drops nothing. The
    // extreme values would overflow if combined with the read length in 32 bits.
    int32_t left, right;
    int64_t counted;
  } cases[] = {
      {0, 9, 1},   {0, 10, 0},         {0, 20, 0},        {-1, 0, 0},
      {0, -4, 10}, {0, INT32_MIN, 10}, {INT32_MAX, 0, 0}, {3, 3, 4},
  };
  for (const Case& c : cases) {
    Settings trims;
    trims.LEFTTRIM = c.left;
    trims.RIGHTTRIM = c.right;
    Tally t(trims);
    t.Line(SamLine("ref", "1", "60", "10M", "ACGTACGTAC", "IIIIIIIIII"));
    EXPECT_EQ(t.TotalCount(), c.counted) << c.left << " " << c.right;
  }
}

TEST_F(TallyTest, QualityThresholdAndSignedQualities) {
  Settings lowest;
  // A quality must exceed the threshold, so Phred 0 fails at 0. The byte 0xC8 is -56 as a signed
  // char and fails as well; read as unsigned it would pass.
  lowest.BASEQTHRESHOLD = 0;
  Tally t(lowest);
  t.Line(SamLine("ref", "1", "60", "3M", "AAA", "!\"\xC8"));  // Phred 0, 1, and a byte above 127
  EXPECT_EQ(t.TotalCount(), 1);
  EXPECT_EQ(t.At(1, 'A').Count, 1);
}

TEST_F(TallyTest, ShortLinesAreRefused) {
  Tally t;
  // Ten columns, with the quality missing, give a nonzero return and leave the tally untouched.
  EXPECT_EQ(t.Line("r\t0\tref\t1\t60\t4M\t*\t0\t0\tACGT"), 1);
  EXPECT_EQ(t.TotalCount(), 0);
}

TEST(PositionTally, SharedNamesUseTheLongestRecord) {
  PositionTally tally;
  InitializePositionTally({"a", "b", "a"}, {"AC", "", "ACGTA"}, tally);
  ASSERT_EQ(tally.References.size(), 2u);
  // Both "a" records share one store, sized for the longer (5, not 2). An empty record is still
  // found, unlike an unknown name.
  EXPECT_EQ(tally.Find("a")->size(), 5u);
  EXPECT_EQ(tally.Find("b")->size(), 0u);
  EXPECT_EQ(tally.Find("c"), nullptr);
}

TEST_F(TallyTest, CountersCarryPastThirtyTwoBits) {
  Tally t;
  ReferenceCounts& counts = t.tally.References[0];
  // Counters set by hand: their stripe's room for plain additions is taken
  // first, so that the walk tests every addition as it would at such depth.
  EXPECT_FALSE(counts.TakeHeadroom(0, 1, uint64_t{UINT32_MAX} + 1));
  PositionCounts& at = counts[0];
  at.Count[0] = UINT32_MAX;
  at.TotalQuality[0] = UINT32_MAX - 10;
  at.TotalReadPosition[0] = UINT32_MAX;
  // A rival count for C: after the wrap A's low bits are only 1, so the consensus below is 'A'
  // only if the carry is compared too.
  at.Count[1] = 5;
  t.Line(SamLine("ref", "1", "60", "1M", "A", "I"));
  t.Line(SamLine("ref", "1", "60", "1M", "A", "I"));
  PositionBase_t e = t.At(0, 'A');
  EXPECT_EQ(e.Count, int64_t{UINT32_MAX} + 2);
  EXPECT_EQ(e.TotalQuality, int64_t{UINT32_MAX} - 10 + 80);
  EXPECT_EQ(e.TotalReadPosition, int64_t{UINT32_MAX} + 2);
  EXPECT_EQ(at.Count[0], 1u);  // the low bits wrapped; the carry keeps the rest
  EXPECT_EQ(ConsensusLetter(t.tally.References[0], 0), 'A');
}

// Plain additions while no counter can wrap, tested ones after: the totals
// stay exact across the switch, which comes once the stripe's bound passes
// 32 bits (here at the third read, each of which may add up to 94).
TEST_F(TallyTest, PlainAdditionsGiveWayBeforeACounterCanWrap) {
  Tally t;
  ReferenceCounts& counts = t.tally.References[0];
  // Leaves room for 200 more: two reads reserve 188, and a third would need 282.
  const uint32_t start = UINT32_MAX - 200;
  ASSERT_TRUE(counts.TakeHeadroom(0, 1, start));
  PositionCounts& at = counts[0];
  at.Count[0] = at.TotalQuality[0] = at.TotalReadPosition[0] = start;
  // At 40 per read, the quality sum reaches UINT32_MAX on the fifth read and wraps on the sixth;
  // the count wraps on read 201. Both crossings therefore happen within the loop.
  for (int read = 0; read < 300; ++read) t.Line(SamLine("ref", "1", "60", "1M", "A", "I"));
  const PositionBase_t e = t.At(0, 'A');
  EXPECT_EQ(e.Count, int64_t{start} + 300);
  EXPECT_EQ(e.TotalQuality, int64_t{start} + 300 * 40);
  EXPECT_EQ(e.TotalReadPosition, int64_t{start} + 300);
}
