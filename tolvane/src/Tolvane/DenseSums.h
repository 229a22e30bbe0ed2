// A small store's runs counted as they come, many bases at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ExpectedSlots.h"
#include "PendingRuns.h"
#include "PositionTally.h"
#include "RunCount.h"

namespace tolvane {

// Adds the bases of one run that pass the tests and show their position's
// expected slot to dense sums that start at the run's first position:
// count, quality and read position, which counts from `firstReadPosition`.
// Marks each other base that is counted in `others` (1, else 0); true when
// there is one. A base is given as a letter of SAM text (`letters`) or as
// a slot (-1 for a letter not counted), and its quality as a character of
// SAM text, `qualityOffset` less (0 for text, 33 for a record's Phred
// values). A counted base whose quality is past 62 is left to the others,
// so that the sums of a run stay within what its bound allows. No branch a
// base, so that the compiler adds many bases at once.
struct RunBases {
  const uint8_t* Bases;
  const uint8_t* Qualities;
  uint8_t QualityOffset;
  bool Letters;
};
bool SumShownBases(const RunBases& run, const uint8_t* __restrict expected, size_t n, int threshold,
                   uint32_t firstReadPosition, uint32_t* __restrict count,
                   uint32_t* __restrict quality, uint32_t* __restrict readPosition,
                   uint8_t* __restrict others);

// A store that fits in the caches still costs the plain walk three
// additions to scattered counters a base, each a load and a store. So the
// plain walk of a store that RunArena does not pay for counts each run
// through dense sums over the whole store instead: the bases that pass the
// tests and show their position's expected letter are added there many at
// a time (SumShownBases), and the others are kept and added to the store a
// few thousand at a time, which lets their trips to memory overlap. Flush
// adds everything to the store, which is not complete before. The counts
// are those of the direct walk, since sums do not depend on the order of
// their additions. Its own cache lines, so that the sums of one worker
// never slow another's.
struct alignas(64) DenseSums {
  // Zeroed sums over every reference of `tally`, whose positions expect
  // `expected`; both must outlive this. Not Ready when the memory could not
  // be had (the walk then counts directly, instead of ending the run).
  DenseSums(PositionTally& tally, const ExpectedSlots& expected);
  [[nodiscard]] bool Ready() const { return ready_; }
  // True for a store within the caches of a machine (RunArena's windows
  // are for larger ones): sums over all of it stay there too, and touching
  // all of it costs little even when few reads reach it.
  [[nodiscard]] static bool Pays(const PositionTally& tally);
  ~DenseSums();
  DenseSums(const DenseSums&) = delete;
  DenseSums& operator=(const DenseSums&) = delete;
  // Writes every page of the store and of the sums once, on the thread
  // that calls it, before the walk reads them: a page first read maps the
  // zero page, and the write after it copies that page and stops every
  // core to flush its TLB.
  void Touch();

  // Counts the bases of read indexes [from, to) of `bases` at positions
  // i + shift of reference `reference`: what CountRun would add.
  void Count(size_t reference, const TextSlots& bases, int64_t from, int64_t to, int64_t shift,
             int threshold);
  void Count(size_t reference, const PackedSlots& bases, int64_t from, int64_t to, int64_t shift,
             int threshold);
  // Adds every sum and every base kept to the store, and clears them.
  void Flush();

 private:
  template <typename Bases>
  void SumRun(size_t reference, const Bases& bases, const RunBases& run, int64_t from, int64_t to,
              int64_t shift, int threshold);
  void AddOthers();

  // Count, Quality and ReadPosition, n each, in one block from the system.
  struct Sums {
    uint32_t* Count = nullptr;
    uint32_t* Quality = nullptr;
    uint32_t* ReadPosition = nullptr;
    size_t Bytes = 0;
  };
  // A counted base that does not show its position's expected slot.
  struct Other {
    uint32_t Reference;
    uint8_t Slot;
    uint8_t Quality;
    uint32_t ReadPosition;
    size_t Pos;
  };
  static constexpr size_t kOthersKept = 4096;

  PositionTally& tally_;
  const ExpectedSlots& expected_;
  std::vector<Sums> sums_;  // per reference
  // What any one sum has gained since the last Flush, at most (as
  // ReferenceCounts::TakeHeadroom bounds a counter), so that none wraps.
  uint64_t taken_ = 0;
  bool ready_ = true;
  std::vector<Other> others_;
  std::vector<uint8_t> marks_;  // one run's marks of other bases, and room for eight more
  std::vector<int8_t> slots_;   // one record run's slots, and one more
};

}  // namespace tolvane
