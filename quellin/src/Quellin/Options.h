#pragma once
#include <cstdint>
#include <string>

namespace quellin {

// Settings of the run, written only while the command line is parsed.
extern std::string SAM;
extern std::string QUERY;
extern std::string CHR;
extern std::string OUTFILE;
extern int32_t BASEQTHRESHOLD;
extern int32_t MAPQTHRESHOLD;
extern int32_t LEFTTRIM;
extern int32_t RIGHTTRIM;
extern bool HEADER;
extern const std::string VERSION;

int ArgsParse(int argc, const char* const* argv);
void PrintUsage();
void PrintParameters();
void SetDebug();
// Restores the initial values (for tests that parse several command lines).
void ResetSettings();

}  // namespace quellin
