// The one decimal conversion of every number read from text.
#pragma once
#include <cstdint>
#include <string_view>

namespace common {

// The one rule for every number read from text: leading white space skipped,
// an optional sign, then decimal digits up to the first other character.
// No digits give 0. Values beyond the signed 32-bit range saturate at its
// limits instead of wrapping, so a huge field can never turn negative.
int32_t DecimalToInt(std::string_view text);

// DecimalToInt, with the common case inline: one to nine digits and nothing
// else, as a SAM line's FLAG, POS, MAPQ and CIGAR lengths are.
inline int32_t FieldToInt(std::string_view text) {
  if (text.empty() || text.size() > 9) return DecimalToInt(text);
  int32_t value = 0;
  for (char c : text) {
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit > 9) return DecimalToInt(text);
    value = value * 10 + static_cast<int32_t>(digit);
  }
  return value;
}

}  // namespace common
