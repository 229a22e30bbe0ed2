// Tolvane's option table, usage text and echo.
#include "Options.h"

#include "CommandLine.h"
#include "Console.h"

namespace tolvane {

void SetDebug(Settings& settings) {
  settings.SAM = "sam.test";
  settings.REFFASTA = "ref.test";
  settings.OUTFILE = "out.test";
  settings.OUTFASTA = "seq.test";
}

int ArgsParse(int argc, const char* const* argv, Settings& settings) {
  static const OptionSpec<Settings> kOptions[] = {
      {'i', &Settings::SAM},
      {'f', &Settings::REFFASTA},
      {'o', &Settings::OUTFILE},
      {'s', &Settings::OUTFASTA},
      {'Q', &Settings::BASEQTHRESHOLD, CheckQualityRange},
      {'q', &Settings::MAPQTHRESHOLD},
      {'l', &Settings::LEFTTRIM},
      {'r', &Settings::RIGHTTRIM},
      {'d', &Settings::INDELS},
      {'t', &Settings::THREADS, CheckThreadCount},
  };
  static const RequiredOption<Settings> kRequired[] = {
      {&Settings::SAM, "Invalid arguments. Specify SAM file.\n"},
      {&Settings::REFFASTA, "Invalid arguments. Specify reference sequence.\n"},
      {&Settings::OUTFILE, "Invalid arguments. Specify output file.\n"},
  };
  static const CommandLineSpec<Settings> kSpec = {kOptions, kRequired, SetDebug};
  return ParseCommandLine(argc, argv, kSpec, settings);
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

void PrintParameters(const Settings& settings) {
  Print("RUN PARAMETERS\n");
  PrintSetting("input file: ", settings.SAM);
  PrintSetting("reference: ", settings.REFFASTA);
  PrintSetting("output file: ", settings.OUTFILE);
  if (!settings.OUTFASTA.empty()) PrintSetting("output FASTA: ", settings.OUTFASTA);
  PrintSetting("base quality threshold: ", settings.BASEQTHRESHOLD);
  PrintSetting("mapping quality threshold: ", settings.MAPQTHRESHOLD);
  PrintSetting("left read trimming: ", settings.LEFTTRIM);
  PrintSetting("right read trimming: ", settings.RIGHTTRIM);
  // Shown only when asked for, so runs without -d echo as they always have.
  if (settings.CountIndels()) PrintSetting("count reads with indels: ", settings.INDELS);
  Print("\n");
}

}  // namespace tolvane
