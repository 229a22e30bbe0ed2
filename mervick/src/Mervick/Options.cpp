// Mervick's option table, usage text and echo.
#include "Options.h"

#include "common/CommandLine.h"
#include "common/Console.h"

namespace mervick {

// Gives all four paths named in kRequired a value, but leaves MINUSSTRAND and ALLGENES as they
// were. ArgsParse hands this function to the parser through kSpec.
void SetDebug(Settings& settings) {
  settings.VARFILE = "var.test";
  settings.REFFASTA = "ref.test";
  settings.REFBED = "bed.test";
  settings.OUTFILE = "out.test";
  settings.DEBUG = true;
}

// The parser's result passes through unchanged. RunMervick exits with 0 on kInformationPrinted,
// and prints the short usage and exits with 1 on any other nonzero value.
int ArgsParse(int argc, const char* const* argv, Settings& settings) {
  // Each letter is tied to a string member, so -n and -a are kept as text and compared with "0"
  // later: "-n 00" turns minus-strand genes on. A new option needs a member in Settings, a row
  // here and a line in PrintHelp.
  static const common::OptionSpec<Settings> kOptions[] = {
      {'i', &Settings::VARFILE}, {'f', &Settings::REFFASTA},    {'b', &Settings::REFBED},
      {'o', &Settings::OUTFILE}, {'n', &Settings::MINUSSTRAND}, {'a', &Settings::ALLGENES},
  };
  // These four members start out empty, while -n and -a start as "0" and so can be left out.
  static const common::RequiredOption<Settings> kRequired[] = {
      {&Settings::VARFILE, "Invalid arguments. Specify variant file.\n"},
      {&Settings::REFFASTA, "Invalid arguments. Specify reference sequence.\n"},
      {&Settings::REFBED, "Invalid arguments. Specify reference BED annotation file.\n"},
      {&Settings::OUTFILE, "Invalid arguments. Specify output file.\n"},
  };
  static const common::CommandLineSpec<Settings> kSpec = {kOptions,  kRequired, SetDebug,
                                                          PrintHelp, "Mervick", true};
  return common::ParseCommandLine(argc, argv, kSpec, settings);
}

// The defaults in brackets are plain text, so they must be changed together with the initial
// values in Settings.
void PrintHelp() {
  common::Print(
      "Mervick: annotates single-base variants with the gene, codon and amino-acid effect.\n"
      "\n"
      "Usage: Mervick -i variants -f reference -b genes -o annotated [options]\n"
      "       Mervick debug | --help | -h | --version\n"
      "\n"
      "  -i FILE   variants: tab lines (chromosome, position, alternative base, reference\n"
      "            base), or VCF or BCF; - reads standard input\n"
      "  -f FILE   reference: FASTA, GenBank, or GFF3 with a ##FASTA section\n"
      "  -b FILE   genes: 12-column BED, GFF3 or GenBank (CDS features)\n"
      "  -o FILE   annotated variants; for VCF or BCF input VCF (.gz: bgzip; .bcf: BCF)\n"
      "  -n 1      accept minus-strand BED genes (GFF3 and GenBank: always) [0]\n"
      "  -a 1      write a variant once per gene that covers it [0]\n"
      "\n"
      "See man Mervick.\n");
}

void PrintUsage() {
  common::Print("\n\n");
  common::Print("Usage: Mervick -i input.txt -f ref.fasta -b ref.bed -o out.txt\n");
  common::Print("\n");
  common::Print("Required inputs:\n");
  common::Print("  -i FILE\ttab-delimited variant file in form chr, pos, base, refbase\n");
  common::Print("  -f FILE\tFASTA format reference sequence\n");
  common::Print("  -b FILE\tBED format annotation file for reference sequence\n");
  common::Print("  -o FILE\toutput; tab-delimited variant file\n");
  common::Print("\n\n");
}

// RunMervick calls this before it checks or opens a file, so the echo appears even when the run
// then stops on a bad path.
void PrintParameters(const Settings& settings) {
  common::Print("RUN PARAMETERS\n");
  common::PrintSetting("input file: ", settings.VARFILE);
  common::PrintSetting("reference: ", settings.REFFASTA);
  common::PrintSetting("reference annotation: ", settings.REFBED);
  common::PrintSetting("output file: ", settings.OUTFILE);
  // Shown only when asked for, so runs without them echo as they always have.
  if (settings.AcceptMinusStrand())
    common::PrintSetting("minus-strand genes: ", settings.MINUSSTRAND);
  // The value decides, not the presence of the option: "-a 0" prints nothing, "-a 2" prints the
  // line with 2.
  if (settings.EveryGene()) common::PrintSetting("every overlapping gene: ", settings.ALLGENES);
  common::Print("\n");
}

}  // namespace mervick
