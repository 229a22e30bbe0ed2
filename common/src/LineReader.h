#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Every text input is read through this reader: a line ends at LF, one CR
// directly before the line end is dropped, and a last line without a line end
// is read like any other. Lines are views into a reused buffer, valid until the
// next call, so reading allocates nothing per line.
struct LineReader {
  LineReader() = default;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  // Opens a file for reading; false when it cannot be opened or is a directory.
  bool Open(const std::string& path);
  // Reads lines from memory instead of a file (the data must outlive the reader).
  void OpenBuffer(std::string_view data);
  // The next line without its line end; false at the end of the input. A read
  // error ends the input as if the file had ended there, and sets ReadFailed.
  bool NextLine(std::string_view& line);
  void Close();

  bool IsOpen() const { return fd_ >= 0 || memory_; }
  bool ReadFailed() const { return readFailed_; }
  // 1-based number of the line last returned.
  uint64_t LineNumber() const { return lineNumber_; }

 private:
  bool Fill();

  int fd_ = -1;
  bool memory_ = false;
  bool eof_ = false;
  bool readFailed_ = false;
  uint64_t lineNumber_ = 0;
  std::unique_ptr<char[]> owned_;
  const char* data_ = nullptr;
  size_t capacity_ = 0;
  size_t begin_ = 0;
  size_t end_ = 0;
};
