// The check that no output overwrites an input or another output.
#pragma once
#include <string>
#include <vector>

namespace common {

// Refuses a run whose outputs would overwrite one of its inputs or each
// other, before any file is created: prints "Error: output file PATH is also
// an input." or "... is given twice." and returns 1; 0 when every output is a
// file of its own. Two paths name the same file when they reach the same
// regular file (symlinks and hard links included), or, for an output that
// does not exist yet, the same name in the same directory. The input "-" is
// standard input, compared by what it is connected to. Devices and FIFOs
// (/dev/null as every output, for instance) are never a conflict.
[[nodiscard]] int CheckOutputPaths(const std::vector<std::string>& inputs,
                                   const std::vector<std::string>& outputs);

// Finds the outputs that cannot be created before the work that would fill
// them: a directory in the way, a missing or read-only directory, a file
// that may not be written. Prints "Error: cannot write output file PATH."
// for the first such output and returns 1; 0 when each can be created. No
// file is created or changed.
[[nodiscard]] int CheckOutputsCanBeCreated(const std::vector<std::string>& outputs);

}  // namespace common
