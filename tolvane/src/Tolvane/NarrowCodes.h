// A base as one byte: whether it is counted, its slot and its quality.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "PositionTally.h"
#include "RunCount.h"

namespace tolvane {

// A narrow code is the quality times four plus the slot of A, C, G or T,
// or one code for N and one for a base that is not counted (below the
// quality threshold, or a letter not counted). A counted base whose quality
// is past kNarrowMaxQuality has no narrow code.
constexpr int kNarrowMaxQuality = 62;
constexpr uint8_t kNarrowN = 252;
constexpr uint8_t kNarrowSkipped = 255;

// 0xff for true, 0 for false: a byte of masks, which choose without a
// branch, so that the compiler can take many bases at once.
constexpr uint8_t ByteMask(bool b) { return b ? 0xff : 0; }

// The letters A, C, G and T as a byte of masks.
constexpr uint8_t AcgtMask(uint8_t c) {
  return ByteMask(c == 'A') | ByteMask(c == 'C') | ByteMask(c == 'G') | ByteMask(c == 'T');
}

// The slot of A, C, G or T from the bits 1 and 2 of its letter (A 0, C 1,
// G 2, T 3); meaningless for any other byte.
constexpr uint8_t LetterSlot(uint8_t c) {
  return static_cast<uint8_t>(((c >> 1) & 3) ^ ((c >> 2) & 1));
}

// Writes the narrow codes of read indexes [from, end) of `bases` to `out`;
// false when a counted base's quality does not fit one.
template <typename Bases>
bool PutNarrowCodes(const Bases& bases, int64_t from, int64_t end, int threshold, uint8_t* out) {
  bool fits = true;
  for (int64_t i = from; i < end; ++i) {
    const int q = bases.Quality(static_cast<size_t>(i));
    const int slot = bases.Slot(static_cast<size_t>(i));
    uint8_t code = kNarrowSkipped;
    if (q > threshold && slot >= 0) {
      fits = fits && (slot == kSlotN || (q >= 0 && q <= kNarrowMaxQuality));
      code = slot == kSlotN ? kNarrowN : static_cast<uint8_t>((q << 2) | slot);
    }
    *out++ = code;
  }
  return fits;
}

// The same for SAM text: the `n` bases of `seq` and quality characters of
// `qual` (see the loop in NarrowCodes.cpp).
bool PutTextNarrowCodes(const uint8_t* __restrict seq, const uint8_t* __restrict qual, size_t n,
                        int threshold, uint8_t* __restrict out);
// The portable loop it chooses where no faster form is built for the
// processor; tests compare the two.
bool PutTextNarrowCodesPortable(const uint8_t* __restrict seq, const uint8_t* __restrict qual,
                                size_t n, int threshold, uint8_t* __restrict out);
inline bool PutNarrowCodes(const TextSlots& bases, int64_t from, int64_t end, int threshold,
                           uint8_t* out) {
  return PutTextNarrowCodes(reinterpret_cast<const uint8_t*>(bases.Seq.data()) + from,
                            reinterpret_cast<const uint8_t*>(bases.Qual.data()) + from,
                            static_cast<size_t>(end - from), threshold, out);
}

// Narrow codes read back.
struct NarrowForm {
  static constexpr uint8_t kSkipped = kNarrowSkipped;
  static uint8_t At(const uint8_t* codes, int64_t k) { return codes[k]; }
  static int Quality(uint8_t code) { return code == kNarrowSkipped ? -1000 : code >> 2; }
  static int Slot(uint8_t code) { return code >= kNarrowN ? kSlotN : code & 3; }
  // True for a counted base of A, C, G or T whose slot is `expected`.
  static bool Shows(uint8_t code, uint8_t expected) {
    return (code < kNarrowN) & ((code & 3) == expected);
  }
};

// The codes of one run read as its bases, by read index. A base coded as
// not counted fails every quality test.
template <typename Form>
struct CodedBases {
  const uint8_t* Codes;
  int64_t FirstIndex;
  auto At(size_t i) const { return Form::At(Codes, static_cast<int64_t>(i) - FirstIndex); }
  int Quality(size_t i) const { return Form::Quality(At(i)); }
  int Slot(size_t i) const { return Form::Slot(At(i)); }
};

// Adds the bases of `n` narrow codes that show their expected slot (see
// ExpectedSlots) to sums that start at the run's first position: count,
// quality and read position, which counts from `firstReadPosition`. Marks
// each other base that is counted in `others` (1, else 0). True when there
// is one. No branch a base, so that the compiler adds many bases at once.
bool SumExpected(const uint8_t* __restrict codes, const uint8_t* __restrict expected, size_t n,
                 uint32_t firstReadPosition, uint32_t* __restrict count,
                 uint32_t* __restrict quality, uint32_t* __restrict readPosition,
                 uint8_t* __restrict others);
// Its portable loop, as PutTextNarrowCodesPortable.
bool SumExpectedPortable(const uint8_t* __restrict codes, const uint8_t* __restrict expected,
                         size_t n, uint32_t firstReadPosition, uint32_t* __restrict count,
                         uint32_t* __restrict quality, uint32_t* __restrict readPosition,
                         uint8_t* __restrict others);

// Room that ForEachMarked needs past the last mark.
constexpr size_t kMarkPadding = 64;

// Calls `visit(k)` for each k < n with others[k] set, in order. `others`
// has room for kMarkPadding past n. Few are set: the marks are read 64 at a
// time as the bits of one word (with SSE2, every x86-64 has it), or eight
// at a time as bytes.
template <typename Visit>
void ForEachMarked(uint8_t* others, size_t n, Visit&& visit) {
  std::memset(others + n, 0, kMarkPadding);
#if defined(__SSE2__)
  for (size_t k = 0; k < n; k += 64) {
    uint64_t marks = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(others + k + 16 * part));
      // Each mark is 0 or 1: moved to its byte's high bit, which movemask takes.
      const auto bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(bytes, 7)));
      marks |= uint64_t{bits} << (16 * part);
    }
    for (; marks != 0; marks &= marks - 1) visit(k + static_cast<size_t>(std::countr_zero(marks)));
  }
#else
  for (size_t k = 0; k < n; k += 8) {
    uint64_t marks;
    std::memcpy(&marks, others + k, sizeof marks);
    // Each mark is 0 or 1: the set bits are the marked bytes.
    for (; marks != 0; marks &= marks - 1) {
      if constexpr (std::endian::native == std::endian::little) {
        visit(k + static_cast<size_t>(std::countr_zero(marks) >> 3));
      } else {
        visit(k + 7 - static_cast<size_t>(std::countr_zero(marks) >> 3));
      }
    }
  }
#endif
}

}  // namespace tolvane
