// Tests of the float formatter against the stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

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

// Where the decimal exponent changes: each power of ten and of two, and the
// floats on either side of it.
TEST(FormatAverage, MatchesTheStreamAtEveryPowerOfTenAndTwo) {
  std::vector<float> edges;
  for (float power = 1.f; power <= 1e10f; power *= 10.f) edges.push_back(power);
  for (int e = 0; e <= 32; ++e) edges.push_back(std::ldexp(1.f, e));
  for (float edge : edges)
    for (float value : {std::nextafter(edge, 0.f), edge, std::nextafter(edge, 1e30f)})
      EXPECT_EQ(Formatted(value), Streamed(value)) << value;
}

// Counts are written as integers, the short ones from a table.
TEST(FormatCount, WritesEveryNumberAsItsDigits) {
  for (uint64_t n : {uint64_t{0}, uint64_t{9}, uint64_t{10}, uint64_t{999}, uint64_t{1000},
                     uint64_t{4294967295}, UINT64_MAX}) {
    char text[32];
    EXPECT_EQ(std::string(text, tolvane::FormatCount(n, text)), std::to_string(n));
  }
  for (uint64_t n = 0; n < 20000; ++n) {
    char text[32];
    ASSERT_EQ(std::string(text, tolvane::FormatCount(n, text)), std::to_string(n));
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
