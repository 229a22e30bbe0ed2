// The exact float formatter of the count table.
#include "AverageFormat.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace tolvane {

namespace {
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
constexpr uint64_t kPow10[] = {1,      10,      100,      1000,      10000,
                               100000, 1000000, 10000000, 100000000, 1000000000};
constexpr float kPow10Float[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
}  // namespace

// Averages are at least 1 (every counted quality and read position is), so
// the common range [1, 2^32) is formatted here with integer arithmetic on the
// exact binary value, rounding half to even as printf does; anything else
// goes through the library's general formatting. Measured with
// build/bin/micro_benchmarks on a million values: 14 times snprintf "%g"
// (about 7 before the bits were read directly, the power-of-two divisor
// became a shift, digits came in pairs and rounding lost its branch); the
// table of a 5 Mb genome has 40M averages.
char* FormatAverage(float value, char* out) {
  if (!(value >= 1.0f && value < 4294967296.0f)) {
    return std::to_chars(out, out + 16, static_cast<double>(value), std::chars_format::general, 6)
        .ptr;
  }
  // A normal float in [1, 2^32): its 24-bit significand and binary exponent
  // straight from its bits, value = mantissa * 2^shift.
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const uint64_t mantissa = (bits & 0x7fffffu) | 0x800000u;
  const int shift = static_cast<int>((bits >> 23) & 0xffu) - 150;

  // floor(log10(value)): for a value in [2^e, 2^(e+1)) it is floor(e log10 2),
  // which e * 77 / 256 gives for every e below 32, or one more when the
  // value reaches the next power of ten (each a float exactly).
  const int binaryExponent = shift + 23;
  int exponent = (binaryExponent * 77) >> 8;
  exponent += value >= kPow10Float[exponent + 1];

  // digits = round(value * 10^(5 - exponent)), six significant digits.
  uint64_t digits;
  uint64_t remainder;
  uint64_t denominator;
  if (exponent <= 5 && shift < 0) {
    // The common case, an average below a million with a fraction: the
    // divisor is a power of two, so the quotient is a shift.
    const uint64_t numerator = mantissa * kPow10[5 - exponent];
    digits = numerator >> -shift;
    remainder = numerator & ((uint64_t{1} << -shift) - 1);
    denominator = uint64_t{1} << -shift;
  } else {
    uint64_t numerator = shift >= 0 ? mantissa << shift : mantissa;
    denominator = shift >= 0 ? 1 : uint64_t{1} << -shift;
    if (exponent <= 5) {
      numerator *= kPow10[5 - exponent];
    } else {
      denominator *= kPow10[exponent - 5];
    }
    digits = numerator / denominator;
    remainder = numerator % denominator;
  }
  // Without a branch: which way a value rounds is as good as random.
  const uint64_t twice = 2 * remainder;
  digits += static_cast<uint64_t>(twice > denominator) |
            (static_cast<uint64_t>(twice == denominator) & digits & 1);
  if (digits == 1000000) {
    digits = 100000;
    ++exponent;
  }

  // The six digits, two at a time, and two zeros.
  char text[8];
  int significant = 6;
  if constexpr (std::endian::native == std::endian::little) {
    const auto pair = [](uint64_t n) {
      uint16_t characters;
      std::memcpy(&characters, kDigitPairs + 2 * n, 2);
      return uint64_t{characters};
    };
    // Without a branch a digit: the eight characters as one word, built in
    // a register (written as pairs and read back as a word, they cost a
    // stall a value), whose highest byte that is not '0' is the last
    // significant digit (the first digit is not 0).
    const uint64_t word = pair(digits / 10000) | pair(digits / 100 % 100) << 16 |
                          pair(digits % 100) << 32 | uint64_t{0x3030} << 48;
    std::memcpy(text, &word, sizeof word);
    const uint64_t notZero = word ^ 0x3030303030303030u;
    significant = (63 - std::countl_zero(notZero)) / 8 + 1;
    if (exponent < 6) {
      // The whole digits, the point and the rest in one word of eight
      // characters, of which the text is the first ones.
      const int wholeDigits = exponent + 1;
      const int bits = 8 * wholeDigits;
      const uint64_t point = uint64_t{'.'} << bits;
      const uint64_t head = word & ((uint64_t{1} << bits) - 1);
      const uint64_t tail = (word >> bits) << (bits + 8);
      const uint64_t written = head | point | tail;
      std::memcpy(out, &written, sizeof written);
      // Without a branch too: whether there is a fraction is as random.
      const int fraction = significant - wholeDigits;
      return out + wholeDigits + (fraction > 0) * (fraction + 1);
    }
  } else {
    std::memcpy(text, kDigitPairs + 2 * (digits / 10000), 2);
    std::memcpy(text + 2, kDigitPairs + 2 * (digits / 100 % 100), 2);
    std::memcpy(text + 4, kDigitPairs + 2 * (digits % 100), 2);
    text[6] = text[7] = '0';
    while (significant > 1 && text[significant - 1] == '0') --significant;
  }

  char* p = out;
  if (exponent >= 6) {
    *p++ = text[0];
    if (significant > 1) {
      *p++ = '.';
      for (int i = 1; i < significant; ++i) *p++ = text[i];
    }
    *p++ = 'e';
    *p++ = '+';
    *p++ = static_cast<char>('0' + exponent / 10);
    *p++ = static_cast<char>('0' + exponent % 10);
    return p;
  }
  const int whole = exponent + 1;
  for (int i = 0; i < whole; ++i) *p++ = text[i];
  if (significant > whole) {
    *p++ = '.';
    for (int i = whole; i < significant; ++i) *p++ = text[i];
  }
  return p;
}

char* FormatAverageOf(int64_t total, int64_t count, char* out) {
  if (count <= 0) {
    *out = '0';
    return out + 1;
  }
  if (count == 1 && total >= 0) return FormatSingleAverage(static_cast<uint64_t>(total), out);
  return FormatAverage(static_cast<float>(total) / static_cast<float>(count), out);
}

}  // namespace tolvane
