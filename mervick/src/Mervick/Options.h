// Mervick's settings and command line.
#pragma once
#include <string>

namespace mervick {

// The settings of one run, filled by ArgsParse and only read afterwards.
// Their initial values are the defaults.
struct Settings {
  std::string VARFILE;            // -i variants (tab lines, VCF or BCF)
  std::string REFFASTA;           // -f reference
  std::string REFBED;             // -b genes
  std::string OUTFILE;            // -o annotated variants
  bool DEBUG = false;             // set by debug mode only: echo every annotation
  std::string MINUSSTRAND = "0";  // -n: any value but "0" accepts minus-strand genes
  std::string ALLGENES = "0";     // -a: any value but "0" writes every covering gene

  [[nodiscard]] bool AcceptMinusStrand() const { return MINUSSTRAND != "0"; }
  [[nodiscard]] bool EveryGene() const { return ALLGENES != "0"; }
};

[[nodiscard]] int ArgsParse(int argc, const char* const* argv, Settings& settings);
void PrintUsage();
// The full usage of --help and -h, every option with its default.
void PrintHelp();
void PrintParameters(const Settings& settings);
void SetDebug(Settings& settings);

}  // namespace mervick
