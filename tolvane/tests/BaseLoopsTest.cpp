// The loops that code and sum a run's bases many at a time: the form chosen
// for this processor (AVX2 where it has it) gives exactly what the portable
// loop gives, for every run length around the 32-base steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Tolvane/DenseSums.h"
#include "Tolvane/NarrowCodes.h"

using namespace tolvane;

namespace {
// Run lengths around every step boundary up to four steps, and a few long.
std::vector<size_t> RunLengths() {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 130; ++n) lengths.push_back(n);
  for (size_t n : {255, 256, 257, 1000, 4095}) lengths.push_back(n);
  return lengths;
}

// Bytes that are mostly what the loops look for, and now and then anything.
std::vector<uint8_t> Bytes(std::mt19937& rng, size_t n, const std::vector<uint8_t>& usual) {
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes)
    b = rng() % 16 == 0 ? static_cast<uint8_t>(rng()) : usual[rng() % usual.size()];
  return bytes;
}

std::vector<uint8_t> Qualities(std::mt19937& rng, size_t n, uint8_t offset) {
  std::vector<uint8_t> qualities(n);
  for (uint8_t& q : qualities) {
    const int phred =
        rng() % 20 == 0 ? static_cast<int>(rng() % 256) - 33 : static_cast<int>(rng() % 70);
    q = static_cast<uint8_t>(phred + 33 - offset);
  }
  return qualities;
}

// Sums of a run that start nonzero, so that a loop that writes where it
// should add is caught.
struct Sums {
  explicit Sums(size_t n) : Count(n, 7), Quality(n, 11), ReadPosition(n, 13), Marks(n + 8, 9) {}
  std::vector<uint32_t> Count, Quality, ReadPosition;
  std::vector<uint8_t> Marks;
  bool operator==(const Sums&) const = default;
};
}  // namespace

TEST(BaseLoops, ShownBasesAsThePortableLoopSumsThem) {
  std::mt19937 rng(41);
  const std::vector<uint8_t> letters{'A', 'C', 'G', 'T', 'N', 'a', 'X'};
  const std::vector<uint8_t> codes{1, 2, 4, 8, 15, 0, 3};
  for (int round = 0; round < 4; ++round) {
    for (size_t n : RunLengths()) {
      const bool text = round % 2 == 0;
      const uint8_t offset = text ? 0 : 33;
      const std::vector<uint8_t> bases = text ? Bytes(rng, n, letters) : Bytes(rng, n, codes);
      const std::vector<uint8_t> qualities = Qualities(rng, n, offset);
      std::vector<uint8_t> expected(n);
      for (uint8_t& e : expected) e = rng() % 8 == 0 ? ExpectedSlots::kNone : rng() % 4;
      const RunBases run{bases.data(), qualities.data(), offset, text};
      const int threshold = static_cast<int>(rng() % 41);
      Sums chosen(n), portable(n);
      const bool chosenAny =
          SumShownBases(run, expected.data(), n, threshold, 100, chosen.Count.data(),
                        chosen.Quality.data(), chosen.ReadPosition.data(), chosen.Marks.data());
      const bool portableAny = SumShownBasesPortable(
          run, expected.data(), n, threshold, 100, portable.Count.data(), portable.Quality.data(),
          portable.ReadPosition.data(), portable.Marks.data());
      ASSERT_EQ(chosenAny, portableAny) << n;
      ASSERT_TRUE(chosen == portable) << "length " << n << ", text " << text;
    }
  }
}

TEST(BaseLoops, NarrowCodesAsThePortableLoopsTakeThem) {
  std::mt19937 rng(43);
  const std::vector<uint8_t> letters{'A', 'C', 'G', 'T', 'N', 'a', 'X'};
  for (int round = 0; round < 3; ++round) {
    for (size_t n : RunLengths()) {
      const std::vector<uint8_t> seq = Bytes(rng, n, letters);
      const std::vector<uint8_t> qual = Qualities(rng, n, 0);
      const int threshold = static_cast<int>(rng() % 41);
      std::vector<uint8_t> chosen(n + 1, 5), portable(n + 1, 5);
      ASSERT_EQ(PutTextNarrowCodes(seq.data(), qual.data(), n, threshold, chosen.data()),
                PutTextNarrowCodesPortable(seq.data(), qual.data(), n, threshold, portable.data()))
          << n;
      ASSERT_EQ(chosen, portable) << n;

      // The codes summed: those just made, and any byte now and then.
      std::vector<uint8_t> codes = chosen;
      codes.pop_back();
      for (uint8_t& c : codes)
        if (rng() % 16 == 0) c = static_cast<uint8_t>(rng());
      std::vector<uint8_t> expected(n);
      for (uint8_t& e : expected) e = rng() % 8 == 0 ? ExpectedSlots::kNone : rng() % 4;
      Sums sumsChosen(n), sumsPortable(n);
      const bool chosenAny = SumExpected(codes.data(), expected.data(), n, 7,
                                         sumsChosen.Count.data(), sumsChosen.Quality.data(),
                                         sumsChosen.ReadPosition.data(), sumsChosen.Marks.data());
      const bool portableAny = SumExpectedPortable(
          codes.data(), expected.data(), n, 7, sumsPortable.Count.data(),
          sumsPortable.Quality.data(), sumsPortable.ReadPosition.data(), sumsPortable.Marks.data());
      ASSERT_EQ(chosenAny, portableAny) << n;
      ASSERT_TRUE(sumsChosen == sumsPortable) << n;
    }
  }
}

// The marks of other bases are visited in order, each once, and nothing past
// the run's end is, whatever its room holds.
TEST(BaseLoops, EveryMarkVisitedOnceInOrder) {
  std::mt19937 rng(11);
  for (size_t n : RunLengths()) {
    for (int density : {0, 3, 50, 100}) {
      std::vector<uint8_t> marks(n + kMarkPadding, 1);
      std::vector<size_t> expected;
      for (size_t k = 0; k < n; ++k) {
        marks[k] = static_cast<int>(rng() % 100) < density ? 1 : 0;
        if (marks[k]) expected.push_back(k);
      }
      std::vector<size_t> visited;
      ForEachMarked(marks.data(), n, [&](size_t k) { visited.push_back(k); });
      ASSERT_EQ(visited, expected) << n << " bases, " << density << "% marked";
    }
  }
}
