/*
 * Sends message text to standard output through Print, which the other functions call once for
 * each piece, so no message is assembled in memory first.
 */
#include "Console.h"

#include <charconv>
#include <cstdio>

void Print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void PrintCannotWrite(std::string_view path) {
  Print("Error: cannot write output file ");
  Print(path);
  Print(".\n");
}

void PrintReadFailure(std::string_view path) {
  Print("Error: cannot decode input file ");
  Print(path);
  Print(" (truncated, corrupt, or a CRAM file whose reference cannot be found).\n");
}

void PrintNumber(std::string_view before, int64_t value, std::string_view after) {
  // An int64_t needs at most 20 characters with its sign, so the conversion cannot run out of
  // room.
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  Print(before);
  Print(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
  Print(after);
}
