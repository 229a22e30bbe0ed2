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
  // -c: any value but "0" writes the consensus with deletions and
  // insertions (and counts reads with indels, as -d does).
  std::string CONSENSUSINDELS = "0";
  int32_t MINDEPTH = 0;        // -m: consensus votes a position needs, else N
  std::string MINFRACTION;     // -p: share of the votes its letter needs, else N
  std::string FLAGMASK;        // -F: reads with any of these FLAG bits are skipped
  std::string EXTENDED = "0";  // -e: any value but "0" adds strand, DEL and INS counts

  [[nodiscard]] bool ConsensusWithIndels() const { return CONSENSUSINDELS != "0"; }
  [[nodiscard]] bool CountIndels() const { return INDELS != "0" || ConsensusWithIndels(); }
  [[nodiscard]] bool ExtendedTable() const { return EXTENDED != "0"; }
  // Deletions, insertions and strands are counted for the extended table
  // and for the consensus with indels.
  [[nodiscard]] bool CountsIndelsAndStrands() const {
    return ExtendedTable() || ConsensusWithIndels();
  }
  // The share of -p as a decimal fraction Numerator / Denominator (0 / 1
  // without -p), and the FLAG bits of -F: taken from their texts once the
  // command line is read.
  struct Fraction {
    uint64_t Numerator = 0;
    uint64_t Denominator = 1;
  };
  Fraction MinFraction;
  uint32_t SkippedFlagBits = 0;
  uint32_t SkippedFlags() const { return SkippedFlagBits; }
};

[[nodiscard]] int ArgsParse(int argc, const char* const* argv, Settings& settings);
void PrintUsage();
// The full usage of --help and -h, every option with its default.
void PrintHelp();
void PrintParameters(const Settings& settings);
void SetDebug(Settings& settings);

}  // namespace tolvane
