// Argument form checks and echo lines of the shared command-line convention.
#include "CommandLine.h"

#include <cstring>

int CheckArgumentForm(int argc, const char* const* argv) {
  const int count = argc - 1;
  if (count == 1 && std::strcmp(argv[1], "debug") == 0) return 2;
  if (count % 2 != 0) {
    Print("Invalid number of arguments.\n");
    return 1;
  }
  // Every flag is checked before any value is stored.
  for (int k = 1; k < argc; k += 2) {
    if (argv[k][0] != '-' || std::strlen(argv[k]) != 2) {
      Print("Invalid use of argument flags.\n");
      return 1;
    }
  }
  return 0;
}

void PrintSetting(std::string_view label, std::string_view value) {
  Print(label);
  Print(value);
  Print("\n");
}

void PrintSetting(std::string_view label, int64_t value) { PrintNumber(label, value, "\n"); }
