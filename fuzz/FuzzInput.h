// Helpers that cut a fuzzer input into its parts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// The fuzzer's bytes as text, and a way to cut them into parts at a byte
// that never occurs in the formats (0x01), so one input can carry several
// files.
inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline std::string_view NextPart(std::string_view& rest) {
  size_t cut = rest.find('\x01');
  std::string_view part = rest.substr(0, cut);
  rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  return part;
}
