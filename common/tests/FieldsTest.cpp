// Tests of field splitting.
#include <gtest/gtest.h>

#include "common/Fields.h"

using Fields = std::vector<std::string>;

namespace {
Fields Split(std::string_view text, char sep) {
  std::vector<std::string_view> views;
  common::SplitFieldViews(text, sep, views);
  return Fields(views.begin(), views.end());
}
}  // namespace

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
  EXPECT_EQ(common::SplitFieldViews("a\t\tb\tc\td", '\t', fields, 3), 3u);
  EXPECT_EQ(fields, (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_EQ(common::SplitFieldViews("\t\t", '\t', fields), 0u);
  EXPECT_TRUE(fields.empty());
}
