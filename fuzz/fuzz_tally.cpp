// Fuzz target: Tolvane's tally of SAM lines.
#include <optional>

#include "FuzzInput.h"
#include "Tolvane/AlignmentTally.h"
#include "Tolvane/DenseSums.h"
#include "Tolvane/PendingRuns.h"
#include "common/Fasta.h"
#include "common/Sam.h"

// The input is a reference, then SAM lines. Its size picks the walk: reads
// with indels counted or not, strands, deletions and insertions kept or not,
// and runs counted where they land, through dense sums, or put aside in the
// buckets of a small arena that fills many times over.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = AsText(data, size);
  std::string_view fasta = NextPart(rest);
  common::LineReader reader;
  reader.OpenBuffer(fasta);
  std::vector<std::string> names, sequences;
  common::ParseMultiFasta(reader, &names, &sequences);
  tolvane::Settings settings;
  settings.INDELS = size % 2 ? "1" : "0";
  settings.EXTENDED = size / 2 % 2 ? "1" : "0";
  settings.CONSENSUSINDELS = size / 4 % 4 == 3 ? "1" : "0";
  tolvane::PositionTally tally;
  tolvane::InitializePositionTally(names, sequences, tally, settings.CountsIndelsAndStrands());
  tolvane::TallyScratch scratch;
  const tolvane::ExpectedSlots expected(tally, names, sequences);
  std::optional<tolvane::RunArena> arena;
  std::optional<tolvane::PendingRuns> pending;
  std::optional<tolvane::DenseSums> sums;
  const size_t walk = size / 16 % 3;
  if (walk == 1) {
    arena.emplace(tally, expected, /*countWhenFull=*/true, settings.BASEQTHRESHOLD,
                  8 * tolvane::RunArena::kChunkUnits);
    if (arena->Ready()) scratch.Pending = &pending.emplace(*arena);
  } else if (walk == 2) {
    sums.emplace(tally, expected);
    if (sums->Ready()) scratch.Sums = &*sums;
  }
  int64_t indels = 0;
  reader.OpenBuffer(rest);
  std::string_view line;
  while (reader.NextLine(line))
    if (!common::IsSkippedSamLine(line))
      (void)tolvane::TallySAMLine(line, settings, tally, indels, scratch);
  if (pending) arena->CountAll({&*pending});
  if (scratch.Sums) sums->Flush();
  return 0;
}
