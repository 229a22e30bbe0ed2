// The letter each reference position most likely shows in the reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "PositionTally.h"

namespace tolvane {

// Per position of every reference of a tally, the slot of its reference
// letter: the one most reads show. A counted base that shows it can be
// added to dense sums many bases at a time (SumExpected), and the sums to
// that slot's counters once; the other bases are counted one at a time.
// The counts are the same whatever the slots are; only the time they take
// depends on them.
struct ExpectedSlots {
  // The slot of a position without a letter of A, C, G or T: no code's slot
  // is ever 7, so no base shows it.
  static constexpr uint8_t kNone = 7;

  // kNone for every position of `tally`; then the letters of each record
  // (`refNames`, `refSequences`) of a name in it, soft-masked (lower-case)
  // letters as the upper-case ones that reads show.
  ExpectedSlots(const PositionTally& tally, const std::vector<std::string>& refNames = {},
                const std::vector<std::string>& refSequences = {});

  // The slots of reference `reference`'s positions.
  const uint8_t* Of(size_t reference) const { return slots_.data() + first_[reference]; }

 private:
  std::vector<size_t> first_;  // per reference
  std::vector<uint8_t> slots_;
};

}  // namespace tolvane
