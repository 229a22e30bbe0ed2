// The shared command-line convention: flag and value pairs, debug mode, required options.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/Console.h"
#include "common/Decimal.h"

namespace common {

// The command-line convention shared by the programs: pairs of a two-character
// flag and a value, the single argument "debug" for the fixed test set-up, and
// the required text options checked in order once all pairs are stored. Each
// program keeps its settings in one value of its own Settings type; the
// option table names the member each flag sets.

// A check of an option's value as written: nullptr when it is valid, else
// the argument error to print.
using ValueCheck = const char* (*)(const char* value);

// -Q: 0 to 40 inclusive, by the decimal rule.
const char* CheckQualityRange(const char* value);
// -t: 0 (every core) or a thread count up to 1024, in decimal digits alone.
const char* CheckThreadCount(const char* value);

template <typename Settings>
struct OptionSpec {
  char Letter;
  // A text is stored as given, an integer by the decimal rule, a switch is
  // turned on whatever its value says.
  std::variant<std::string Settings::*, int32_t Settings::*, bool Settings::*> Member;
  ValueCheck Check = nullptr;  // made when the pair is read, in command-line order
};

template <typename Settings>
struct RequiredOption {
  std::string Settings::*Member;
  const char* Message;
};

template <typename Settings>
struct CommandLineSpec {
  std::span<const OptionSpec<Settings>> Options;
  std::span<const RequiredOption<Settings>> Required;
  void (*SetDebug)(Settings&);
  // The full usage that --help prints (and -h, when the program has no
  // option -h), and the name that --version prints with the version.
  void (*PrintHelp)() = nullptr;
  const char* Name = nullptr;
  bool ShortHelp = false;
};

// What the command line asks for before any value is stored.
enum class ArgumentForm { Pairs, Error, Debug, Help, Version };
ArgumentForm CheckArgumentForm(int argc, const char* const* argv, bool shortHelp);

// Prints "NAME VERSION" and a line end.
void PrintVersion(const char* name);

// ParseCommandLine's result besides 0 (run) and 1 (after an argument error):
// the help or the version was printed, and the program ends with status 0.
constexpr int kInformationPrinted = 2;

// Fills `settings` from the command line. Returns 0 when the program is to
// run, 1 after printing an argument error, kInformationPrinted after --help
// or --version.
template <typename Settings>
[[nodiscard]] int ParseCommandLine(int argc, const char* const* argv,
                                   const CommandLineSpec<Settings>& spec, Settings& settings) {
  switch (CheckArgumentForm(argc, argv, spec.ShortHelp && spec.PrintHelp)) {
    case ArgumentForm::Error:
      return 1;
    case ArgumentForm::Debug:
      spec.SetDebug(settings);
      return 0;
    case ArgumentForm::Help:
      if (!spec.PrintHelp) break;
      spec.PrintHelp();
      return kInformationPrinted;
    case ArgumentForm::Version:
      if (!spec.Name) break;
      PrintVersion(spec.Name);
      return kInformationPrinted;
    case ArgumentForm::Pairs:
      break;
  }
  for (int k = 1; k + 1 < argc; k += 2) {
    const char letter = argv[k][1];
    const char* value = argv[k + 1];
    for (const OptionSpec<Settings>& option : spec.Options) {
      if (option.Letter != letter) continue;
      if (option.Check) {
        if (const char* invalid = option.Check(value)) {
          Print(invalid);
          return 1;
        }
      }
      if (auto text = std::get_if<std::string Settings::*>(&option.Member)) {
        settings.*(*text) = value;
      } else if (auto integer = std::get_if<int32_t Settings::*>(&option.Member)) {
        settings.*(*integer) = DecimalToInt(value);
      } else {
        settings.*std::get<bool Settings::*>(option.Member) = true;
      }
      break;
    }
  }
  for (const RequiredOption<Settings>& required : spec.Required) {
    if ((settings.*required.Member).empty()) {
      Print(required.Message);
      return 1;
    }
  }
  return 0;
}

// One echo line: the label followed directly by the value.
void PrintSetting(std::string_view label, std::string_view value);
void PrintSetting(std::string_view label, int64_t value);

}  // namespace common
