// Argument form checks and echo lines of the shared command-line convention.
#include "common/CommandLine.h"

#include <cstring>

#include "common/Version.h"

namespace common {

ArgumentForm CheckArgumentForm(int argc, const char* const* argv, bool shortHelp) {
  const int count = argc - 1;
  if (count == 1 && std::strcmp(argv[1], "debug") == 0) return ArgumentForm::Debug;
  // The field's conventions, beside the program's own: one argument alone.
  if (count == 1 &&
      (std::strcmp(argv[1], "--help") == 0 || (shortHelp && std::strcmp(argv[1], "-h") == 0)))
    return ArgumentForm::Help;
  if (count == 1 && std::strcmp(argv[1], "--version") == 0) return ArgumentForm::Version;
  if (count % 2 != 0) {
    Print("Invalid number of arguments.\n");
    return ArgumentForm::Error;
  }
  // Every flag is checked before any value is stored.
  for (int k = 1; k < argc; k += 2) {
    if (argv[k][0] != '-' || std::strlen(argv[k]) != 2) {
      Print("Invalid use of argument flags.\n");
      return ArgumentForm::Error;
    }
  }
  return ArgumentForm::Pairs;
}

void PrintVersion(const char* name) {
  Print(name);
  Print(" ");
  Print(kVersion);
  Print("\n");
}

const char* CheckQualityRange(const char* value) {
  const int32_t number = DecimalToInt(value);
  return number > 40 || number < 0 ? "Invalid -Q base quality threshold.\n" : nullptr;
}

const char* CheckThreadCount(const char* value) {
  // Digits only: "abc", "-1" or "2x" would otherwise read as 0 (every core)
  // or as a count nobody asked for.
  const size_t length = std::strlen(value);
  bool digits = length > 0 && length <= 4;
  for (size_t i = 0; digits && i < length; ++i) digits = value[i] >= '0' && value[i] <= '9';
  if (digits && DecimalToInt(value) <= 1024) return nullptr;
  return "Invalid -t thread count: use 0 for every core, or 1 to 1024.\n";
}

void PrintSetting(std::string_view label, std::string_view value) {
  Print(label);
  Print(value);
  Print("\n");
}

void PrintSetting(std::string_view label, int64_t value) { PrintNumber(label, value, "\n"); }

}  // namespace common
