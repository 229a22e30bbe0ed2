// Tests of line reading.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "LineReader.h"
#include "TestFiles.h"

namespace {
std::vector<std::string> Lines(std::string_view data) {
  LineReader reader;
  reader.OpenBuffer(data);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.NextLine(line)) lines.emplace_back(line);
  return lines;
}
}  // namespace

TEST(LineReader, LineEndRules) {
  using L = std::vector<std::string>;
  EXPECT_EQ(Lines("a\nb\n"), (L{"a", "b"}));
  EXPECT_EQ(Lines("a\r\nb\r\n"), (L{"a", "b"}));
  EXPECT_EQ(Lines("a\nb"), (L{"a", "b"}));
  EXPECT_EQ(Lines("a\n\nb\n"), (L{"a", "", "b"}));
  EXPECT_EQ(Lines(""), L{});
  EXPECT_EQ(Lines(std::string_view()), L{});  // no storage at all
  EXPECT_EQ(Lines("\n"), (L{""}));
  EXPECT_EQ(Lines("a\r\r\n"), (L{"a\r"}));  // only the CR before the LF goes
  EXPECT_EQ(Lines("x\rb\n"), (L{"x\rb"}));
  EXPECT_EQ(Lines("a\r\nb\r"), (L{"a", "b\r"}));  // no LF after the last CR
}

TEST(LineReader, ReadsFilesLongerThanItsBufferAndCountsLines) {
  std::string path = TestPath("line_reader_long.txt");
  std::string longLine(3 << 20, 'x');
  {
    std::ofstream out(path, std::ios::binary);
    out << "first\r\n" << longLine << "\nlast";
  }
  LineReader reader;
  ASSERT_TRUE(reader.Open(path));
  std::string_view line;
  ASSERT_TRUE(reader.NextLine(line));
  EXPECT_EQ(line, "first");
  ASSERT_TRUE(reader.NextLine(line));
  EXPECT_EQ(line, longLine);
  ASSERT_TRUE(reader.NextLine(line));
  EXPECT_EQ(line, "last");
  EXPECT_EQ(reader.LineNumber(), 3u);
  EXPECT_FALSE(reader.NextLine(line));
  std::remove(path.c_str());
}

TEST(LineReader, RefusesMissingFilesAndDirectories) {
  LineReader reader;
  EXPECT_FALSE(reader.Open(TestPath("no/such/file")));
  EXPECT_FALSE(reader.Open(testing::TempDir()));
  EXPECT_FALSE(reader.IsOpen());
}
