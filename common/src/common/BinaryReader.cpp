// Reading exact byte counts through one buffer.
#include "common/BinaryReader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace common {

namespace {
// Joins reads of any length into the exact sizes asked for: Read copies out of the buffer's unread
// part, from begin_ to end_, and refills it only when empty. The descriptor may therefore stand
// beyond the bytes handed out.
constexpr size_t kBuffer = size_t{1} << 20;
}  // namespace

BinaryReader::BinaryReader(int fd) : fd_(fd), buffer_(new char[kBuffer]) {}

bool BinaryReader::Read(void* into, size_t size) {
  char* out = static_cast<char*>(into);
  size_t got = 0;
  while (got < size) {
    if (begin_ == end_) {
      const ssize_t n = ::read(fd_, buffer_.get(), kBuffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Stays set once a request was cut off midway; an end exactly between two requests leaves
        // it unchanged.
        partial_ = partial_ || got > 0;
        return false;
      }
      begin_ = 0;
      end_ = static_cast<size_t>(n);
    }
    const size_t part = std::min(size - got, end_ - begin_);
    std::memcpy(out + got, buffer_.get() + begin_, part);
    begin_ += part;
    got += part;
  }
  return true;
}

}  // namespace common
