// Quellin's settings and command line.
#pragma once
#include <cstdint>
#include <string>

namespace quellin {

// The settings of one run, filled by ArgsParse and only read afterwards.
// Their initial values are the defaults.
struct Settings {
  std::string SAM;      // -s alignment input, records of one read adjacent
  std::string QUERY;    // -i query sites
  std::string CHR;      // -c chromosome of the sites
  std::string OUTFILE;  // -o haplotype lines
  int32_t BASEQTHRESHOLD = 20;
  int32_t MAPQTHRESHOLD = 20;
  int32_t LEFTTRIM = 0;
  int32_t RIGHTTRIM = 0;
  bool HEADER = false;       // -h: its value is required but ignored
  std::string INDELS = "0";  // -d: any value but "0" keeps groups with I, D or P
  std::string COUNTSFILE;    // -u: haplotype counts; empty: none
  int32_t THREADS = 1;       // -t: decompression threads, 0 for every core
  std::string REFFASTA;      // -f: the reference that decodes a CRAM input; empty: none

  [[nodiscard]] bool CountIndels() const { return INDELS != "0"; }
};

[[nodiscard]] int ArgsParse(int argc, const char* const* argv, Settings& settings);
void PrintUsage();
// The full usage of --help, every option with its default.
void PrintHelp();
void PrintParameters(const Settings& settings);
void SetDebug(Settings& settings);

}  // namespace quellin
