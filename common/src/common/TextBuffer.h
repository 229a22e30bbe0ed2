// A growable byte buffer for text assembled in memory.
#pragma once
#include <cstddef>
#include <memory>
#include <string_view>

namespace common {

// Text built up in memory (blocks of input lines, pieces of an output table).
// It grows without filling its new room first: a std::string writes zeros
// over it, which costs as much as the bytes that then fill it.
struct TextBuffer {
  std::unique_ptr<char[]> Data;
  size_t Size = 0;
  size_t Capacity = 0;

  std::string_view View() const { return {Data.get(), Size}; }
  void Clear() { Size = 0; }
  // Room for at least `n` more bytes at Data + Size; Commit the end of what
  // was written there.
  char* Reserve(size_t n);
  void Commit(const char* end) { Size = static_cast<size_t>(end - Data.get()); }
  void Write(std::string_view text);
};

}  // namespace common
