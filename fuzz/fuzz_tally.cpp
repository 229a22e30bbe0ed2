// Fuzz target: Tolvane's tally of SAM lines.
#include "FuzzInput.h"
#include "Tolvane/AlignmentTally.h"
#include "common/Fasta.h"
#include "common/Sam.h"

// The input is a reference, then SAM lines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = AsText(data, size);
  std::string_view fasta = NextPart(rest);
  common::LineReader reader;
  reader.OpenBuffer(fasta);
  std::vector<std::string> names, sequences;
  common::ParseMultiFasta(reader, &names, &sequences);
  tolvane::PositionTally tally;
  tolvane::InitializePositionTally(names, sequences, tally);
  tolvane::TallyScratch scratch;
  // Reads with indels are counted too, so that their walk is fuzzed.
  tolvane::Settings settings;
  settings.INDELS = size % 2 ? "1" : "0";
  int64_t indels = 0;
  reader.OpenBuffer(rest);
  std::string_view line;
  while (reader.NextLine(line))
    if (!common::IsSkippedSamLine(line))
      (void)tolvane::TallySAMLine(line, settings, tally, indels, scratch);
  return 0;
}
