// The sums of the bases that show their expected letter.
#include "NarrowCodes.h"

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
// which is before a sanitizer's runtime is ready.
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] bool SumExpectedAvx2(const uint8_t* __restrict codes,
                                             const uint8_t* __restrict expected, size_t n,
                                             uint32_t firstReadPosition, uint32_t* __restrict count,
                                             uint32_t* __restrict quality,
                                             uint32_t* __restrict readPosition,
                                             uint8_t* __restrict others) {
  return SumExpectedLoop(codes, expected, n, firstReadPosition, count, quality, readPosition,
                         others);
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
