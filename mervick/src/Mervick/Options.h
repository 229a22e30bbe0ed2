#pragma once
#include <string>

namespace mervick {

// Settings of the run, written only while the command line is parsed.
extern std::string VARFILE;
extern std::string REFFASTA;
extern std::string REFBED;
extern std::string OUTFILE;
extern bool DEBUG;

int ArgsParse(int argc, const char* const* argv);
void PrintUsage();
void PrintParameters();
void SetDebug();
// Restores the initial values (for tests that parse several command lines).
void ResetSettings();

}  // namespace mervick
