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
// there is one. A base is given as a letter of SAM text (`Letters`) or as
// a record's 4-bit code, a byte each, and its quality as a character of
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
// The portable loop that SumShownBases chooses where no faster form is
// built for the processor; tests compare the two.
bool SumShownBasesPortable(const RunBases& run, const uint8_t* __restrict expected, size_t n,
                           int threshold, uint32_t firstReadPosition, uint32_t* __restrict count,
                           uint32_t* __restrict quality, uint32_t* __restrict readPosition,
                           uint8_t* __restrict others);

// The plain walk adds each base to three scattered counters, a load and a
// store each, with a branch on its quality. So runs that are counted as
// they come (a small store's, and a large one's reads in coordinate order)
// are summed through dense sums instead, a window of 16,384 positions at a
// time: the bases that pass the tests and show their position's expected
// letter are added there many at a time (SumShownBases), and the others are
// kept and added to the store a few thousand at a time, which lets their
// trips to memory overlap. A small store (below RunArena's) keeps sums for
// every window, 12 bytes a position; a large one for eight windows, each
// added to the store (the blocks of 256 positions it reached) when a run
// needs its room and it has not been used for the last 64 runs, and a run
// that finds no room is counted directly. Flush adds everything to the
// store, which is not complete before. The counts are those of the direct
// walk, since sums do not depend on the order of their additions. A store
// that keeps the strands apart has windows over each strand's counts, and a
// run is summed in those of its read's strand. Its own cache lines, so that
// the sums of one worker never slow another's.
struct alignas(64) DenseSums {
  // Sums over the references of `tally`, whose positions expect `expected`;
  // both must outlive this. Not Ready when the memory could not be had (the
  // walk then counts directly, instead of ending the run).
  DenseSums(PositionTally& tally, const ExpectedSlots& expected)
      : DenseSums(tally, expected, KeepsEveryWindow(tally) ? SIZE_MAX : kLargeStoreSums) {}
  // The same with the sums of `windowsKept` windows at most (in tests).
  DenseSums(PositionTally& tally, const ExpectedSlots& expected, size_t windowsKept);
  [[nodiscard]] bool Ready() const { return memory_ != nullptr; }
  ~DenseSums();
  DenseSums(const DenseSums&) = delete;
  DenseSums& operator=(const DenseSums&) = delete;
  static constexpr size_t kLargeStoreSums = 8;
  // True for a store that keeps sums for every window: one within the
  // caches of a machine (RunArena's windows are for larger ones).
  [[nodiscard]] static bool KeepsEveryWindow(const PositionTally& tally);

  // Counts the bases of read indexes [from, to) of `bases` at positions
  // i + shift of reference `reference`: what CountRun would add, into the
  // counts of the reverse strand for a `reverse` read when the store keeps
  // them apart.
  void Count(size_t reference, const TextSlots& bases, int64_t from, int64_t to, int64_t shift,
             int threshold, bool reverse = false);
  void Count(size_t reference, const PackedSlots& bases, int64_t from, int64_t to, int64_t shift,
             int threshold, bool reverse = false);
  // Adds every sum and every base kept to the store, and clears them.
  void Flush();

 private:
  static constexpr int kWindowShift = 14;
  static constexpr size_t kWindowPositions = size_t{1} << kWindowShift;
  static constexpr int kBlockShift = 8;  // 64 blocks a window
  static constexpr uint64_t kRecentRuns = 64;
  static constexpr size_t kOthersKept = 4096;

  struct Window {
    uint32_t Reference;
    bool Reverse;  // over the reverse strand's counts
    size_t First;  // in the reference
    size_t Size;
    int64_t Sums = -1;     // its sums, or -1
    bool Touched = false;  // its counters written once
  };
  // The sums of one window: Count, Quality and ReadPosition, with the
  // blocks of 256 positions that hold any.
  struct Sums {
    uint32_t* Count;
    uint32_t* Quality;
    uint32_t* ReadPosition;
    size_t Positions;
    uint64_t Dirty = 0;
    size_t Window = SIZE_MAX;  // SIZE_MAX while no window had them
    uint64_t LastRun = 0;
  };
  // A counted base that does not show its position's expected slot.
  struct Other {
    uint32_t Reference;
    uint8_t Slot;
    uint8_t Quality;
    bool Reverse;
    uint32_t ReadPosition;
    size_t Pos;
  };

  template <typename Bases>
  void SumRun(size_t reference, const Bases& bases, const RunBases& run, int64_t from, int64_t to,
              int64_t shift, int threshold, bool reverse);
  Sums* SumsFor(size_t window);
  void AddSums(Sums& sums);
  void AddOthers();

  PositionTally& tally_;
  const ExpectedSlots& expected_;
  std::vector<Window> windows_;
  std::vector<size_t> firstWindow_;  // per reference
  // Per reference: its reverse strand's first window (its first window when
  // the store keeps no strands).
  std::vector<size_t> firstReverseWindow_;
  std::vector<Sums> sums_;
  size_t nextVictim_ = 0;  // with fewer sums than windows
  uint64_t runs_ = 0;
  uint32_t* memory_ = nullptr;
  size_t memoryBytes_ = 0;
  // What any one sum has gained since the last Flush, at most (as
  // ReferenceCounts::TakeHeadroom bounds a counter), so that none wraps.
  uint64_t taken_ = 0;
  std::vector<Other> others_;
  std::vector<uint8_t> marks_;  // one run's marks of other bases, and kMarkPadding more
  std::vector<uint8_t> codes_;  // one record run's 4-bit codes, and one more
};

}  // namespace tolvane
