// The exact float formatter of the count table.
#include "AverageFormat.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

namespace {
// Eight averages at a time, for the rows of one position. Each lane takes
// the steps FormatAverage takes for its common case: the quotient in
// [1, 999999.5), its six digits rounded half to even from its exact value,
// and the text with its point and without trailing zeros.
#if defined(__x86_64__) && defined(__GNUC__)
// The text of four values of six digits (in [10^5, 10^6), their lanes'
// `pairs`: the 16-bit quarters of a 64-bit lane are its digits by two, and
// 0), whose decimal exponent is `exponent` (0 to 5, in 64-bit lanes), into
// `text`, and its length into `length`.
[[gnu::target("avx2"), gnu::always_inline]] inline void PutFourTexts(__m256i pairs,
                                                                     __m256i exponent,
                                                                     __m256i& text,
                                                                     __m256i& length) {
  // The digits as bytes, then the two zeros past them as '0' too.
  const __m256i tens = _mm256_srli_epi16(_mm256_mullo_epi16(pairs, _mm256_set1_epi16(103)), 10);
  const __m256i ones = _mm256_sub_epi16(pairs, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10)));
  const __m256i word =
      _mm256_or_si256(_mm256_or_si256(tens, _mm256_slli_epi16(ones, 8)), _mm256_set1_epi8('0'));

  // Significant digits: the bytes up to the last that is not '0'.
  __m256i shown =
      _mm256_andnot_si256(_mm256_cmpeq_epi8(word, _mm256_set1_epi8('0')), _mm256_set1_epi8(1));
  shown = _mm256_or_si256(shown, _mm256_srli_epi64(shown, 8));
  shown = _mm256_or_si256(shown, _mm256_srli_epi64(shown, 16));
  shown = _mm256_or_si256(shown, _mm256_srli_epi64(shown, 32));
  const __m256i significant = _mm256_sad_epu8(shown, _mm256_setzero_si256());

  // The whole digits, the point and the rest; the point counts only when a
  // fraction follows.
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i whole = _mm256_add_epi64(exponent, one);
  const __m256i wholeBits = _mm256_slli_epi64(whole, 3);
  const __m256i head =
      _mm256_and_si256(word, _mm256_sub_epi64(_mm256_sllv_epi64(one, wholeBits), one));
  const __m256i point = _mm256_sllv_epi64(_mm256_set1_epi64x('.'), wholeBits);
  const __m256i tail = _mm256_sllv_epi64(_mm256_srlv_epi64(word, wholeBits),
                                         _mm256_add_epi64(wholeBits, _mm256_set1_epi64x(8)));
  text = _mm256_or_si256(_mm256_or_si256(head, point), tail);
  length = _mm256_blendv_epi8(whole, _mm256_add_epi64(significant, one),
                              _mm256_cmpgt_epi64(significant, whole));
}

// Four values times their scales, in double precision, rounded half to even
// (the products are exact: a 24-bit significand times 5^5 at most).
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i RoundedProducts(__m128 values,
                                                                           __m128 scales) {
  const __m256d product = _mm256_mul_pd(_mm256_cvtps_pd(values), _mm256_cvtps_pd(scales));
  return _mm256_cvtpd_epi32(
      _mm256_round_pd(product, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}

// Stores values 0, 1, 4 and 5 (the 64-bit lanes of `first`) and 2, 3, 6
// and 7 (of `second`) in order.
[[gnu::target("avx2"), gnu::always_inline]] inline void StoreInOrder(__m256i first, __m256i second,
                                                                     uint64_t* to) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                      _mm256_permute2x128_si256(first, second, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 4),
                      _mm256_permute2x128_si256(first, second, 0x31));
}

