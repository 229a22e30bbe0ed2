/*
 * Gathers output in a 1 MiB buffer and writes it to a file descriptor on a flush, where the first
 * failed write stops later ones and is reported by Close.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {
constexpr size_t kBufferSize = size_t{1} << 20;

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t done = ::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    // A write may take only part of the data, so the rest goes round again.
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}
}  // namespace

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Open(const std::string& path) {
  Close();
  failed_ = false;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  fd_ = fd;
  capacity_ = kBufferSize;
  buffer_.reset(new char[capacity_]);
  used_ = 0;
  return true;
}

void OutputFile::Flush() {
  if (used_ > 0 && fd_ >= 0 && !failed_) {
    if (!WriteAll(fd_, buffer_.get(), used_)) failed_ = true;
  }
  used_ = 0;
}

// Flushing first keeps the output in order; text larger than the whole buffer is then written
// directly.
void OutputFile::Spill(std::string_view text) {
  Flush();
  if (text.size() <= capacity_) {
    std::memcpy(buffer_.get(), text.data(), text.size());
    used_ = text.size();
  } else if (fd_ >= 0 && !failed_ && !WriteAll(fd_, text.data(), text.size())) {
    failed_ = true;
  }
}

bool OutputFile::Close() {
  // A repeated Close, as from the destructor, gives the same result again.
  if (fd_ < 0) return !failed_;
  Flush();
  if (::close(fd_) != 0) failed_ = true;
  fd_ = -1;
  buffer_.reset();
  capacity_ = used_ = 0;
  return !failed_;
}
