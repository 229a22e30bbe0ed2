// Writing averages as a default output stream writes a float.
#pragma once
#include <cstdint>

namespace tolvane {

// Writes `value` exactly as a default-formatted output stream writes a float
// (general notation, six significant digits, no trailing zeros) and returns
// the end of the text. At most 16 characters are written.
char* FormatAverage(float value, char* out);

// Writes the average of `total` over `count` reads as the table does: the
// float quotient through FormatAverage, or "0" without reads. A single
// read's total below a million is written as the integer it is, which is
// what FormatAverage writes for it; a third of the table's rows with counts
// have one read.
char* FormatAverageOf(int64_t total, int64_t count, char* out);

}  // namespace tolvane
