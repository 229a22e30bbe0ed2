// Writing averages as a default output stream writes a float.
#pragma once

namespace tolvane {

// Writes `value` exactly as a default-formatted output stream writes a float
// (general notation, six significant digits, no trailing zeros) and returns
// the end of the text. At most 16 characters are written.
char* FormatAverage(float value, char* out);

}  // namespace tolvane
