// What every program sets up before it parses its command line: a silent
// standard error and an orderly end when memory runs out.
#pragma once
#include <string>

namespace common {

// Silences htslib (its log and the messages its codecs print straight to
// standard error), makes an allocation that fails end the run with
// "Error: not enough memory." and status 1, and keeps the memory the run is
// done with until it ends (KeepUntilExit). Called first by each entry.
void StartProgram();

// Ends the run for want of memory: flushes the console, prints the message,
// removes every output still being written (so that no half-written file
// looks complete) and exits with status 1. Safe to call from any thread;
// allocates nothing.
[[noreturn]] void OutOfMemory();

// Outputs being written: a regular file named here from its creation until
// it is complete is removed by OutOfMemory.
void OutputStarted(const std::string& path);
void OutputFinished(const std::string& path);

// Runs `run` and returns its status; an out-of-memory exception that
// reaches it ends the run as OutOfMemory does.
[[nodiscard]] int RunGuarded(int (*run)(int, const char* const*), int argc,
                             const char* const* argv);

}  // namespace common
