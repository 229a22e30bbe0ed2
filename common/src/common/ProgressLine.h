// The progress line on a terminal while an input is read.
#pragma once
#include <cstdint>

namespace common {

// One self-overwriting progress line on standard error while an input is
// read, shown only when standard error is a terminal; otherwise the programs
// never write there.
struct ProgressLine {
  // Starts showing `label`; does nothing unless standard error is a terminal.
  void Start(const char* label);
  // Updates the line at most four times a second. `totalBytes` is 0 when the
  // input's size is unknown (a pipe, a compressed input).
  void Report(uint64_t records, uint64_t bytesRead, uint64_t totalBytes);
  // Erases the line.
  void Clear();
  [[nodiscard]] bool Active() const { return label_ != nullptr; }

 private:
  const char* label_ = nullptr;
  double started_ = 0;
  double shown_ = 0;
};

}  // namespace common
