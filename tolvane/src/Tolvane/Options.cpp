// Tolvane's option table, usage text and echo.
#include "Options.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "common/CommandLine.h"
#include "common/Console.h"

namespace tolvane {

namespace {
// -m: a whole number of votes, in digits alone, within 32 bits.
const char* CheckMinDepth(const char* value) {
  // Returns null for a value it accepts and the error text otherwise, as CheckMinFraction and
  // CheckFlagMask below do too.
  const std::string_view text(value);
  // Ten characters are enough for INT32_MAX (2147483647) and few enough that stoll cannot
  // overflow. The limit counts leading zeros too, so eleven zeros are refused. An empty value
  // fails here, and a sign fails the digit test in the loop.
  bool digits = !text.empty() && text.size() <= 10;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  // The digit test comes first because stoll throws on text without a number. The comparison is
  // still needed after it: 2147483648 has ten digits but does not fit the 32-bit setting.
  if (digits && std::stoll(std::string(text)) <= INT32_MAX) return nullptr;
  return "Invalid -m minimum depth: use a whole number of reads, 0 or more.\n";
}

// -p: a decimal from 0 to 1 with at most nine decimals ("0.5", "1", ".75").
bool ParseFraction(std::string_view text, Settings::Fraction& fraction) {
  // Without a point, find gives npos and substr(0, npos) takes the whole text, so "1" has a whole
  // part and no decimals.
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view decimals =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // Refuses the empty text and "." alone; the next test refuses "1.", a point with nothing after
  // it. ".75" passes both, its empty whole part counting as 0.
  if (whole.empty() && decimals.empty()) return false;
  if (point != std::string_view::npos && decimals.empty()) return false;
  // With one whole digit and at most nine decimals, the numerator stays below 10^10 and the
  // denominator at or below 10^9, so neither can overflow 64 bits. It also refuses "00.5".
  if (whole.size() > 1 || decimals.size() > 9) return false;
  uint64_t numerator = 0, denominator = 1;
  for (char c : whole) {
    if (c < '0' || c > '9') return false;
    numerator = static_cast<uint64_t>(c - '0');
  }
  // Each decimal scales both parts by ten, which keeps the value exact, with no floating-point
  // rounding: "0.75" goes from 0/1 to 7/10 to 75/100. The fraction is not reduced.
  for (char c : decimals) {
    if (c < '0' || c > '9') return false;
    numerator = numerator * 10 + static_cast<uint64_t>(c - '0');
    denominator *= 10;
  }
  // Compares as integers: "1.0" is 10/10 and passes, "1.01" is 101/100 and is refused. The
  // caller's fraction is written after this last test, so a refused text leaves it as it was.
  if (numerator > denominator) return false;
  fraction = {numerator, denominator};
  return true;
}

// The parsed fraction is dropped here; ArgsParse parses the stored text again to fill MinFraction.
const char* CheckMinFraction(const char* value) {
  Settings::Fraction fraction;
  return ParseFraction(value, fraction)
             ? nullptr
             : "Invalid -p minimum fraction: use a decimal from 0 to 1, such as 0.5.\n";
}

// -F: decimal, or hexadecimal after 0x, up to 65535 (FLAG holds 16 bits).
bool ParseFlagMask(std::string_view text, uint32_t& mask) {
  int base = 10;
  // A bare "0x" is too short to count as a prefix, so it is read as decimal and refused at the x.
  // A leading zero alone does not change the base: "010" is ten.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Five characters hold 65535, and even 0xfffff fits in 32 bits, so the sum below cannot wrap
  // before the range test. The prefix is already removed: "0x00F04" passes, while "0x000F04" has
  // six digits and is refused.
  if (text.empty() || text.size() > 5) return false;
  uint32_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    // For "0xF04" the value goes 15, 240, 3844.
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
  }
  // Still needed after the length test, since "99999" and "0x10000" both have five digits.
  if (value > 0xffff) return false;
  mask = value;
  return true;
}

const char* CheckFlagMask(const char* value) {
  uint32_t mask;
  return ParseFlagMask(value, mask)
             ? nullptr
             : "Invalid -F FLAG mask: use a number from 0 to 65535, decimal or 0x hexadecimal.\n";
}
}  // namespace

// Sets the four file names and leaves the other settings alone.
void SetDebug(Settings& settings) {
  settings.SAM = "sam.test";
  settings.REFFASTA = "ref.test";
  settings.OUTFILE = "out.test";
  settings.OUTFASTA = "seq.test";
}

int ArgsParse(int argc, const char* const* argv, Settings& settings) {
  // Each row ties an option letter to the member that holds its value, some with a check function.
  // The texts of PrintUsage and PrintHelp are written by hand, so a new row must be added there as
  // well.
  static const common::OptionSpec<Settings> kOptions[] = {
      {'i', &Settings::SAM},
      {'f', &Settings::REFFASTA},
      {'o', &Settings::OUTFILE},
      {'s', &Settings::OUTFASTA},
      {'Q', &Settings::BASEQTHRESHOLD, common::CheckQualityRange},
      {'q', &Settings::MAPQTHRESHOLD},
      {'l', &Settings::LEFTTRIM},
      {'r', &Settings::RIGHTTRIM},
      {'d', &Settings::INDELS},
      {'t', &Settings::THREADS, common::CheckThreadCount},
      {'c', &Settings::CONSENSUSINDELS},
      {'m', &Settings::MINDEPTH, CheckMinDepth},
      {'p', &Settings::MINFRACTION, CheckMinFraction},
      {'F', &Settings::FLAGMASK, CheckFlagMask},
      {'e', &Settings::EXTENDED},
  };
  // OUTFASTA is absent because the consensus file is optional.
  static const common::RequiredOption<Settings> kRequired[] = {
      {&Settings::SAM, "Invalid arguments. Specify SAM file.\n"},
      {&Settings::REFFASTA, "Invalid arguments. Specify reference sequence.\n"},
      {&Settings::OUTFILE, "Invalid arguments. Specify output file.\n"},
  };
  static const common::CommandLineSpec<Settings> kSpec = {kOptions,  kRequired, SetDebug,
                                                          PrintHelp, "Tolvane", true};
  // A nonzero status returns before the texts of -p and -F are turned into numbers, so MinFraction
  // and SkippedFlagBits are not filled in that case.
  if (const int status = common::ParseCommandLine(argc, argv, kSpec, settings); status != 0)
    return status;
  // Checked when they were read, so they parse.
  if (!settings.MINFRACTION.empty()) ParseFraction(settings.MINFRACTION, settings.MinFraction);
  // Without -F the text is empty and SkippedFlagBits keeps its initial 0, which selects no FLAG
  // bit.
  if (!settings.FLAGMASK.empty()) ParseFlagMask(settings.FLAGMASK, settings.SkippedFlagBits);
  return 0;
}