[[gnu::target("avx2"), gnu::always_inline]] inline void FormatEightAvx2(__m256 value,
                                                                        EightAverages& out) {
  const __m256 inRange = _mm256_and_ps(_mm256_cmp_ps(value, _mm256_set1_ps(1.0f), _CMP_GE_OQ),
                                       _mm256_cmp_ps(value, _mm256_set1_ps(999999.5f), _CMP_LT_OQ));
  out.Outside = ~static_cast<unsigned>(_mm256_movemask_ps(inRange)) & 0xffu;
  // floor(log10(value)) as FormatAverage finds it, from the binary exponent
  // (0 to 19 in range; lanes outside it give text that is never read, and
  // every table below takes the low 3 bits of its lane only).
  const __m256i binaryExponent =
      _mm256_sub_epi32(_mm256_srli_epi32(_mm256_castps_si256(value), 23), _mm256_set1_epi32(127));
  __m256i exponent =
      _mm256_srai_epi32(_mm256_mullo_epi32(binaryExponent, _mm256_set1_epi32(77)), 8);
  const __m256 nextPower =
      _mm256_permutevar8x32_ps(_mm256_setr_ps(1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f),
                               _mm256_add_epi32(exponent, _mm256_set1_epi32(1)));
  exponent =
      _mm256_sub_epi32(exponent, _mm256_castps_si256(_mm256_cmp_ps(value, nextPower, _CMP_GE_OQ)));

  // digits = round(value * 10^(5 - exponent)), six significant digits.
  const __m256 scale = _mm256_permutevar8x32_ps(
      _mm256_setr_ps(1e5f, 1e4f, 1e3f, 1e2f, 1e1f, 1e0f, 0.f, 0.f), exponent);
  __m256i digits = _mm256_setr_m128i(
      RoundedProducts(_mm256_castps256_ps128(value), _mm256_castps256_ps128(scale)),
      RoundedProducts(_mm256_extractf128_ps(value, 1), _mm256_extractf128_ps(scale, 1)));
  const __m256i carried = _mm256_cmpeq_epi32(digits, _mm256_set1_epi32(1000000));
  digits = _mm256_blendv_epi8(digits, _mm256_set1_epi32(100000), carried);
  exponent = _mm256_sub_epi32(exponent, carried);

  // Split by 10^4 (through 64-bit products, even lanes and odd), then the
  // rest by 100: each value's three pairs of digits.
  const __m256i magic = _mm256_set1_epi64x(879609303);  // 2^43 / 10^4, rounded up
  const __m256i high = _mm256_or_si256(
      _mm256_srli_epi64(_mm256_mul_epu32(digits, magic), 43),
      _mm256_slli_epi64(
          _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(digits, 32), magic), 43), 32));
  const __m256i rest = _mm256_sub_epi32(digits, _mm256_mullo_epi32(high, _mm256_set1_epi32(10000)));
  const __m256i hundreds =
      _mm256_srli_epi32(_mm256_mullo_epi32(rest, _mm256_set1_epi32(10486)), 20);
  const __m256i units =
      _mm256_sub_epi32(rest, _mm256_mullo_epi32(hundreds, _mm256_set1_epi32(100)));
  const __m256i firstPairs = _mm256_or_si256(high, _mm256_slli_epi32(hundreds, 16));

  // Values 0, 1, 4 and 5 in one vector's 64-bit lanes, 2, 3, 6 and 7 in
  // the other's.
  __m256i texts[2], lengths[2];
  PutFourTexts(_mm256_unpacklo_epi32(firstPairs, units),
               _mm256_unpacklo_epi32(exponent, _mm256_setzero_si256()), texts[0], lengths[0]);
  PutFourTexts(_mm256_unpackhi_epi32(firstPairs, units),
               _mm256_unpackhi_epi32(exponent, _mm256_setzero_si256()), texts[1], lengths[1]);
  StoreInOrder(texts[0], texts[1], out.Words);
  StoreInOrder(lengths[0], lengths[1], out.Lengths);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LoadLetters(const uint32_t* first,
                                                                       const uint32_t* second) {
  return _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(second)));
}

[[gnu::target("avx2")]] void FormatLetterAveragesAvx2(const LetterCounters& forward,
                                                      const LetterCounters* reverse,
                                                      EightAverages& out) {
  __m256i totals = LoadLetters(forward.Quality, forward.ReadPosition);
  __m256i counts = LoadLetters(forward.Count, forward.Count);
  __m256i widest = _mm256_or_si256(totals, counts);
  if (reverse) {
    const __m256i reverseTotals = LoadLetters(reverse->Quality, reverse->ReadPosition);
    const __m256i reverseCounts = LoadLetters(reverse->Count, reverse->Count);
    widest = _mm256_or_si256(widest, _mm256_or_si256(reverseTotals, reverseCounts));
    totals = _mm256_add_epi32(totals, reverseTotals);
    counts = _mm256_add_epi32(counts, reverseCounts);
  }
  // Sums of two counters below 2^30 convert as the signed integers they are.
  if (!_mm256_testz_si256(widest, _mm256_set1_epi32(static_cast<int>(0xc0000000u)))) {
    out.Outside = 0xffu;
    return;
  }
  FormatEightAvx2(_mm256_div_ps(_mm256_cvtepi32_ps(totals), _mm256_cvtepi32_ps(counts)), out);
}

bool EightAtOnce() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}
#endif
}  // namespace

void FormatLetterAverages(const LetterCounters& forward, const LetterCounters* reverse,
                          EightAverages& out) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (EightAtOnce()) return FormatLetterAveragesAvx2(forward, reverse, out);
#endif
  (void)forward, (void)reverse;
  out.Outside = 0xffu;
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
