// The sums of the bases that show their expected letter.
#include "NarrowCodes.h"

#include "ShownSumsAvx2.h"

namespace tolvane {

namespace {
// The loop of SumExpected, built for each instruction set it runs on.
[[gnu::always_inline]] inline bool SumExpectedLoop(
    const uint8_t* __restrict codes, const uint8_t* __restrict expected, size_t n,
    uint32_t firstReadPosition, uint32_t* __restrict count, uint32_t* __restrict quality,
    uint32_t* __restrict readPosition, uint8_t* __restrict others) {
  uint8_t any = 0;
  for (size_t k = 0; k < n; ++k) {
    const uint8_t code = codes[k];
    const uint8_t shows = NarrowForm::Shows(code, expected[k]);
    const uint32_t mask = 0u - shows;
    count[k] += shows;
    quality[k] += static_cast<uint32_t>(code >> 2) & mask;
    readPosition[k] += (firstReadPosition + static_cast<uint32_t>(k)) & mask;
    const uint8_t other = (code != kNarrowSkipped) & !shows;
    others[k] = other;
    any |= other;
  }
  return any != 0;
}

using SumExpectedFunction = bool (*)(const uint8_t*, const uint8_t*, size_t, uint32_t, uint32_t*,
                                     uint32_t*, uint32_t*, uint8_t*);

bool SumExpectedPlain(const uint8_t* __restrict codes, const uint8_t* __restrict expected, size_t n,
                      uint32_t firstReadPosition, uint32_t* __restrict count,
                      uint32_t* __restrict quality, uint32_t* __restrict readPosition,
                      uint8_t* __restrict others) {
  return SumExpectedLoop(codes, expected, n, firstReadPosition, count, quality, readPosition,
                         others);
}

// The loop gains from vectors wider than the 16 bytes every x86-64 has
// (deep bacterial sample: a tenth of the counting), so it is built for
// AVX2 as well, and chosen on the processors that have it. The choice is
// made when the program first counts, not when it is loaded (an ifunc),
// which is before a sanitizer's runtime is ready. The AVX2 form is written
// out (ShownSumsAvx2.h), 32 codes a step: the compiler's own widened every
// lane to 64 bits for the read position and left a run's last codes to a
// scalar tail. Shorter runs take the loop above.
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] bool SumExpectedAvx2(const uint8_t* __restrict codes,
                                             const uint8_t* __restrict expected, size_t n,
                                             uint32_t firstReadPosition, uint32_t* __restrict count,
                                             uint32_t* __restrict quality,
                                             uint32_t* __restrict readPosition,
                                             uint8_t* __restrict others) {
  if (n < 32)
    return SumExpectedLoop(codes, expected, n, firstReadPosition, count, quality, readPosition,
                           others);
  const __m256i highestCoded = _mm256_set1_epi8(static_cast<char>(kNarrowN - 1));
  const __m256i skipped = _mm256_set1_epi8(static_cast<char>(kNarrowSkipped));
  const __m256i slotBits = _mm256_set1_epi8(3);
  const __m256i qualityBits = _mm256_set1_epi8(0x3f);
  __m256i any = _mm256_setzero_si256();
  for (size_t k = 0; k < n; k += 32) {
    const __m256i adds = StepLanes(k, n);
    const __m256i code = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + k));
    // A code of A, C, G or T (below kNarrowN) whose slot is expected.
    const __m256i coded = _mm256_cmpeq_epi8(_mm256_min_epu8(code, highestCoded), code);
    const __m256i expects =
        _mm256_cmpeq_epi8(_mm256_and_si256(code, slotBits),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(expected + k)));
    const __m256i shows = _mm256_and_si256(coded, expects);
    const __m256i other = _mm256_andnot_si256(
        _mm256_or_si256(shows, _mm256_cmpeq_epi8(code, skipped)), _mm256_set1_epi8(1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(others + k), other);
    any = _mm256_or_si256(any, other);
    const __m256i added = _mm256_and_si256(shows, adds);
    const __m256i qualities = _mm256_and_si256(_mm256_srli_epi16(code, 2), qualityBits);
    AddShownStep(added, _mm256_and_si256(added, qualities),
                 firstReadPosition + static_cast<uint32_t>(k), count + k, quality + k,
                 readPosition + k);
  }
  return !_mm256_testz_si256(any, any);
}

SumExpectedFunction ChooseSumExpected() {
  return __builtin_cpu_supports("avx2") ? SumExpectedAvx2 : SumExpectedPlain;
}
#else
SumExpectedFunction ChooseSumExpected() { return SumExpectedPlain; }
#endif
}  // namespace

bool SumExpected(const uint8_t* __restrict codes, const uint8_t* __restrict expected, size_t n,
                 uint32_t firstReadPosition, uint32_t* __restrict count,
                 uint32_t* __restrict quality, uint32_t* __restrict readPosition,
                 uint8_t* __restrict others) {
  static const SumExpectedFunction chosen = ChooseSumExpected();
  return chosen(codes, expected, n, firstReadPosition, count, quality, readPosition, others);
}

}  // namespace tolvane
