// Tests of field splitting.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/Fields.h"

using Fields = std::vector<std::string>;

namespace {
// Checks the splitting of text into fields and the two byte searches beneath such work. Split
// copies the views into strings so that they compare easily with the expected lists. The searches
// are held against std::find and string_view::find, which must give the same answer for every
// start tried.
Fields Split(std::string_view text, char sep) {
  std::vector<std::string_view> views;
  common::SplitFieldViews(text, sep, views);
  return Fields(views.begin(), views.end());
}
}  // namespace

// Separators in a row count as one and those at the ends add nothing, so no field is ever empty:
// ",a,b," gives "a" and "b". A zero byte is ordinary text.
TEST(SplitFieldViews, WorkedExamples) {
  struct Case {
    std::string text;
    char sep;
    Fields fields;
  } cases[] = {
      {"a,b,c", ',', {"a", "b", "c"}},
      {"a,,b", ',', {"a", "b"}},
      {",a,b,", ',', {"a", "b"}},
      {",,,a", ',', {"a"}},
      {"a,,,", ',', {"a"}},
      {",,,", ',', {}},
      {",", ',', {}},
      {"", ',', {}},
      {"a", ',', {"a"}},
      {"100,250,", ',', {"100", "250"}},
      {"a b,c", ',', {"a b", "c"}},
      {"seq1 desc", ' ', {"seq1", "desc"}},
      {"r1\t\tchr", '\t', {"r1", "chr"}},
      {std::string("a\0b,c", 5), ',', {std::string("a\0b", 3), "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.text, c.sep), c.fields) << c.text;
}

TEST(SplitFieldViews, StopsAtTheFieldLimitAndReusesTheList) {
  std::vector<std::string_view> fields{"stale"};
  // The limit of 3 counts fields, not separators: "a", "b" and "c" are taken and "d" is left. The
  // "stale" entry must be gone.
  EXPECT_EQ(common::SplitFieldViews("a\t\tb\tc\td", '\t', fields, 3), 3u);
  EXPECT_EQ(fields, (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_EQ(common::SplitFieldViews("\t\t", '\t', fields), 0u);
  EXPECT_TRUE(fields.empty());
}

TEST(FindByteNear, FindsTheFirstOccurrenceAtEveryOffset) {
  // Bytes one bit or one unit away from a tab are the ones a word-wise
  // scan could take for it.
  const char near[] = {'\x08', '\x0a', '\x89', '\x01', '\x00', '\xff', 'a', '\t'};
  std::string text;
  // The i / 9 term shifts the order of the eight bytes every nine steps, so their neighbours vary.
  for (int i = 0; i < 200; ++i) text += near[(i * 7 + i / 9) % 8];
  // Starts 0 to 23 cover each offset within an eight-byte word; an end equal to the start is an
  // empty range.
  for (size_t from = 0; from < 24; ++from) {
    for (size_t end = from; end <= text.size(); end += 3) {
      const char* p = text.data() + from;
      const char* stop = text.data() + end;
      const char* expected = std::find(p, stop, '\t');
      EXPECT_EQ(common::FindByteNear(p, stop, '\t'), expected) << from << " " << end;
      EXPECT_EQ(common::FindByteNear(p, stop, '\x89'), std::find(p, stop, '\x89'));
    }
  }
}

TEST(FindNear, AnswersAsStringViewFind) {
  // 'x' does not occur, 'c' occurs only at 0, and the starts run past the end, where find gives
  // npos.
  const std::string_view text = "chr1\t18\t.\tT\tG,C\t.\t.\tDP=12;AF=0.5\tGT\t0|1";
  for (char c : {'\t', ',', '|', 'x', 'c'})
    for (size_t from = 0; from <= text.size() + 2; ++from)
      EXPECT_EQ(common::FindNear(text, c, from), text.find(c, from)) << c << " " << from;
}
