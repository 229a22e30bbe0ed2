#include "Options.h"

#include "CommandLine.h"
#include "Console.h"

namespace quellin {

std::string SAM;
std::string QUERY;
std::string CHR;
std::string OUTFILE;
int32_t BASEQTHRESHOLD = 20;
int32_t MAPQTHRESHOLD = 20;
int32_t LEFTTRIM = 0;
int32_t RIGHTTRIM = 0;
bool HEADER = false;
const std::string VERSION = "1.0";

void ResetSettings() {
  SAM.clear();
  QUERY.clear();
  CHR.clear();
  OUTFILE.clear();
  BASEQTHRESHOLD = 20;
  MAPQTHRESHOLD = 20;
  LEFTTRIM = 0;
  RIGHTTRIM = 0;
  HEADER = false;
}

void SetDebug() {
  SAM = "sam-v2.test";
  QUERY = "in-v2.test";
  CHR = "4-HA";
  OUTFILE = "out-v2.test";
  HEADER = true;
}

int ArgsParse(int argc, const char* const* argv) {
  static const OptionSpec kOptions[] = {
      {'s', OptionKind::Text, &SAM},
      {'i', OptionKind::Text, &QUERY},
      {'c', OptionKind::Text, &CHR},
      {'o', OptionKind::Text, &OUTFILE},
      {'Q', OptionKind::Integer, &BASEQTHRESHOLD, true},
      {'q', OptionKind::Integer, &MAPQTHRESHOLD},
      {'l', OptionKind::Integer, &LEFTTRIM},
      {'r', OptionKind::Integer, &RIGHTTRIM},
      {'h', OptionKind::Switch, &HEADER},
  };
  static const RequiredOption kRequired[] = {
      {&SAM, "Invalid arguments. Specify SAM file.\n"},
      {&QUERY, "Invalid arguments. Specify query sites.\n"},
      {&CHR, "Invalid arguments. Specify chromosome of interest.\n"},
      {&OUTFILE, "Invalid arguments. Specify output file.\n"},
  };
  static const CommandLineSpec kSpec = {kOptions, std::size(kOptions), kRequired,
                                        std::size(kRequired), SetDebug};
  return ParseCommandLine(argc, argv, kSpec);
}

void PrintUsage() {
  Print("\n\n");
  Print("Usage: Quellin -i query.txt -s input.sam -c chromosome -o out.haplotypes\n");
  Print("Given a SAM format file, a reference sequence,a list of sites of interest, \n"
        "and the chromosomeon which they are located,iterate through the reads and establish "
        "haplotypes.\n");
  Print("\n");
  Print("  -i FILE\tordered list of 1-indexed sites of interest, one per line\n");
  Print("  -s FILE\tSAM-format file of reads, sorted so read pairs are adjacent to each other\n");
  Print("  -c STRING\tname of chromosome of interest\n");
  Print("  -o FILE\toutput list of haplotypes, one per line\n");
  Print("options (defaults in parentheses):\n");
  Print("  -Q INT\tminimum base quality for a base to be tallied [20]\n");
  Print("  -q INT\tminimum mapping quality for a read to be tallied [20]\n");
  Print("  -l INT\tnum bases to trim from 5' (left) end of each read, after soft clipping [0]\n");
  Print("  -r INT\tnum bases to trim from 3' (right) end of each read, after soft clipping [0]\n");
  Print("  -h print header line with query sites\n");
  Print("\n\n");
}

void PrintParameters() {
  PrintSetting("Quellin version ", VERSION);
  Print("RUN PARAMETERS\n");
  PrintSetting("SAM file: ", SAM);
  PrintSetting("query: ", QUERY);
  PrintSetting("chromosome: ", CHR);
  PrintSetting("output file: ", OUTFILE);
  PrintSetting("header: ", int64_t{HEADER ? 1 : 0});
  PrintSetting("base quality threshold: ", BASEQTHRESHOLD);
  PrintSetting("mapping quality threshold: ", MAPQTHRESHOLD);
  PrintSetting("left read trimming: ", LEFTTRIM);
  PrintSetting("right read trimming: ", RIGHTTRIM);
  Print("\n");
}

}  // namespace quellin
