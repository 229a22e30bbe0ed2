// The sums of the bases that show their expected letter.
#include "NarrowCodes.h"

namespace tolvane {

// The loop of SumExpected gains from vectors wider than the 16 bytes every
// x86-64 has (deep bacterial sample: a tenth of the counting): the compiler
// builds it for AVX2 as well, which runs on the processors that have it.
// Not under the sanitizers, whose start the choice would come before.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NO_WIDER_VECTORS
#endif
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(NO_WIDER_VECTORS)
#define WIDER_VECTORS_WHERE_THERE_ARE __attribute__((target_clones("avx2", "default")))
#else
#define WIDER_VECTORS_WHERE_THERE_ARE
#endif

WIDER_VECTORS_WHERE_THERE_ARE
bool SumExpected(const uint8_t* __restrict codes, const uint8_t* __restrict expected, size_t n,
                 uint32_t firstReadPosition, uint32_t* __restrict count,
                 uint32_t* __restrict quality, uint32_t* __restrict readPosition,
                 uint8_t* __restrict others) {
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

}  // namespace tolvane
