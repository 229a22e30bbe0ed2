#include "CommandLine.h"

#include <cstring>

#include "Console.h"
#include "Decimal.h"

int ParseCommandLine(int argc, const char* const* argv, const CommandLineSpec& spec) {
  int count = argc - 1;
  if (count == 1 && std::strcmp(argv[1], "debug") == 0) {
    spec.SetDebug();
    return 0;
  }
  if (count % 2 != 0) {
    Print("Invalid number of arguments.\n");
    return 1;
  }
  for (int k = 1; k < argc; k += 2) {
    if (argv[k][0] != '-' || std::strlen(argv[k]) != 2) {
      Print("Invalid use of argument flags.\n");
      return 1;
    }
  }
  for (int k = 1; k + 1 < argc; k += 2) {
    char letter = argv[k][1];
    const char* value = argv[k + 1];
    for (size_t o = 0; o < spec.NumOptions; ++o) {
      const OptionSpec& option = spec.Options[o];
      if (option.Letter != letter) continue;
      switch (option.Kind) {
        case OptionKind::Text:
          *static_cast<std::string*>(option.Setting) = value;
          break;
        case OptionKind::Integer: {
          int32_t number = DecimalToInt(value);
          *static_cast<int32_t*>(option.Setting) = number;
          if (option.CheckQualityRange && (number > 40 || number < 0)) {
            Print("Invalid -Q base quality threshold.\n");
            return 1;
          }
          break;
        }
        case OptionKind::Switch:
          *static_cast<bool*>(option.Setting) = true;
          break;
      }
      break;
    }
  }
  for (size_t r = 0; r < spec.NumRequired; ++r) {
    if (spec.Required[r].Setting->empty()) {
      Print(spec.Required[r].Message);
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
