// Writing the table's numbers: counts, and averages as a default output
// stream writes a float.
#pragma once
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace tolvane {

// The text of every number below 1000: its digits, then their number.
struct SmallNumber {
  char Digits[3];
  uint8_t Length;
};
constexpr std::array<SmallNumber, 1000> MakeSmallNumbers() {
  std::array<SmallNumber, 1000> numbers{};
  for (int n = 0; n < 1000; ++n) {
    SmallNumber& number = numbers[n];
    number.Length = static_cast<uint8_t>(n >= 100 ? 3 : n >= 10 ? 2 : 1);
    for (int i = number.Length - 1, rest = n; i >= 0; --i, rest /= 10)
      number.Digits[i] = static_cast<char>('0' + rest % 10);
  }
  return numbers;
}
inline constexpr std::array<SmallNumber, 1000> kSmallNumbers = MakeSmallNumbers();

// Writes `value` in decimal and returns the end of the text; the four bytes
// from `out` on may be written whatever the length. Most of the table's
// counts are below 1000, and their lengths (1 to 3) come in no order a
// branch could follow: they are copied whole from a table instead.
inline char* FormatCount(uint64_t value, char* out) {
  if (value >= 1000) return std::to_chars(out, out + 24, value).ptr;
  const SmallNumber& number = kSmallNumbers[value];
  std::memcpy(out, number.Digits, sizeof number);
  return out + number.Length;
}

// Writes `value` exactly as a default-formatted output stream writes a float
// (general notation, six significant digits, no trailing zeros) and returns
// the end of the text. At most 16 characters are written.
char* FormatAverage(float value, char* out);

// Writes the average of `total` over `count` reads as the table does: the
// float quotient through FormatAverage, or "0" without reads. A single
// read's total is written by FormatSingleAverage.
char* FormatAverageOf(int64_t total, int64_t count, char* out);

// The texts of eight averages, as FormatAverage writes them: average i is
// the first Lengths[i] bytes of Words[i] (in memory order), unless bit i of
// Outside is set. Those, outside [1, 999999.5) (where FormatAverage's text
// takes more than eight bytes or another form), are left to FormatAverage.
struct EightAverages {
  uint64_t Words[8];
  uint64_t Lengths[8];
  unsigned Outside;
};

// Four letters' counters at one position: four consecutive counts, quality
// sums and read-position sums.
struct LetterCounters {
  const uint32_t* Count;
  const uint32_t* Quality;
  const uint32_t* ReadPosition;
};

// Formats each letter's average quality (0 to 3) and read position (4 to
// 7), the float quotients of its sums over its count, summed over the
// other strand's counters too when `reverse` is given. At once where the
// processor allows it and every counter is below 2^30; elsewhere every bit
// of Outside is set. A quotient of a count of 0 is never read. The counters
// are read straight from the store: values written just before, one at a
// time, would hold the loads of eight back.
void FormatLetterAverages(const LetterCounters& forward, const LetterCounters* reverse,
                          EightAverages& out);

// Writes the average of one read whose total is `total`, as FormatAverage
// writes it. Below a million that is the integer it is, written as such: a
// third of the table's rows with counts have one read.
inline char* FormatSingleAverage(uint64_t total, char* out) {
  if (total < 1000000) return FormatCount(total, out);
  return FormatAverage(static_cast<float>(total), out);
}

}  // namespace tolvane
