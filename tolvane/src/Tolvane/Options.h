// Tolvane's settings and command line.
#pragma once
#include <cstdint>
#include <string>

namespace tolvane {

// The settings of one run, filled by ArgsParse and only read afterwards.
// Their initial values are the defaults.
struct Settings {
  std::string SAM;       // -i alignment input
  std::string REFFASTA;  // -f reference
  std::string OUTFILE;   // -o count table
  std::string OUTFASTA;  // -s consensus; empty: none
  int32_t BASEQTHRESHOLD = 20;
  int32_t MAPQTHRESHOLD = 20;
  int32_t LEFTTRIM = 0;
  int32_t RIGHTTRIM = 0;
  std::string INDELS = "0";  // -d: any value but "0" counts reads with I, D or P
  int32_t THREADS = 1;       // -t: worker threads, 0 for every core

  bool CountIndels() const { return INDELS != "0"; }
};

int ArgsParse(int argc, const char* const* argv, Settings& settings);
void PrintUsage();
void PrintParameters(const Settings& settings);
void SetDebug(Settings& settings);

}  // namespace tolvane
