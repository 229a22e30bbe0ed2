// Fuzz target: field splitting.
#include "FuzzInput.h"
#include "common/Fields.h"

// Takes the first byte as the separator, splits the rest by it, and traps on an empty field, a
// field holding the separator, or fields longer in total than the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view text = AsText(data + 1, size - 1);
  char separator = static_cast<char>(data[0]);
  std::vector<std::string_view> fields;
  common::SplitFieldViews(text, separator, fields);
  size_t total = 0;
  for (std::string_view f : fields) {
    if (f.empty() || f.find(separator) != std::string::npos) __builtin_trap();
    total += f.size();
  }
  if (total > text.size()) __builtin_trap();
  return 0;
}
