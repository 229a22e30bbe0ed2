// Tests of the float formatter against the stream.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

#include "Tolvane/AverageFormat.h"

namespace {
std::string Streamed(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

std::string Formatted(float value) {
  char text[32];
  return std::string(text, tolvane::FormatAverage(value, text));
}
}  // namespace

TEST(FormatAverage, WorkedExamples) {
  EXPECT_EQ(Formatted(150.f / 4.f), "37.5");
  EXPECT_EQ(Formatted(110.f / 3.f), "36.6667");
  EXPECT_EQ(Formatted(80.f / 2.f), "40");
  EXPECT_EQ(Formatted(151.f / 2.f), "75.5");
  EXPECT_EQ(Formatted(123.f / 7.f), "17.5714");
  EXPECT_EQ(Formatted(2e6f), "2e+06");
  EXPECT_EQ(Formatted(999999.5f), "1e+06");
  EXPECT_EQ(Formatted(0.5f), "0.5");
}

// The formatter must agree with the stream byte for byte over the averages
// the table can hold: every ratio of small totals and counts, and random
// floats across the whole range it formats itself.
TEST(FormatAverage, MatchesTheStreamOverMillionsOfValues) {
  for (int count = 1; count <= 400; ++count)
    for (int total = count; total <= 41 * count; total += 1 + count / 64) {
      float value = static_cast<float>(total) / static_cast<float>(count);
      ASSERT_EQ(Formatted(value), Streamed(value)) << total << "/" << count;
    }
  std::mt19937 random(12345);
  std::uniform_int_distribution<uint32_t> bits(0x3f800000u, 0x4f800000u);  // [1, 2^32]
  for (int n = 0; n < 2000000; ++n) {
    uint32_t b = bits(random);
    float value;
    std::memcpy(&value, &b, sizeof value);
    ASSERT_EQ(Formatted(value), Streamed(value)) << value;
  }
  std::uniform_int_distribution<int64_t> wide(1, int64_t{1} << 40);
  for (int n = 0; n < 200000; ++n) {
    float value = static_cast<float>(wide(random)) / static_cast<float>(wide(random) % 5000 + 1);
    ASSERT_EQ(Formatted(value), Streamed(value)) << value;
  }
}

// The table's averages of totals over counts: a single read's total is the
// quotient FormatAverage formats, up to where the integer shortcut ends and
// past it.
TEST(FormatAverage, AveragesOfTotalsOverCounts) {
  auto of = [](int64_t total, int64_t count) {
    char text[32];
    return std::string(text, tolvane::FormatAverageOf(total, count, text));
  };
  EXPECT_EQ(of(0, 0), "0");
  EXPECT_EQ(of(150, 4), "37.5");
  for (int64_t total = 0; total <= 1200000; ++total)
    ASSERT_EQ(of(total, 1), Formatted(static_cast<float>(total))) << total;
  for (int64_t total : {int64_t{16777217}, int64_t{1} << 40})
    EXPECT_EQ(of(total, 1), Formatted(static_cast<float>(total))) << total;
}
