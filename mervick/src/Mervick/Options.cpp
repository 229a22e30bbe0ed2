#include "Options.h"

#include "CommandLine.h"
#include "Console.h"

namespace mervick {

std::string VARFILE;
std::string REFFASTA;
std::string REFBED;
std::string OUTFILE;
bool DEBUG = false;

void ResetSettings() {
  VARFILE.clear();
  REFFASTA.clear();
  REFBED.clear();
  OUTFILE.clear();
  DEBUG = false;
}

void SetDebug() {
  VARFILE = "var.test";
  REFFASTA = "ref.test";
  REFBED = "bed.test";
  OUTFILE = "out.test";
  DEBUG = true;
}

int ArgsParse(int argc, const char* const* argv) {
  static const OptionSpec kOptions[] = {
      {'i', OptionKind::Text, &VARFILE},
      {'f', OptionKind::Text, &REFFASTA},
      {'b', OptionKind::Text, &REFBED},
      {'o', OptionKind::Text, &OUTFILE},
  };
  static const RequiredOption kRequired[] = {
      {&VARFILE, "Invalid arguments. Specify variant file.\n"},
      {&REFFASTA, "Invalid arguments. Specify reference sequence.\n"},
      {&REFBED, "Invalid arguments. Specify reference BED annotation file.\n"},
      {&OUTFILE, "Invalid arguments. Specify output file.\n"},
  };
  static const CommandLineSpec kSpec = {kOptions, std::size(kOptions), kRequired,
                                        std::size(kRequired), SetDebug};
  return ParseCommandLine(argc, argv, kSpec);
}

void PrintUsage() {
  Print("\n\n");
  Print("Usage: Mervick -i input.txt -f ref.fasta -b ref.bed -o out.txt\n");
  Print("\n");
  Print("Required inputs:\n");
  Print("  -i FILE\ttab-delimited variant file in form chr, pos, base, refbase\n");
  Print("  -f FILE\tFASTA format reference sequence\n");
  Print("  -b FILE\tBED format annotation file for reference sequence\n");
  Print("  -o FILE\toutput; tab-delimited variant file\n");
  Print("\n\n");
}

void PrintParameters() {
  Print("RUN PARAMETERS\n");
  PrintSetting("input file: ", VARFILE);
  PrintSetting("reference: ", REFFASTA);
  PrintSetting("reference annotation: ", REFBED);
  PrintSetting("output file: ", OUTFILE);
  Print("\n");
}

}  // namespace mervick
