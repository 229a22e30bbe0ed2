// Filtering one alignment and counting its bases.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "DenseSums.h"
#include "Options.h"
#include "PendingRuns.h"
#include "PositionTally.h"
#include "common/Alignment.h"
#include "common/Sam.h"

namespace tolvane {

// Storage reused from one line to the next, so a line allocates nothing. Its
// own cache lines, so that the scratch of one worker thread never slows
// another's.
struct alignas(64) TallyScratch {
  std::vector<common::CigarOp> Ops;
  std::string Text;      // a record's SAM text, for records read through it
  std::string Inserted;  // an inserted sequence, for the consensus with indels
  // Reads whose CIGAR does not fit their bases: "CIGAR parsing error." is
  // printed for each by the caller, in line order.
  int64_t CigarErrors = 0;
  // When set, the walk puts its runs aside in this worker's buckets instead
  // of counting them, while the buckets are active (a store for which
  // RunArena::Pays; with the extras, only the bases go there).
  PendingRuns* Pending = nullptr;
  // Else, when set, the walk counts its runs through these dense sums (a
  // store of this worker's own: a small one, or a large one whose buckets
  // are not active).
  DenseSums* Sums = nullptr;
};

// Filters one alignment (of a SAM line, or of a record) and adds its passing
// bases to the tally; raises `numIndels` for a CIGAR with I, D or P, and refuses such
// a read unless the settings count reads with indels. A read with a FLAG bit
// of -F is skipped as if it were not in the input. Counts a CIGAR that does
// not fit the read in `scratch.CigarErrors`.
void TallyAlignment(const common::AlignmentView& view, const Settings& settings,
                    PositionTally& tally, int64_t& numIndels, TallyScratch& scratch);

// The same for one SAM line. Returns 1, doing nothing, for a line with fewer
// than eleven fields, else 0.
[[nodiscard]] int TallySAMLine(std::string_view line, const Settings& settings,
                               PositionTally& tally, int64_t& numIndels, TallyScratch& scratch);

// The same for every line of SAM text held in memory, header and empty lines skipped; `lineNumber`
// is advanced by every line. Returns 1 at the first line with fewer than eleven fields (the last
// one counted), else 0.
[[nodiscard]] int TallySAMText(std::string_view text, const Settings& settings,
                               PositionTally& tally, int64_t& numIndels, TallyScratch& scratch,
                               uint64_t& lineNumber);

}  // namespace tolvane
