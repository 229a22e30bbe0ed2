// Tests of the BED reader.
#include <gtest/gtest.h>

#include "Mervick/Bed.h"
#include "TestFiles.h"

using namespace mervick;

namespace {
// The genes are kept beside the problem so that a test can see what was read before a refused
// line.
struct Parsed {
  BedProblem problem;
  std::vector<Annotation_t> genes;
};

// Parses from memory and leaves the strand argument at its default, under which a "-" gene is
// refused.
Parsed Parse(std::string_view text) {
  Parsed p;
  common::LineReader reader;
  reader.OpenBuffer(text);
  p.problem = ParseBED(reader, &p.genes);
  return p;
}

// Two blocks, bases 0 to 5 and 9 to 17, so the gene has 15 spliced bases. Both lists end in a
// comma, which must not count as a further entry.
const char kGeneA[] = "seg1\t0\t18\tgeneA\t0\t+\t0\t18\t0\t2\t6,9,\t0,9,\n";
}  // namespace

TEST(ParseBED, ReadsTwelveColumnRecords) {
  // The second record has no trailing commas, a thirteenth column and a CRLF line end, none of
  // which may disturb the twelve columns.
  Parsed p = Parse(std::string(kGeneA) + "seg2\t5\t50\tgeneB\t0\t+\t5\t50\t0\t1\t45\t0\textra\r\n");
  ASSERT_EQ(p.problem, BedProblem::None);
  ASSERT_EQ(p.genes.size(), 2u);
  const Annotation_t& a = p.genes[0];
  EXPECT_EQ(a.Chr, "seg1");
  EXPECT_EQ(a.ChrStart, 0);
  EXPECT_EQ(a.ChrEnd, 18);
  EXPECT_EQ(a.Name, "geneA");
  EXPECT_EQ(a.NumExons, 2);
  EXPECT_EQ(a.ExonSizes, (std::vector<int32_t>{6, 9}));
  EXPECT_EQ(a.ExonStarts, (std::vector<int32_t>{0, 9}));
  EXPECT_EQ(p.genes[1].ExonSizes, (std::vector<int32_t>{45}));
}

TEST(ParseBED, BlockCountsAgainstTheLists) {
  // The count decides how much of each list is used: with a count of 1, the second size in "3,3,"
  // is dropped.
  Parsed fewer = Parse("c\t0\t9\tg\t0\t+\t0\t9\t0\t1\t3,3,\t0,6,\n");
  ASSERT_EQ(fewer.problem, BedProblem::None);
  EXPECT_EQ(fewer.genes[0].ExonSizes, std::vector<int32_t>{3});
  Parsed none = Parse("c\t0\t9\tg\t0\t+\t0\t9\t0\t0\t3\t0\n");
  ASSERT_EQ(none.problem, BedProblem::None);
  EXPECT_TRUE(none.genes[0].ExonSizes.empty());
  // A negative count reads like zero: the record is accepted and its lists stay empty.
  Parsed negative = Parse("c\t0\t9\tg\t0\t+\t0\t9\t0\t-2\t3\t0\n");
  ASSERT_EQ(negative.problem, BedProblem::None);
  EXPECT_TRUE(negative.genes[0].ExonStarts.empty());
}

TEST(ParseBED, RejectedLines) {
  // Parsing stops at the first refused line, and kept is the number of genes read before it. A
  // blank line after geneA leaves 1, while a "." strand ahead of a good line leaves 0. A count of
  // 3 is refused when either list, sizes or starts, has only two entries.
  struct Case {
    std::string text;
    BedProblem problem;
    size_t kept;
  } cases[] = {
      {"", BedProblem::None, 0},
      {std::string(kGeneA) + "\n", BedProblem::NotAccepted, 1},
      {"\n" + std::string(kGeneA), BedProblem::NotAccepted, 0},
      {"track name=genes\n", BedProblem::NotAccepted, 0},
      {"seg1\t0\t18\tgeneA\t0\t+\t0\t18\t0\t\t6,9,\t0,9,\n", BedProblem::NotAccepted, 0},
      {"seg1\t0\t18\tgeneA\t0\t-\t0\t18\t0\t2\t6,9,\t0,9,\n", BedProblem::Strand, 0},
      {"seg1\t0\t18\tgeneA\t0\t.\t0\t18\t0\t2\t6,9,\t0,9,\n" + std::string(kGeneA),
       BedProblem::Strand, 0},
      {"seg1\t0\t18\tgeneA\t0\t+\t0\t18\t0\t3\t6,9,\t0,9,5\n", BedProblem::NotAccepted, 0},
      {"seg1\t0\t18\tgeneA\t0\t+\t0\t18\t0\t3\t6,9,5\t0,9\n", BedProblem::NotAccepted, 0},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.text);
    // The input text is printed on failure, since the cases share these two checks.
    EXPECT_EQ(p.problem, c.problem) << c.text;
    EXPECT_EQ(p.genes.size(), c.kept) << c.text;
  }
}

TEST(ParseBED, ProblemMessages) {
  struct Case {
    BedProblem problem;
    const char* printed;
  } cases[] = {
      {BedProblem::None, ""},
      {BedProblem::NotAccepted, "BED file is not in accepted format.\n"},
      {BedProblem::Strand, "This script does not accept negative-sense genes.\n"},
  };
  for (const Case& c : cases) {
    // Each case is captured on its own, so None is shown to print nothing at all.
    testing::internal::CaptureStdout();
    PrintBedProblem(c.problem);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
  }
}

TEST(ReadBED, MissingFileFailsSilentlyAndARefusedOnePrints) {
  std::vector<Annotation_t> genes;
  testing::internal::CaptureStdout();
  // A file that cannot be opened gives the failing status without a message, so telling the user
  // is left to the caller.
  EXPECT_EQ(ReadBED(TestPath("missing.bed"), &genes), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  const std::string refused = TestPath("refused.bed");
  FILE* f = fopen(refused.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // Three columns instead of twelve, so the file opens but its first line is refused.
  fputs("seg1\t0\t18\n", f);
  fclose(f);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReadBED(refused, &genes), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "BED file is not in accepted format.\n");
  remove(refused.c_str());
}
