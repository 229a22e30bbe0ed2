// Tests of the float formatter against the stream.
#include <gtest/gtest.h>

#include <algorithm>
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

namespace {
// The text of average `i` of `eight`, or "outside".
std::string EightText(const tolvane::EightAverages& eight, int i) {
  if (eight.Outside >> i & 1) return "outside";
  char text[8];
  std::memcpy(text, &eight.Words[i], sizeof text);
  return std::string(text, eight.Lengths[i]);
}
}  // namespace

// Eight at once must give FormatAverage's text for every float it takes,
// and leave every other one to it. Each float of [1, 999999.5) is its
// significand over a power of two, a quotient the store can hold: one
// letter's count is that power, its two sums two significands.
TEST(FormatLetterAverages, MatchesFormatAverageForEveryFloatItTakes) {
  uint32_t count[4], quality[4], readPosition[4];
  const tolvane::LetterCounters counters{count, quality, readPosition};
  tolvane::EightAverages eight;
  for (int b = 0; b < 4; ++b) count[b] = quality[b] = readPosition[b] = 1;
  tolvane::FormatLetterAverages(counters, nullptr, eight);
  if (eight.Outside == 0xffu) GTEST_SKIP() << "no eight-at-once formatting on this processor";

  // 0, 0.999999, 999999.5 and 1e6; 2^30 - 1, 0, 0.5 and 0.
  const uint32_t outsideCounts[4] = {1, 1000000, 2, 1};
  const uint32_t outsideQualities[4] = {0, 999999, 1999999, 1000000};
  const uint32_t outsidePositions[4] = {(1u << 30) - 1, 0, 1, 0};
  std::memcpy(count, outsideCounts, sizeof count);
  std::memcpy(quality, outsideQualities, sizeof quality);
  std::memcpy(readPosition, outsidePositions, sizeof readPosition);
  tolvane::FormatLetterAverages(counters, nullptr, eight);
  EXPECT_EQ(eight.Outside, 0xffu);

  for (int exponent = 0; exponent <= 19; ++exponent) {
    const uint32_t power = 1u << (23 - exponent);
    // Significands whose quotients stay below 999999.5 (all of them below 2^19).
    const uint32_t end = std::min<uint64_t>(1u << 24, uint64_t{1999999} * power / 2);
    for (uint32_t first = 1u << 23; first < end; first += 8) {
      uint32_t significands[8];
      for (uint32_t i = 0; i < 8; ++i) significands[i] = std::min(first + i, end - 1);
      for (int b = 0; b < 4; ++b) {
        count[b] = power;
        quality[b] = significands[b];
        readPosition[b] = significands[4 + b];
      }
      tolvane::FormatLetterAverages(counters, nullptr, eight);
      ASSERT_EQ(eight.Outside, 0u) << significands[0] << "/" << power;
      for (int i = 0; i < 8; ++i) {
        // Compared as bytes, and as text only when they differ: 168M values.
        const float value = static_cast<float>(significands[i]) / static_cast<float>(power);
        char text[32];
        const size_t length = static_cast<size_t>(tolvane::FormatAverage(value, text) - text);
        if (length != eight.Lengths[i] || std::memcmp(text, &eight.Words[i], length) != 0) {
          ASSERT_EQ(EightText(eight, i), Formatted(value)) << value;
        }
      }
    }
  }
}

// The table's quotients: a position's sums over its counts as the writer
// divides them, letter by letter, on one strand and summed over two, up to
// counters just below 2^30, and none at once past that.
TEST(FormatLetterAverages, QuotientsOfSumsOverCounts) {
  uint32_t forward[3][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}, reverse[3][4];
  const tolvane::LetterCounters forwardCounters{forward[0], forward[1], forward[2]};
  const tolvane::LetterCounters reverseCounters{reverse[0], reverse[1], reverse[2]};
  tolvane::EightAverages eight;
  tolvane::FormatLetterAverages(forwardCounters, nullptr, eight);
  if (eight.Outside == 0xffu) GTEST_SKIP() << "no eight-at-once formatting on this processor";

  std::mt19937 random(77);
  std::uniform_int_distribution<uint32_t> counts(0, 400), wide(0, (1u << 30) - 1);
  for (int n = 0; n < 300000; ++n) {
    const bool large = n % 3 == 0, strands = n % 2 == 0;
    for (auto* counters : {forward, reverse})
      for (int b = 0; b < 4; ++b) {
        const uint32_t count = large ? wide(random) % 100000 : counts(random);
        counters[0][b] = count;
        for (int sum = 1; sum < 3; ++sum)
          counters[sum][b] = large ? wide(random) : count * (1 + random() % 41) + random() % 7;
      }
    tolvane::FormatLetterAverages(forwardCounters, strands ? &reverseCounters : nullptr, eight);
    for (int i = 0; i < 8; ++i) {
      const int b = i % 4, sum = 1 + i / 4;
      const uint64_t count = forward[0][b] + (strands ? reverse[0][b] : 0);
      const uint64_t total = forward[sum][b] + (strands ? reverse[sum][b] : 0);
      if (count == 0) continue;
      const float value = static_cast<float>(total) / static_cast<float>(count);
      const std::string text = EightText(eight, i);
      if (text == "outside") {
        ASSERT_FALSE(value >= 1.f && value < 999999.5f) << total << "/" << count;
        continue;
      }
      ASSERT_EQ(text, Formatted(value)) << total << "/" << count;
    }
  }
  forward[1][2] = 1u << 30;
  tolvane::FormatLetterAverages(forwardCounters, nullptr, eight);
  EXPECT_EQ(eight.Outside, 0xffu);
  forward[1][2] = 5;
  reverse[0][3] = 1u << 30;
  tolvane::FormatLetterAverages(forwardCounters, &reverseCounters, eight);
  EXPECT_EQ(eight.Outside, 0xffu);
}
