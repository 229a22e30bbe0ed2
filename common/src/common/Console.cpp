// Console messages and the exit status when the console itself fails.
#include "common/Console.h"

#include <charconv>
#include <cstdio>

namespace common {

// Sends every message to standard output through Print, which does not report a failed write.
// FinishConsole finds such failures, so it belongs after the last message.
void Print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void PrintShortSamLine(uint64_t lineNumber) {
  PrintNumber("Error: SAM line ", static_cast<int64_t>(lineNumber), " has fewer than 11 fields.\n");
}

void PrintCigarError() { Print("CIGAR parsing error.\n"); }

void PrintCannotWrite(std::string_view path) {
  Print("Error: cannot write output file ");
  Print(path);
  Print(".\n");
}

void PrintReadFailure(std::string_view path, std::string_view reason) {
  Print("Error: cannot decode input file ");
  Print(path);
  Print(" (");
  Print(reason);
  Print(").\n");
}

void PrintNumber(std::string_view before, int64_t value, std::string_view after) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion always fits.
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  Print(before);
  Print(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
  Print(after);
}

int FinishConsole(int status) {
  // The flush brings out errors of text still buffered, and ferror those of earlier writes. Either
  // one replaces the given status with 1.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return 1;
  return status;
}

}  // namespace common
