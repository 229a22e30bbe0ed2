// Fuzz target: whole runs of the three programs, on files made from the
// input, with options drawn from its first part.
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "Mervick/Run.h"
#include "Quellin/Run.h"
#include "Tolvane/Run.h"

namespace {
int Run(int (*program)(int, const char* const*), const std::vector<std::string>& args) {
  std::vector<const char*> argv{"fuzz"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return program(static_cast<int>(argv.size()), argv.data());
}
}  // namespace

// The input is the option bytes, then a reference, alignments (SAM text),
// query sites, a BED file and variant lines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = AsText(data, size);
  const std::string_view options = NextPart(rest);
  const std::string reference = WriteScratchFile("ref.fa", NextPart(rest));
  const std::string reads = WriteScratchFile("reads.sam", NextPart(rest));
  const std::string sites = WriteScratchFile("sites.txt", NextPart(rest));
  const std::string bed = WriteScratchFile("genes.bed", NextPart(rest));
  const std::string variants = WriteScratchFile("variants.txt", NextPart(rest));
  size_t at = 0;
  auto next = [&]() -> unsigned { return at < options.size() ? uint8_t(options[at++]) : 0; };
  auto number = [&]() { return std::to_string(static_cast<int>(next()) - 8); };
  const std::string out = ScratchDirectory() + "/out", extra = ScratchDirectory() + "/extra";
  // Outputs plain or compressed; filters, trims, -d and Tolvane's consensus
  // and table options from the option bytes; one or three threads.
  const unsigned program = next() % 3, flags = next();
  const std::string suffix = flags & 1 ? ".gz" : ".txt";
  std::vector<std::string> args;
  auto add = [&](std::initializer_list<std::string> more) { args.insert(args.end(), more); };
  if (program == 0) {
    add({"-i", reads, "-f", reference, "-o", out + suffix, "-Q", number(), "-q", number()});
    add({"-l", number(), "-r", number(), "-d", flags & 2 ? "1" : "0", "-t", flags & 4 ? "3" : "1"});
    if (flags & 8) add({"-s", extra + suffix});
    // The consensus with indels, its depth and share, a FLAG filter, the
    // extended table.
    if (flags & 16) add({"-c", "1", "-m", std::to_string(next() % 4), "-p", "0.5"});
    if (flags & 32) add({"-F", std::to_string(next() * 16), "-e", "1"});
    Run(tolvane::RunTolvane, args);
  } else if (program == 1) {
    add({"-s", reads, "-i", sites, "-c", "segment1", "-o", out + suffix, "-Q", number()});
    add({"-q", number(), "-l", number(), "-r", number(), "-d", flags & 2 ? "1" : "0"});
    add({"-h", flags & 16 ? "1" : "0", "-t", flags & 4 ? "3" : "1"});
    if (flags & 8) add({"-u", extra + suffix});
    Run(quellin::RunQuellin, args);
  } else {
    add({"-i", variants, "-f", reference, "-b", bed, "-o", out + ".txt"});
    add({"-n", flags & 2 ? "1" : "0", "-a", flags & 4 ? "1" : "0"});
    Run(mervick::RunMervick, args);
  }
  return 0;
}
