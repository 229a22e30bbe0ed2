// Drawing and erasing the progress line on standard error.
#include "common/ProgressLine.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace common {

namespace {
// Seconds on a clock that only moves forward, so setting the system time cannot disturb the
// intervals. The coarse clock is cheap to read, and its tick is short against the quarter second
// between updates.
double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
// Straight to the descriptor: the stderr stream is silenced for htslib's sake.
void Show(const char* text, size_t length) {
  if (::write(STDERR_FILENO, text, length) < 0) return;  // a lost progress line is no error
}
}  // namespace

void ProgressLine::Start(const char* label) {
  if (!isatty(STDERR_FILENO)) return;
  // Only the pointer is kept, so the label's text must outlive the progress line.
  label_ = label;
  started_ = shown_ = Now();
}

void ProgressLine::Report(uint64_t records, uint64_t bytesRead, uint64_t totalBytes) {
  if (!label_) return;
  const double now = Now();
  if (now - shown_ < 0.25) return;
  shown_ = now;
  const double seconds = now - started_;
  // The average since Start, not the speed of the last interval.
  const double rate = seconds > 0 ? static_cast<double>(records) / seconds : 0;
  char line[256];
  int length;
  if (totalBytes > 0) {
    length = std::snprintf(
        line, sizeof line, "\r%s: %llu records, %.0f%% of the input, %.0f records/s\033[K", label_,
        static_cast<unsigned long long>(records),
        100.0 * static_cast<double>(bytesRead) / static_cast<double>(totalBytes), rate);
  } else {
    length = std::snprintf(line, sizeof line, "\r%s: %llu records, %.1f MB, %.0f records/s\033[K",
                           label_, static_cast<unsigned long long>(records),
                           static_cast<double>(bytesRead) / 1e6, rate);
  }
  // snprintf returns the length it wanted, which can exceed the buffer: 300 is cut to 255, leaving
  // out the terminating NUL.
  if (length > 0) Show(line, std::min(static_cast<size_t>(length), sizeof line - 1));
}

void ProgressLine::Clear() {
  // Start sets both times equal, so a run that ended before the first update has nothing to erase.
  if (label_ && shown_ > started_) Show("\r\033[K", 4);
  label_ = nullptr;
}

}  // namespace common
