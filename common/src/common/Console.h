// Console messages: everything goes to standard output, nothing to standard error.
#pragma once
#include <cstdint>
#include <string_view>

namespace common {

// All messages go to standard output, in program order; nothing is written to
// standard error.
void Print(std::string_view text);
// Prints `before`, the decimal `value`, then `after`: the one shape of every
// message that carries a number.
void PrintNumber(std::string_view before, int64_t value, std::string_view after);
// The message for an alignment line with fewer than eleven fields.
void PrintShortSamLine(uint64_t lineNumber);
// "CIGAR parsing error.": a CIGAR that does not fit its read's sequence.
void PrintCigarError();
// The message for an output that could not be created or written.
void PrintCannotWrite(std::string_view path);
// The message for an input that could not be read to its end, with the
// reader's account of why.
void PrintReadFailure(std::string_view path, std::string_view reason);
// The exit status of a run: `status`, or 1 when the console text could not
// all be written (standard output on a full disk, for instance), since the
// run cannot say more without a console.
[[nodiscard]] int FinishConsole(int status);

}  // namespace common
