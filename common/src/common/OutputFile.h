// Buffered output files, plain or BGZF-compressed, that remember failed writes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/Console.h"

struct BGZF;

namespace common {

// A buffered output file that remembers whether any write failed, so that a
// full disk or a missing directory is reported instead of losing data
// silently. Output is flushed only when the buffer fills and at Close. A
// path ending in ".gz" is written BGZF-compressed, so that tabix, zcat and
// htslib read it.
struct OutputFile {
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Creates the file or empties an existing one; false when it cannot. A
  // compressed file is compressed on `threads` threads (the same bytes).
  [[nodiscard]] bool Open(const std::string& path, int threads = 1);
  // The same on the open descriptor `fd` (taken over), compressed or not: a
  // file of the program's own, such as one already unlinked.
  [[nodiscard]] bool OpenDescriptor(int fd, bool compressed, int threads = 1);
  [[nodiscard]] bool IsOpen() const { return fd_ >= 0 || compressed_; }
  // True for a path that is written compressed.
  [[nodiscard]] static bool IsCompressedPath(std::string_view path);

  void Write(std::string_view text) {
    if (text.size() > capacity_ - used_ || text.size() >= kDirectWrite) {
      Spill(text);
      return;
    }
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }
  void Put(char c) {
    if (used_ == capacity_) {
      Flush();
      if (capacity_ == 0) return;
    }
    buffer_[used_++] = c;
  }
  // Room for at least `n` bytes at the returned pointer; Commit the end of
  // what was written there. `n` must not exceed kMaxReserve.
  char* Reserve(size_t n) {
    if (n > capacity_ - used_) Flush();
    return buffer_.get() + used_;
  }
  void Commit(const char* end) { used_ = static_cast<size_t>(end - buffer_.get()); }

  // Bytes written so far (before compression).
  uint64_t Offset() const { return written_ + used_; }

  // Writes out what is buffered and closes; true when every write succeeded.
  [[nodiscard]] bool Close();
  [[nodiscard]] bool Failed() const { return failed_; }

  static constexpr size_t kMaxReserve = 4096;
  // A text this long is written out from where it lies, after what is
  // buffered, instead of being copied into the buffer first: a program that
  // formats its lines in blocks on several threads (Quellin's 626 MB for
  // the phage 4x) would have the writing thread copy every byte once more.
  static constexpr size_t kDirectWrite = size_t{64} << 10;

 private:
  [[nodiscard]] bool Start(int fd, bool compressed, int threads);
  void Flush();
  void Spill(std::string_view text);

  [[nodiscard]] bool WriteOut(const char* data, size_t size);

  std::string path_;  // while open: removed if the run runs out of memory
  int fd_ = -1;
  BGZF* compressed_ = nullptr;
  bool failed_ = false;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t used_ = 0;
  uint64_t written_ = 0;  // bytes handed on before the buffered ones
};

// Creates `path`, lets `write` fill it and closes it; a file that cannot be
// created or written is reported ("cannot write") instead of lost, and
// gives 1.
template <typename Write>
[[nodiscard]] int WriteOutputFile(const std::string& path, int threads, Write&& write) {
  OutputFile out;
  if (out.Open(path, threads)) {
    write(out);
    if (out.Close()) return 0;
  }
  PrintCannotWrite(path);
  return 1;
}

}  // namespace common
