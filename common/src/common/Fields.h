// Splitting text into its non-empty fields.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// The non-empty runs of characters other than `c`, in order, as views into
// `s`: runs of separators count as one, so empty fields are dropped. They are
// written into a caller-owned list so the hot paths reuse its storage. At
// most `maxFields` fields are taken; returns the number taken.
size_t SplitFieldViews(std::string_view s, char c, std::vector<std::string_view>& fields,
                       size_t maxFields = static_cast<size_t>(-1));

// The first `c` in [p, end), or `end`. For short spans (a SAM line's FLAG,
// POS, CIGAR...), where memchr's call costs more than the scan: eight bytes
// at a time where words are little-endian, a byte at a time otherwise.
inline const char* FindByteNear(const char* p, const char* end, char c) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
    for (; end - p >= 8; p += 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const uint64_t x = word ^ pattern;
      // The lowest byte of x that is zero sets the lowest flagged bit.
      const uint64_t zero = (x - kOnes) & ~x & (kOnes << 7);
      if (zero) return p + (std::countr_zero(zero) >> 3);
    }
  }
  while (p < end && *p != c) ++p;
  return p;
}

// std::string_view::find(c, from) through FindByteNear, for short fields.
inline size_t FindNear(std::string_view s, char c, size_t from = 0) {
  if (from >= s.size()) return std::string_view::npos;
  const char* hit = FindByteNear(s.data() + from, s.data() + s.size(), c);
  return hit == s.data() + s.size() ? std::string_view::npos : static_cast<size_t>(hit - s.data());
}

}  // namespace common
