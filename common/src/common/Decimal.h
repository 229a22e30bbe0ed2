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

}  // namespace common
