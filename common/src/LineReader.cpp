#include "LineReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr size_t kInitialBuffer = size_t{1} << 20;
}

LineReader::~LineReader() { Close(); }

bool LineReader::Open(const std::string& path) {
  Close();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  capacity_ = kInitialBuffer;
  owned_.reset(new char[capacity_]);
  data_ = owned_.get();
  return true;
}

void LineReader::OpenBuffer(std::string_view data) {
  Close();
  memory_ = true;
  eof_ = true;
  data_ = data.data();
  end_ = data.size();
}

void LineReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  memory_ = false;
  eof_ = false;
  readFailed_ = false;
  lineNumber_ = 0;
  owned_.reset();
  data_ = nullptr;
  capacity_ = begin_ = end_ = 0;
}

// Moves the unread rest to the front, grows the buffer when a single line
// fills it, and reads more. Returns false when nothing more can be read.
bool LineReader::Fill() {
  if (eof_) return false;
  char* buffer = owned_.get();
  if (begin_ > 0) {
    std::memmove(buffer, buffer + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_) {
    size_t grown = capacity_ * 2;
    std::unique_ptr<char[]> bigger(new char[grown]);
    std::memcpy(bigger.get(), buffer, end_);
    owned_ = std::move(bigger);
    buffer = owned_.get();
    data_ = buffer;
    capacity_ = grown;
  }
  for (;;) {
    ssize_t got = ::read(fd_, buffer + end_, capacity_ - end_);
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) readFailed_ = true;
    eof_ = true;
    return false;
  }
}

bool LineReader::NextLine(std::string_view& line) {
  if (!IsOpen()) return false;
  size_t scanned = begin_;
  for (;;) {
    const void* hit =
        scanned < end_ ? std::memchr(data_ + scanned, '\n', end_ - scanned) : nullptr;
    if (hit) {
      size_t lineEnd = static_cast<size_t>(static_cast<const char*>(hit) - data_);
      size_t length = lineEnd - begin_;
      if (length > 0 && data_[lineEnd - 1] == '\r') --length;
      line = std::string_view(data_ + begin_, length);
      begin_ = lineEnd + 1;
      ++lineNumber_;
      return true;
    }
    size_t already = end_ - begin_;
    if (!Fill()) break;
    scanned = begin_ + already;
  }
  if (begin_ == end_) return false;
  // A last line without a line end.
  size_t length = end_ - begin_;
  if (data_[end_ - 1] == '\r') --length;
  line = std::string_view(data_ + begin_, length);
  begin_ = end_;
  ++lineNumber_;
  return true;
}
