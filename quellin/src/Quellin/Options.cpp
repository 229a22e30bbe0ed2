// Quellin's option table, usage text and echo.
#include "Options.h"

#include "common/CommandLine.h"
#include "common/Console.h"
#include "common/Version.h"

namespace quellin {

void SetDebug(Settings& settings) {
  settings.SAM = "sam-v2.test";
  settings.QUERY = "in-v2.test";
  settings.CHR = "4-HA";
  settings.OUTFILE = "out-v2.test";
  settings.HEADER = true;
}

int ArgsParse(int argc, const char* const* argv, Settings& settings) {
  static const OptionSpec<Settings> kOptions[] = {
      {'s', &Settings::SAM},
      {'i', &Settings::QUERY},
      {'c', &Settings::CHR},
      {'o', &Settings::OUTFILE},
      {'Q', &Settings::BASEQTHRESHOLD, CheckQualityRange},
      {'q', &Settings::MAPQTHRESHOLD},
      {'l', &Settings::LEFTTRIM},
      {'r', &Settings::RIGHTTRIM},
      {'h', &Settings::HEADER},
      {'d', &Settings::INDELS},
      {'u', &Settings::COUNTSFILE},
      {'t', &Settings::THREADS, CheckThreadCount},
      {'f', &Settings::REFFASTA},
  };
  static const RequiredOption<Settings> kRequired[] = {
      {&Settings::SAM, "Invalid arguments. Specify SAM file.\n"},
      {&Settings::QUERY, "Invalid arguments. Specify query sites.\n"},
      {&Settings::CHR, "Invalid arguments. Specify chromosome of interest.\n"},
      {&Settings::OUTFILE, "Invalid arguments. Specify output file.\n"},
  };
  // -h is Quellin's header option: only --help prints the help.
  static const CommandLineSpec<Settings> kSpec = {kOptions,  kRequired, SetDebug,
                                                  PrintHelp, "Quellin", false};
  return ParseCommandLine(argc, argv, kSpec, settings);
}

void PrintHelp() {
  Print(
      "Quellin: writes, for each read pair, the bases it shows at a list of linked sites.\n"
      "\n"
      "Usage: Quellin -s alignments -i sites -c chromosome -o haplotypes [options]\n"
      "       Quellin debug | --help | --version\n"
      "\n"
      "  -s FILE   alignments: SAM, gzip/bgzip SAM, BAM or CRAM, name-grouped or\n"
      "            coordinate-sorted; - reads standard input\n"
      "  -i FILE   sites: 1-based positions, one a line, or a VCF or BCF (its positions)\n"
      "  -c NAME   the chromosome of the sites\n"
      "  -o FILE   haplotype lines (.gz: bgzip)\n"
      "  -h ANY    write a header line with the sites [off]\n"
      "  -Q INT    take bases of Phred quality at least this, 0 to 40 [20]\n"
      "  -q INT    keep groups whose records have MAPQ at least this plus 1 [20]\n"
      "  -l INT    bases trimmed from each read's left end, after its soft clips [0]\n"
      "  -r INT    bases trimmed from each read's right end, after its soft clips [0]\n"
      "  -d 1      keep groups with insertions, deletions or padding [0]\n"
      "  -u FILE   also write the count of each distinct haplotype [none]\n"
      "  -f FILE   reference FASTA that decodes a CRAM input [the CRAM's own look-up]\n"
      "  -t INT    threads; 0 uses every core the process may run on [1]\n"
      "\n"
      "See man Quellin.\n");
}

void PrintUsage() {
  Print("\n\n");
  Print("Usage: Quellin -i query.txt -s input.sam -c chromosome -o out.haplotypes\n");
  Print(
      "Given a SAM format file, a reference sequence,a list of sites of interest, \n"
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

void PrintParameters(const Settings& settings) {
  PrintSetting("Quellin version ", kVersion);
  Print("RUN PARAMETERS\n");
  PrintSetting("SAM file: ", settings.SAM);
  PrintSetting("query: ", settings.QUERY);
  PrintSetting("chromosome: ", settings.CHR);
  PrintSetting("output file: ", settings.OUTFILE);
  PrintSetting("header: ", int64_t{settings.HEADER ? 1 : 0});
  PrintSetting("base quality threshold: ", settings.BASEQTHRESHOLD);
  PrintSetting("mapping quality threshold: ", settings.MAPQTHRESHOLD);
  PrintSetting("left read trimming: ", settings.LEFTTRIM);
  PrintSetting("right read trimming: ", settings.RIGHTTRIM);
  // Shown only when asked for, so runs without them echo as they always have.
  if (settings.CountIndels()) PrintSetting("keep groups with indels: ", settings.INDELS);
  if (!settings.COUNTSFILE.empty()) PrintSetting("haplotype counts file: ", settings.COUNTSFILE);
  if (!settings.REFFASTA.empty()) PrintSetting("reference: ", settings.REFFASTA);
  Print("\n");
}

}  // namespace quellin
