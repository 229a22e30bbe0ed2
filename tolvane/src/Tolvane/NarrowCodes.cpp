// Narrow codes of SAM text, and the sums of the bases that show their
// expected letter.
#include "NarrowCodes.h"

#include "BaseStepsAvx2.h"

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

// The loop of PutTextNarrowCodes, without a branch or a table a base, so
// that the compiler can code many bases at once; a quality character is
// compared as the signed byte it is read as.
[[gnu::always_inline]] inline bool PutTextNarrowLoop(const uint8_t* __restrict seq,
                                                     const uint8_t* __restrict qualities, size_t n,
                                                     int threshold, uint8_t* __restrict out) {
  const auto* qual = reinterpret_cast<const int8_t*>(qualities);
  const int8_t countedAbove = static_cast<int8_t>(threshold + 33);  // threshold is 0 to 40
  const int8_t narrowUpTo = static_cast<int8_t>(kNarrowMaxQuality + 33);
  uint8_t wide = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = seq[i];
    const int8_t q = qual[i];
    const uint8_t slot = LetterSlot(c);
    const uint8_t acgt = AcgtMask(c);
    const uint8_t counted = ByteMask(q > countedAbove);
    const uint8_t coded = static_cast<uint8_t>((static_cast<uint8_t>(q - 33) << 2) | slot);
    const uint8_t other = c == 'N' ? kNarrowN : kNarrowSkipped;
    const uint8_t code = (acgt & coded) | (~acgt & other);
    out[i] = static_cast<uint8_t>((counted & code) | (~counted & kNarrowSkipped));
    wide |= counted & acgt & ByteMask(q > narrowUpTo);
  }
  return wide == 0;
}

}  // namespace

bool PutTextNarrowCodesPortable(const uint8_t* __restrict seq, const uint8_t* __restrict qual,
                                size_t n, int threshold, uint8_t* __restrict out) {
  return PutTextNarrowLoop(seq, qual, n, threshold, out);
}

bool SumExpectedPortable(const uint8_t* __restrict codes, const uint8_t* __restrict expected,
                         size_t n, uint32_t firstReadPosition, uint32_t* __restrict count,
                         uint32_t* __restrict quality, uint32_t* __restrict readPosition,
                         uint8_t* __restrict others) {
  return SumExpectedLoop(codes, expected, n, firstReadPosition, count, quality, readPosition,
                         others);
}

namespace {

using PutTextNarrowFunction = bool (*)(const uint8_t*, const uint8_t*, size_t, int, uint8_t*);
using SumExpectedFunction = bool (*)(const uint8_t*, const uint8_t*, size_t, uint32_t, uint32_t*,
                                     uint32_t*, uint32_t*, uint8_t*);

// The loop gains from vectors wider than the 16 bytes every x86-64 has
// (deep bacterial sample: a tenth of the counting), so it is built for
// AVX2 as well, and chosen on the processors that have it. The choice is
// made when the program first counts, not when it is loaded (an ifunc),
// which is before a sanitizer's runtime is ready. The AVX2 form is written
// out (BaseStepsAvx2.h), 32 codes a step: the compiler's own widened every
// lane to 64 bits for the read position. Shorter runs, and the last codes
// of a longer one, take the loop above.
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
  size_t k = 0;
  for (; k + 32 <= n; k += 32) {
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
    const __m256i qualities = _mm256_and_si256(_mm256_srli_epi16(code, 2), qualityBits);
    AddShownStep(shows, _mm256_and_si256(shows, qualities),
                 firstReadPosition + static_cast<uint32_t>(k), count + k, quality + k,
                 readPosition + k);
  }
  // The last n % 32 bases one at a time, not as a step of the 32 that end
  // the run (see StepLanes).
  const bool otherInTail =
      k < n &&
      SumExpectedLoop(codes + k, expected + k, n - k, firstReadPosition + static_cast<uint32_t>(k),
                      count + k, quality + k, readPosition + k, others + k);
  return otherInTail || !_mm256_testz_si256(any, any);
}

// SAM text coded 32 bases a step (BaseStepsAvx2.h); shorter runs take
// the loop above.
[[gnu::target("avx2")]] bool PutTextNarrowAvx2(const uint8_t* __restrict seq,
                                               const uint8_t* __restrict qual, size_t n,
                                               int threshold, uint8_t* __restrict out) {
  if (n < 32) return PutTextNarrowLoop(seq, qual, n, threshold, out);
  const __m256i letterOf = CountedBases(true);
  const __m256i slotOf = BaseSlots(true);
  const __m256i countedAbove = _mm256_set1_epi8(static_cast<char>(threshold + 33));
  const __m256i narrowAbove = _mm256_set1_epi8(static_cast<char>(kNarrowMaxQuality + 33));
  const __m256i all = _mm256_set1_epi8(-1);
  __m256i wide = _mm256_setzero_si256();
  for (size_t k = 0; k < n; k += 32) {
    if (k + 32 > n) k = n - 32;
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seq + k));
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(qual + k));
    const __m256i isN = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('N'));
    const __m256i acgt =
        _mm256_andnot_si256(isN, _mm256_cmpeq_epi8(_mm256_shuffle_epi8(letterOf, c), c));
    // Signed comparisons, as the loop above makes them.
    const __m256i counted = _mm256_cmpgt_epi8(q, countedAbove);
    // (q - 33) << 2 in each byte, then the slot.
    const __m256i shifted = _mm256_and_si256(
        _mm256_slli_epi16(_mm256_sub_epi8(q, _mm256_set1_epi8(33)), 2), _mm256_set1_epi8(-4));
    const __m256i coded = _mm256_or_si256(shifted, _mm256_shuffle_epi8(slotOf, c));
    // kNarrowN for N, kNarrowSkipped for any other letter not counted.
    const __m256i other = _mm256_andnot_si256(_mm256_and_si256(isN, _mm256_set1_epi8(3)), all);
    const __m256i code = _mm256_blendv_epi8(other, coded, acgt);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                        _mm256_or_si256(code, _mm256_andnot_si256(counted, all)));
    wide = _mm256_or_si256(
        wide, _mm256_and_si256(_mm256_and_si256(counted, acgt), _mm256_cmpgt_epi8(q, narrowAbove)));
  }
  return _mm256_testz_si256(wide, wide);
}

PutTextNarrowFunction ChoosePutTextNarrow() {
  return __builtin_cpu_supports("avx2") ? PutTextNarrowAvx2 : PutTextNarrowCodesPortable;
}

SumExpectedFunction ChooseSumExpected() {
  return __builtin_cpu_supports("avx2") ? SumExpectedAvx2 : SumExpectedPortable;
}
#else
SumExpectedFunction ChooseSumExpected() { return SumExpectedPortable; }
PutTextNarrowFunction ChoosePutTextNarrow() { return PutTextNarrowCodesPortable; }
#endif
}  // namespace

bool SumExpected(const uint8_t* __restrict codes, const uint8_t* __restrict expected, size_t n,
                 uint32_t firstReadPosition, uint32_t* __restrict count,
                 uint32_t* __restrict quality, uint32_t* __restrict readPosition,
                 uint8_t* __restrict others) {
  static const SumExpectedFunction chosen = ChooseSumExpected();
  return chosen(codes, expected, n, firstReadPosition, count, quality, readPosition, others);
}

bool PutTextNarrowCodes(const uint8_t* __restrict seq, const uint8_t* __restrict qual, size_t n,
                        int threshold, uint8_t* __restrict out) {
  static const PutTextNarrowFunction chosen = ChoosePutTextNarrow();
  return chosen(seq, qual, n, threshold, out);
}

}  // namespace tolvane
