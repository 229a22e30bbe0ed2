// Quellin's option table, usage text and echo.
#include "Options.h"

#include "common/CommandLine.h"
#include "common/Console.h"
#include "common/Version.h"

namespace quellin {

// Fills the four settings that ArgsParse requires with fixed file names and a chromosome, and
// turns the header line on. Thresholds, trims, thread count and the optional files keep whatever
// `settings` already holds, so on a fresh Settings they stay at their defaults. ArgsParse passes
// this function to the shared parser inside kSpec.
void SetDebug(Settings& settings) {
  settings.SAM = "sam-v2.test";
  settings.QUERY = "in-v2.test";
  settings.CHR = "4-HA";
  settings.OUTFILE = "out-v2.test";
  settings.HEADER = true;
}

// Describes the command line as tables and leaves the walk over `argv` to
// common::ParseCommandLine, whose result it returns unchanged. A new option needs a field with its
// default in Settings, an entry in kOptions and a line in PrintHelp, plus one in PrintParameters
// if runs are to echo it.
int ArgsParse(int argc, const char* const* argv, Settings& settings) {
  // The entries hold pointers to members, not values, so one static table serves whichever
  // Settings object is passed in. Letters are case-sensitive: Q is the base quality threshold, q
  // the mapping quality one. Q and t also carry a check function for their range.
  static const common::OptionSpec<Settings> kOptions[] = {
      {'s', &Settings::SAM},
      {'i', &Settings::QUERY},
      {'c', &Settings::CHR},
      {'o', &Settings::OUTFILE},
      {'Q', &Settings::BASEQTHRESHOLD, common::CheckQualityRange},
      {'q', &Settings::MAPQTHRESHOLD},
      {'l', &Settings::LEFTTRIM},
      {'r', &Settings::RIGHTTRIM},
      {'h', &Settings::HEADER},
      {'d', &Settings::INDELS},
      {'u', &Settings::COUNTSFILE},
      {'t', &Settings::THREADS, common::CheckThreadCount},
      {'f', &Settings::REFFASTA},
  };
  // These four start as empty strings and a run cannot do without them. COUNTSFILE and REFFASTA
  // start empty too but are left out here, because for them empty means the feature is off.
  static const common::RequiredOption<Settings> kRequired[] = {
      {&Settings::SAM, "Invalid arguments. Specify SAM file.\n"},
      {&Settings::QUERY, "Invalid arguments. Specify query sites.\n"},
      {&Settings::CHR, "Invalid arguments. Specify chromosome of interest.\n"},
      {&Settings::OUTFILE, "Invalid arguments. Specify output file.\n"},
  };
  // -h is Quellin's header option: only --help prints the help.
  static const common::CommandLineSpec<Settings> kSpec = {kOptions,  kRequired, SetDebug,
                                                          PrintHelp, "Quellin", false};
  return common::ParseCommandLine(argc, argv, kSpec, settings);
}

// The defaults in square brackets are typed by hand and must change together with the initial
// values in Settings. The "plus 1" of -q comes from VetoesRecord, which compares MAPQ minus one:
// at 20, a record of MAPQ 21 gives 20 and stays, one of MAPQ 20 gives 19 and drops its group.
void PrintHelp() {
  common::Print(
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

// A shorter text than PrintHelp, which is the one kSpec carries. It leaves out -d, -u, -t and -f.
void PrintUsage() {
  common::Print("\n\n");
  common::Print("Usage: Quellin -i query.txt -s input.sam -c chromosome -o out.haplotypes\n");
  common::Print(
      "Given a SAM format file, a reference sequence,a list of sites of interest, \n"
      "and the chromosomeon which they are located,iterate through the reads and establish "
      "haplotypes.\n");
  common::Print("\n");
  common::Print("  -i FILE\tordered list of 1-indexed sites of interest, one per line\n");
  common::Print(
      "  -s FILE\tSAM-format file of reads, sorted so read pairs are adjacent to each other\n");
  common::Print("  -c STRING\tname of chromosome of interest\n");
  common::Print("  -o FILE\toutput list of haplotypes, one per line\n");
  common::Print("options (defaults in parentheses):\n");
  common::Print("  -Q INT\tminimum base quality for a base to be tallied [20]\n");
  common::Print("  -q INT\tminimum mapping quality for a read to be tallied [20]\n");
  common::Print(
      "  -l INT\tnum bases to trim from 5' (left) end of each read, after soft clipping [0]\n");
  common::Print(
      "  -r INT\tnum bases to trim from 3' (right) end of each read, after soft clipping [0]\n");
  common::Print("  -h print header line with query sites\n");
  common::Print("\n\n");
}

// Echoes the settings as parsed, in a fixed order. The thread count is not among them, so runs
// that differ only in -t echo the same text.
void PrintParameters(const Settings& settings) {
  common::PrintSetting("Quellin version ", common::kVersion);
  common::Print("RUN PARAMETERS\n");
  common::PrintSetting("SAM file: ", settings.SAM);
  common::PrintSetting("query: ", settings.QUERY);
  common::PrintSetting("chromosome: ", settings.CHR);
  common::PrintSetting("output file: ", settings.OUTFILE);
  // The flag is turned into a number, so it echoes as 1 or 0.
  common::PrintSetting("header: ", int64_t{settings.HEADER ? 1 : 0});
  common::PrintSetting("base quality threshold: ", settings.BASEQTHRESHOLD);
  // Printed as given, not as applied: 20 here means that MAPQ 21 is the lowest kept.
  common::PrintSetting("mapping quality threshold: ", settings.MAPQTHRESHOLD);
  common::PrintSetting("left read trimming: ", settings.LEFTTRIM);
  common::PrintSetting("right read trimming: ", settings.RIGHTTRIM);
  // Shown only when asked for, so runs without them echo as they always have.
  if (settings.CountIndels()) common::PrintSetting("keep groups with indels: ", settings.INDELS);
  if (!settings.COUNTSFILE.empty())
    common::PrintSetting("haplotype counts file: ", settings.COUNTSFILE);
  if (!settings.REFFASTA.empty()) common::PrintSetting("reference: ", settings.REFFASTA);
  common::Print("\n");
}

}  // namespace quellin
