// Buffered writing of output files, plain or through BGZF.
#include "common/OutputFile.h"

#include <fcntl.h>
#include <htslib/bgzf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/ProgramStart.h"

namespace common {

namespace {
constexpr size_t kBufferSize = size_t{1} << 20;

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t done = ::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// Opens `path` for writing, created or emptied. ext4 writes a file that was
// emptied by truncation back to disk when the descriptor that emptied it is
// closed, in the writer's time: 150 ms at the close of a 691 MB table. The
// file is therefore emptied through one descriptor and written through a
// second one, opened after the first and kept past its close, and the
// rewrite costs what writing a new file costs. Any file that is not a
// regular one, such as a FIFO, is opened once, as truncation leaves it be.
int OpenEmptied(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat before;
  const bool known = ::fstat(fd, &before) == 0;
  if (known && !S_ISREG(before.st_mode)) return fd;
  if (!known || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  const int again = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  struct stat after;
  // The same file, not one that has taken its name meanwhile.
  if (again < 0 || ::fstat(again, &after) != 0 || after.st_dev != before.st_dev ||
      after.st_ino != before.st_ino) {
    if (again >= 0) ::close(again);
    return fd;
  }
  ::close(fd);
  return again;
}
}  // namespace

// A file still open here was given up, not finished: its close can fail
// unseen, since nothing reports it as written.
OutputFile::~OutputFile() { (void)Close(); }

bool OutputFile::IsCompressedPath(std::string_view path) {
  return path.size() > 3 && path.substr(path.size() - 3) == ".gz";
}

bool OutputFile::Open(const std::string& path, int threads) {
  (void)Close();  // a file given up for this one, as in the destructor
  failed_ = false;
  const int fd = OpenEmptied(path);
  if (fd < 0) return false;
  if (!Start(fd, IsCompressedPath(path), threads)) return false;
  path_ = path;
  OutputStarted(path_);
  return true;
}

bool OutputFile::OpenDescriptor(int fd, bool compressed, int threads) {
  (void)Close();  // a file given up for this one, as in the destructor
  failed_ = false;
  return Start(fd, compressed, threads);
}

bool OutputFile::Start(int fd, bool compressed, int threads) {
  if (compressed) {
    // Level 1: several times faster than the default, and a table of counts
    // still shrinks about sixfold.
    compressed_ = bgzf_dopen(fd, "w1");
    if (!compressed_) {
      ::close(fd);
      return false;
    }
    if (threads > 1) bgzf_mt(compressed_, threads, 256);
  } else {
    fd_ = fd;
  }
  capacity_ = kBufferSize;
  buffer_.reset(new char[capacity_]);
  used_ = 0;
  written_ = 0;
  return true;
}

bool OutputFile::WriteOut(const char* data, size_t size) {
  written_ += size;
  if (compressed_) return bgzf_write(compressed_, data, size) == static_cast<ssize_t>(size);
  return WriteAll(fd_, data, size);
}

void OutputFile::Flush() {
  if (used_ > 0 && IsOpen() && !failed_) {
    if (!WriteOut(buffer_.get(), used_)) failed_ = true;
  }
  used_ = 0;
}

void OutputFile::Spill(std::string_view text) {
  Flush();
  if (text.size() <= capacity_ && text.size() < kDirectWrite) {
    std::memcpy(buffer_.get(), text.data(), text.size());
    used_ = text.size();
  } else if (IsOpen() && !failed_ && !WriteOut(text.data(), text.size())) {
    failed_ = true;
  }
}

bool OutputFile::Close() {
  if (!IsOpen()) return !failed_;
  Flush();
  if (compressed_) {
    if (bgzf_close(compressed_) != 0) failed_ = true;
    compressed_ = nullptr;
  } else if (::close(fd_) != 0) {
    failed_ = true;
  }
  fd_ = -1;
  buffer_.reset();
  capacity_ = used_ = 0;
  OutputFinished(path_);
  path_.clear();
  return !failed_;
}

}  // namespace common
