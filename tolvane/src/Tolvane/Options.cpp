#include "Options.h"

#include "CommandLine.h"
#include "Console.h"

namespace tolvane {

std::string SAM;
std::string REFFASTA;
std::string OUTFILE;
std::string OUTFASTA;
int32_t BASEQTHRESHOLD = 20;
int32_t MAPQTHRESHOLD = 20;
int32_t LEFTTRIM = 0;
int32_t RIGHTTRIM = 0;

void ResetSettings() {
  SAM.clear();
  REFFASTA.clear();
  OUTFILE.clear();
  OUTFASTA.clear();
  BASEQTHRESHOLD = 20;
  MAPQTHRESHOLD = 20;
  LEFTTRIM = 0;
  RIGHTTRIM = 0;
}

void SetDebug() {
  SAM = "sam.test";
  REFFASTA = "ref.test";
  OUTFILE = "out.test";
  OUTFASTA = "seq.test";
}

int ArgsParse(int argc, const char* const* argv) {
  static const OptionSpec kOptions[] = {
      {'i', OptionKind::Text, &SAM},
      {'f', OptionKind::Text, &REFFASTA},
      {'o', OptionKind::Text, &OUTFILE},
      {'s', OptionKind::Text, &OUTFASTA},
      {'Q', OptionKind::Integer, &BASEQTHRESHOLD, true},
      {'q', OptionKind::Integer, &MAPQTHRESHOLD},
      {'l', OptionKind::Integer, &LEFTTRIM},
      {'r', OptionKind::Integer, &RIGHTTRIM},
  };
  static const RequiredOption kRequired[] = {
      {&SAM, "Invalid arguments. Specify SAM file.\n"},
      {&REFFASTA, "Invalid arguments. Specify reference sequence.\n"},
      {&OUTFILE, "Invalid arguments. Specify output file.\n"},
  };
  static const CommandLineSpec kSpec = {kOptions, std::size(kOptions), kRequired,
                                        std::size(kRequired), SetDebug};
  return ParseCommandLine(argc, argv, kSpec);
}

void PrintUsage() {
  Print("\n\n");
  Print("Usage: Tolvane -i input.sam -f ref.fasta -o out.summary\n");
  Print("\n");
  Print("Input options (defaults in parentheses):\n");
  Print("  -s FILE\twrite consensus sequence to FILE\n");
  Print("  -Q INT\tminimum base quality for a base to be tallied [20]\n");
  Print("  -q INT\tminimum mapping quality for a read to be tallied [20]\n");
  Print("  -l INT\tnum bases to trim from 5' (left) end of each read, after soft clipping\n");
  Print("  -r INT\tnum bases to trim from 3' (right) end of each read, after soft clipping\n");
  Print("\n\n");
}

void PrintParameters() {
  Print("RUN PARAMETERS\n");
  PrintSetting("input file: ", SAM);
  PrintSetting("reference: ", REFFASTA);
  PrintSetting("output file: ", OUTFILE);
  if (!OUTFASTA.empty()) PrintSetting("output FASTA: ", OUTFASTA);
  PrintSetting("base quality threshold: ", BASEQTHRESHOLD);
  PrintSetting("mapping quality threshold: ", MAPQTHRESHOLD);
  PrintSetting("left read trimming: ", LEFTTRIM);
  PrintSetting("right read trimming: ", RIGHTTRIM);
  Print("\n");
}

}  // namespace tolvane
