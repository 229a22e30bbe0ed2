// AVX2 steps of 32 bases, shared by the loops that sum the bases that show
// their expected letter and the one that codes SAM text as narrow codes.
#pragma once
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace tolvane {

// Per low 4 bits of a base, the byte a counted base has: SAM letters (A, C,
// G, T, N) or a record's codes (1, 2, 4, 8, 15). A base is counted when it
// equals its shuffle through this: 0x80 where there is none, which no byte
// reads back, since the shuffle gives 0 for a byte with the high bit set.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i CountedBases(bool letters) {
  return letters ? _mm256_setr_epi8(-128, 'A', -128, 'C', 'T', -128, -128, 'G', -128, -128, -128,
                                    -128, -128, -128, 'N', -128, -128, 'A', -128, 'C', 'T', -128,
                                    -128, 'G', -128, -128, -128, -128, -128, -128, 'N', -128)
                 : _mm256_setr_epi8(-128, 1, 2, -128, 4, -128, -128, -128, 8, -128, -128, -128,
                                    -128, -128, -128, 15, -128, 1, 2, -128, 4, -128, -128, -128, 8,
                                    -128, -128, -128, -128, -128, -128, 15);
}

// The same base's slot: A 0, C 1, G 2, T 3, N (and any other) 4.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i BaseSlots(bool letters) {
  return letters ? _mm256_setr_epi8(4, 0, 4, 1, 3, 4, 4, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 4, 1, 3,
                                    4, 4, 2, 4, 4, 4, 4, 4, 4, 4, 4)
                 : _mm256_setr_epi8(4, 0, 1, 4, 2, 4, 4, 4, 3, 4, 4, 4, 4, 4, 4, 4, 4, 0, 1, 4, 2,
                                    4, 4, 4, 3, 4, 4, 4, 4, 4, 4, 4);
}

// Adds eight 32-bit values to eight sums.
[[gnu::target("avx2"), gnu::always_inline]] inline void AddToSums(uint32_t* at, __m256i values) {
  const __m256i sums = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_add_epi32(sums, values));
}

// Adds one step's bases to their sums where `shown` (a byte each, 0 or
// 0xff): a count of 1, the quality in `qualities` (a byte each, 0 where not
// shown) and the read position, which counts from `firstReadPosition`.
[[gnu::target("avx2"), gnu::always_inline]] inline void AddShownStep(
    __m256i shown, __m256i qualities, uint32_t firstReadPosition, uint32_t* __restrict count,
    uint32_t* __restrict quality, uint32_t* __restrict readPosition) {
  const __m256i counts = _mm256_and_si256(shown, _mm256_set1_epi8(1));
  const __m256i first = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(firstReadPosition)),
                                         _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m128i countHalves[2] = {_mm256_castsi256_si128(counts),
                                  _mm256_extracti128_si256(counts, 1)};
  const __m128i qualityHalves[2] = {_mm256_castsi256_si128(qualities),
                                    _mm256_extracti128_si256(qualities, 1)};
  const __m128i shownHalves[2] = {_mm256_castsi256_si128(shown),
                                  _mm256_extracti128_si256(shown, 1)};
  for (int h = 0; h < 2; ++h) {
    for (int e = 0; e < 2; ++e) {
      const int at = 16 * h + 8 * e;
      const __m128i countBytes = e ? _mm_srli_si128(countHalves[h], 8) : countHalves[h];
      const __m128i qualityBytes = e ? _mm_srli_si128(qualityHalves[h], 8) : qualityHalves[h];
      const __m128i shownBytes = e ? _mm_srli_si128(shownHalves[h], 8) : shownHalves[h];
      AddToSums(count + at, _mm256_cvtepu8_epi32(countBytes));
      AddToSums(quality + at, _mm256_cvtepu8_epi32(qualityBytes));
      const __m256i position = _mm256_add_epi32(first, _mm256_set1_epi32(at));
      AddToSums(readPosition + at, _mm256_and_si256(position, _mm256_cvtepi8_epi32(shownBytes)));
    }
  }
}

// A run of n >= 32 bases is taken in steps of 32, k = 0, 32, ...: the
// lanes that step k adds (0xff a byte). A run's last bases are one more
// step, the 32 that end the run (k moves there), of which only the bases
// not yet summed add to the sums; what a step writes for a base does not
// depend on that, so writing it twice is harmless.
//
// That last step loads sums the step before it has just stored, in part,
// which the loop of the gathered runs cannot afford (SumExpectedAvx2 takes
// its last bases one at a time instead): whether the processor let the
// loads of every step run ahead of earlier stores then came to depend on
// where the linker placed that loop (deep bacterial SAM at eight threads:
// 0.33 s with the loop 32-byte aligned, 0.27 s 16 bytes off it; one at a
// time, 0.27 s at each of four placements). The runs counted as they come
// lose by it instead (deep coordinate-sorted SAM, one thread: 1.17 s with
// this step, 1.31 s one at a time).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i StepLanes(size_t& k, size_t n) {
  // 0 for the first 32 bytes, 0xff for the next 32.
  alignas(32) static constexpr uint8_t kUnsummed[64] = {
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
      0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
      0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  if (k + 32 <= n) return _mm256_set1_epi8(-1);
  const __m256i lanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kUnsummed + (n - k)));
  k = n - 32;
  return lanes;
}

}  // namespace tolvane
#endif
