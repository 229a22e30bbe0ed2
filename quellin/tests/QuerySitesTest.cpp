// Tests of the query sites.
#include <gtest/gtest.h>

#include "Quellin/QuerySites.h"
#include "TestFiles.h"

using namespace quellin;

namespace {
QuerySites Read(std::string_view text) {
  QuerySites sites;
  common::LineReader reader;
  reader.OpenBuffer(text);
  ReadQuerySites(reader, sites);
  return sites;
}

// Closes the file before reading it back, so the whole header line is in it.
std::string Header(const QuerySites& sites) {
  std::string path = TestPath("header_line.txt");
  common::OutputFile out;
  EXPECT_TRUE(out.Open(path));
  WriteHeaderLine(sites, out);
  EXPECT_TRUE(out.Close());
  return ReadWholeFile(path);
}
}  // namespace

TEST(QuerySites, ConversionAndHeader) {
  // Sites are kept zero-based: 120 becomes 119. Both "x" and an empty line count as 0 and become
  // -1, and 99999999999 is capped at 2147483647 before one is taken off.
  QuerySites sites = Read("120\nx\n35\n\n0\n-4\n99999999999\r\n35");
  EXPECT_EQ(sites.Sites, (std::vector<int64_t>{119, -1, 34, -1, -1, -5, 2147483646, 34}));
  EXPECT_EQ(Header(sites), "120\t0\t35\t0\t0\t-4\t2147483647\t35\n");
  ASSERT_EQ(sites.ByPosition.size(), 4u);  // sites below 0 are never covered
  EXPECT_EQ(sites.ByPosition[0].Site, 34);
  EXPECT_EQ(sites.ByPosition[0].Index, 2u);
  // The repeated 35 keeps its own column, after the first.
  EXPECT_EQ(sites.ByPosition[1].Index, 7u);
  EXPECT_EQ(Header(Read("")), "");
}
