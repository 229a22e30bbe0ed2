// Reading every alignment line of the input into the tally.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Options.h"
#include "PositionTally.h"
#include "common/AlignmentInput.h"

namespace tolvane {

// How a run of `threads` threads in all shares them for the records of a
// BAM or CRAM input (AlignmentInput::ShareThreads): workers with stores of
// their own have time to decode a BAM's records too.
[[nodiscard]] common::LineReader::RecordWork RecordWorkFor(const PositionTally& tally, int threads);

// Tallies every alignment of `fin` (header and empty lines skipped) on
// `threads` threads. Prints "CIGAR parsing error." for each line whose CIGAR
// does not fit its read, in line order, and the message of the first line
// with fewer than eleven fields, or of an input that cannot be read to its
// end; returns 1 after such a message, else 0. The tally, the messages and
// `numIndels` are the same for every thread count. The reference's records
// (`refNames`, `refSequences`), whose letters most reads show, only make
// counting faster.
[[nodiscard]] int TallyAlignments(common::AlignmentInput& fin, const Settings& settings,
                                  int threads, PositionTally& tally, int64_t& numIndels,
                                  const std::vector<std::string>& refNames,
                                  const std::vector<std::string>& refSequences);

}  // namespace tolvane
