// Buffered reading of exact byte counts from a descriptor.
#pragma once
#include <cstddef>
#include <memory>

namespace common {

// Reads a file or pipe of the program's own binary records: each Read asks
// for an exact number of bytes. The descriptor is the caller's.
struct BinaryReader {
  explicit BinaryReader(int fd);
  // Fills [into, into + size); false at the end of the input (or a read
  // error) before that, with Partial() telling whether some bytes came.
  [[nodiscard]] bool Read(void* into, size_t size);
  [[nodiscard]] bool Partial() const { return partial_; }

 private:
  int fd_;
  std::unique_ptr<char[]> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool partial_ = false;
};

}  // namespace common
