// Tests of the BED reader.
#include <gtest/gtest.h>

#include "Mervick/Bed.h"
#include "TestFiles.h"

using namespace mervick;

namespace {
struct Parsed {
  int status;
  std::string printed;
  std::vector<Annotation_t> genes;
};

Parsed Parse(std::string_view text) {
  Parsed p;
  LineReader reader;
  reader.OpenBuffer(text);
  testing::internal::CaptureStdout();
  p.status = ParseBED(reader, &p.genes);
  p.printed = testing::internal::GetCapturedStdout();
  return p;
}

const char kGeneA[] = "seg1\t0\t18\tgeneA\t0\t+\t0\t18\t0\t2\t6,9,\t0,9,\n";
}  // namespace

TEST(ReadBED, ReadsTwelveColumnRecords) {
  Parsed p = Parse(std::string(kGeneA) + "seg2\t5\t50\tgeneB\t0\t+\t5\t50\t0\t1\t45\t0\textra\r\n");
  ASSERT_EQ(p.status, 0);
  EXPECT_EQ(p.printed, "");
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

TEST(ReadBED, BlockCountsAgainstTheLists) {
  Parsed fewer = Parse("c\t0\t9\tg\t0\t+\t0\t9\t0\t1\t3,3,\t0,6,\n");
  ASSERT_EQ(fewer.status, 0);
  EXPECT_EQ(fewer.genes[0].ExonSizes, std::vector<int32_t>{3});
  Parsed none = Parse("c\t0\t9\tg\t0\t+\t0\t9\t0\t0\t3\t0\n");
  ASSERT_EQ(none.status, 0);
  EXPECT_TRUE(none.genes[0].ExonSizes.empty());
  Parsed negative = Parse("c\t0\t9\tg\t0\t+\t0\t9\t0\t-2\t3\t0\n");
  ASSERT_EQ(negative.status, 0);
  EXPECT_TRUE(negative.genes[0].ExonStarts.empty());
}

TEST(ReadBED, RejectedLines) {
  struct Case {
    std::string text;
    const char* printed;
    size_t kept;
  } cases[] = {
      {"", "", 0},
      {std::string(kGeneA) + "\n", "BED file is not in accepted format.\n", 1},
      {"\n" + std::string(kGeneA), "BED file is not in accepted format.\n", 0},
      {"track name=genes\n", "BED file is not in accepted format.\n", 0},
      {"seg1\t0\t18\tgeneA\t0\t+\t0\t18\t0\t\t6,9,\t0,9,\n",
       "BED file is not in accepted format.\n", 0},
      {"seg1\t0\t18\tgeneA\t0\t-\t0\t18\t0\t2\t6,9,\t0,9,\n",
       "This script does not accept negative-sense genes.\n", 0},
      {"seg1\t0\t18\tgeneA\t0\t.\t0\t18\t0\t2\t6,9,\t0,9,\n" + std::string(kGeneA),
       "This script does not accept negative-sense genes.\n", 0},
      {"seg1\t0\t18\tgeneA\t0\t+\t0\t18\t0\t3\t6,9,\t0,9,5\n",
       "BED file is not in accepted format.\n", 0},
      {"seg1\t0\t18\tgeneA\t0\t+\t0\t18\t0\t3\t6,9,5\t0,9\n",
       "BED file is not in accepted format.\n", 0},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.text);
    EXPECT_EQ(p.status, c.printed[0] ? 1 : 0) << c.text;
    EXPECT_EQ(p.printed, c.printed) << c.text;
    EXPECT_EQ(p.genes.size(), c.kept) << c.text;
  }
}

TEST(ReadBED, MissingFileFailsSilently) {
  std::vector<Annotation_t> genes;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReadBED(TestPath("missing.bed"), &genes), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
