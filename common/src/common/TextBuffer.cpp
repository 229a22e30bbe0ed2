// Growing the in-memory text buffer.
#include "common/TextBuffer.h"

#include <cstring>

namespace common {

// Appends bytes to a buffer whose capacity starts at 64 KB and doubles, carrying over the Size
// bytes in use.
char* TextBuffer::Reserve(size_t n) {
  if (n > Capacity - Size) {
    size_t grown = Capacity ? Capacity : size_t{1} << 16;
    while (n > grown - Size) grown *= 2;
    std::unique_ptr<char[]> bigger(new char[grown]);
    if (Size) std::memcpy(bigger.get(), Data.get(), Size);
    // The old storage is freed here, so pointers into Data taken before the call no longer hold.
    Data = std::move(bigger);
    Capacity = grown;
  }
  return Data.get() + Size;
}

void TextBuffer::Write(std::string_view text) {
  if (text.empty()) return;
  std::memcpy(Reserve(text.size()), text.data(), text.size());
  Size += text.size();
}

}  // namespace common
