#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The command-line convention shared by the programs: pairs of a two-character
// flag and a value, the single argument "debug" for the fixed test set-up, and
// the required text options checked in order once all pairs are stored.
enum class OptionKind { Text, Integer, Switch };

struct OptionSpec {
  char Letter;
  OptionKind Kind;
  void* Setting;               // std::string*, int32_t* or bool* by Kind
  bool CheckQualityRange = false;  // -Q: 0 to 40 inclusive
};

struct RequiredOption {
  const std::string* Setting;
  const char* Message;
};

struct CommandLineSpec {
  const OptionSpec* Options;
  size_t NumOptions;
  const RequiredOption* Required;
  size_t NumRequired;
  void (*SetDebug)();
};

// Returns 0 when the program is to run, 1 after printing an argument error.
int ParseCommandLine(int argc, const char* const* argv, const CommandLineSpec& spec);

// One echo line: the label followed directly by the value.
void PrintSetting(std::string_view label, std::string_view value);
void PrintSetting(std::string_view label, int64_t value);
