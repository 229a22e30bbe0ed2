// Compile-time lookup tables over byte values.
#pragma once
#include <array>

namespace common {

// A lookup table over the 256 byte values, built at compile time from a rule:
// the one form of every per-character table of the programs.
template <typename Value, typename Rule>
constexpr std::array<Value, 256> MakeByteTable(Rule rule) {
  std::array<Value, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<size_t>(c)] = rule(static_cast<unsigned char>(c));
  return table;
}

}  // namespace common
