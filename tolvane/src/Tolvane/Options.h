#pragma once
#include <cstdint>
#include <string>

namespace tolvane {

// Settings of the run, written only while the command line is parsed.
extern std::string SAM;
extern std::string REFFASTA;
extern std::string OUTFILE;
extern std::string OUTFASTA;
extern int32_t BASEQTHRESHOLD;
extern int32_t MAPQTHRESHOLD;
extern int32_t LEFTTRIM;
extern int32_t RIGHTTRIM;

int ArgsParse(int argc, const char* const* argv);
void PrintUsage();
void PrintParameters();
void SetDebug();
// Restores the initial values (for tests that parse several command lines).
void ResetSettings();

}  // namespace tolvane