void PrintUsage() {
  common::Print("\n\n");
  common::Print("Usage: Tolvane -i input.sam -f ref.fasta -o out.summary\n");
  common::Print("\n");
  common::Print("Input options (defaults in parentheses):\n");
  common::Print("  -s FILE\twrite consensus sequence to FILE\n");
  common::Print("  -Q INT\tminimum base quality for a base to be tallied [20]\n");
  common::Print("  -q INT\tminimum mapping quality for a read to be tallied [20]\n");
  common::Print(
      "  -l INT\tnum bases to trim from 5' (left) end of each read, after soft clipping\n");
  common::Print(
      "  -r INT\tnum bases to trim from 3' (right) end of each read, after soft clipping\n");
  common::Print("\n\n");
}

// The defaults in brackets are typed into the text, so a changed initial value in Settings must be
// changed here too.
void PrintHelp() {
  common::Print(
      "Tolvane: counts, for every reference position and each of A, C, G and T, the read\n"
      "bases that pass its filters, and writes a count table and a consensus.\n"
      "\n"
      "Usage: Tolvane -i alignments -f ref.fasta -o counts.txt [options]\n"
      "       Tolvane debug | --help | -h | --version\n"
      "\n"
      "  -i FILE   alignments: SAM, gzip/bgzip SAM, BAM or CRAM; - reads standard input\n"
      "  -f FILE   reference FASTA (it also decodes a CRAM input)\n"
      "  -o FILE   count table; a name ending in .gz is written with bgzip and a tabix index\n"
      "  -s FILE   consensus FASTA [none]\n"
      "  -Q INT    count bases of Phred quality above this, 0 to 40 [20]\n"
      "  -q INT    count reads of MAPQ at least this plus 2 [20]\n"
      "  -l INT    bases trimmed from each read's left end, after its soft clips [0]\n"
      "  -r INT    bases trimmed from each read's right end, after its soft clips [0]\n"
      "  -d 1      count reads with insertions, deletions or padding too [0]\n"
      "  -c 1      consensus with deletions and insertions; counts reads with indels [0]\n"
      "  -m INT    consensus: N where fewer reads vote [0]\n"
      "  -p FRAC   consensus: N where the winner has less than this share, 0 to 1 [0]\n"
      "  -F MASK   skip reads with any of these FLAG bits, decimal or 0x hex [0]\n"
      "  -e 1      extended table: Forward and Reverse columns, DEL and INS rows [0]\n"
      "  -t INT    threads; 0 uses every core the process may run on [1]\n"
      "\n"
      "A consensus to deposit: -c 1 -m 10 -p 0.5 -F 0xF04. See man Tolvane.\n");
}

// For -p and -F this passes on the option's text, not the parsed number.
void PrintParameters(const Settings& settings) {
  common::Print("RUN PARAMETERS\n");
  common::PrintSetting("input file: ", settings.SAM);
  common::PrintSetting("reference: ", settings.REFFASTA);
  common::PrintSetting("output file: ", settings.OUTFILE);
  if (!settings.OUTFASTA.empty()) common::PrintSetting("output FASTA: ", settings.OUTFASTA);
  common::PrintSetting("base quality threshold: ", settings.BASEQTHRESHOLD);
  common::PrintSetting("mapping quality threshold: ", settings.MAPQTHRESHOLD);
  common::PrintSetting("left read trimming: ", settings.LEFTTRIM);
  common::PrintSetting("right read trimming: ", settings.RIGHTTRIM);
  // Shown only when asked for, so runs without -d echo as they always have.
  if (settings.INDELS != "0") common::PrintSetting("count reads with indels: ", settings.INDELS);
  // With -c alone the line above is not printed, although CountIndels() is then true.
  if (settings.ConsensusWithIndels())
    common::PrintSetting("consensus with indels: ", settings.CONSENSUSINDELS);
  // An explicit "-m 0" equals the default and prints nothing, whereas "-p 0" and "-F 0" are echoed
  // because their texts are not empty.
  if (settings.MINDEPTH != 0) common::PrintSetting("minimum consensus depth: ", settings.MINDEPTH);
  if (!settings.MINFRACTION.empty())
    common::PrintSetting("minimum consensus fraction: ", settings.MINFRACTION);
  if (!settings.FLAGMASK.empty()) common::PrintSetting("skipped FLAG bits: ", settings.FLAGMASK);
  if (settings.ExtendedTable()) common::PrintSetting("extended table: ", settings.EXTENDED);
  common::Print("\n");
}

}  // namespace tolvane
