#pragma once
#include <cstdint>
#include <string_view>

// All messages go to standard output, in program order; nothing is written to
// standard error.
void Print(std::string_view text);
// Prints `before`, the decimal `value`, then `after`: the one shape of every
// message that carries a number.
void PrintNumber(std::string_view before, int64_t value, std::string_view after);
// The message for an output that could not be created or written.
void PrintCannotWrite(std::string_view path);
// The message for an input that could not be read to its end.
void PrintReadFailure(std::string_view path);
