// Aligned runs gathered by reference window and counted a window at a time.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "PositionTally.h"

namespace tolvane {

// A store far larger than the caches (a bacterium's: 52 bytes a position,
// 260 MB for 5 Mb) costs a walk that adds each read where it lands a trip
// to memory for every counter it touches: on name-grouped reads, which land
// anywhere, that is twice the time of the same reads in coordinate order.
// So the plain walk (one thread, no extras) can put its runs aside instead:
// each run's bases that pass the tests, as 16-bit codes (slot and quality),
// in the bucket of the reference window it falls in. When the buckets are
// full (48 MB), each window's runs are counted in one go, while that
// window's counters stay in cache. The sums are those of the direct walk,
// since they do not depend on the order of their additions.
struct PendingRuns {
  static constexpr int kWindowShift = 14;       // 16,384 positions: 832 KB of counts
  static constexpr uint16_t kSkipped = 0xffff;  // a base that is not counted

  // True when the tally's store is worth it: large, and of windows that are
  // mostly full (not thousands of short contigs).
  [[nodiscard]] static bool Pays(const PositionTally& tally);

  // Windows for every reference of `tally`, which must outlive this, and
  // buckets of `arenaUnits` codes and headers in all (fewer in tests).
  explicit PendingRuns(PositionTally& tally, size_t arenaUnits = kArenaUnits);

  // Puts aside the bases of read indexes [from, to) of `bases`, at positions
  // i + shift of reference `reference`: what CountRun would add. Counts
  // everything put aside first when the buckets are full.
  template <typename Bases>
  void Add(size_t reference, const Bases& bases, int64_t from, int64_t to, int64_t shift,
           int threshold) {
    while (from < to) {
      const size_t pos = static_cast<size_t>(from + shift);
      const size_t w = firstWindow_[reference] + (pos >> kWindowShift);
      const int64_t windowEnd = static_cast<int64_t>(((pos >> kWindowShift) + 1) << kWindowShift);
      uint16_t* out = Room(windows_[w]);
      const int64_t room = static_cast<int64_t>(kChunkUnits - windows_[w].Fill) - kHeaderUnits;
      const int64_t end = std::min({to, windowEnd - shift, from + room});
      const RunHeader header{static_cast<uint32_t>(pos & kWindowMask),
                             static_cast<uint32_t>(end - from), static_cast<uint64_t>(from)};
      std::memcpy(out, &header, sizeof header);
      out += kHeaderUnits;
      for (int64_t i = from; i < end; ++i) {
        const int q = bases.Quality(static_cast<size_t>(i));
        const int slot = bases.Slot(static_cast<size_t>(i));
        *out++ = q <= threshold || slot < 0 ? kSkipped
                                            : static_cast<uint16_t>(slot | (q << kQualityShift));
      }
      windows_[w].Fill += static_cast<uint32_t>(kHeaderUnits + (end - from));
      from = end;
    }
  }
  // Counts every run put aside, window by window, and empties the buckets.
  void CountAll();

  // Reads in coordinate order gain nothing from it (the counters they touch
  // are in cache already) and would pay for putting their bases aside: the
  // walk notes where each read starts, and after each block Decide keeps the
  // buckets for the next block only when more than a quarter of the reads
  // started in another window than the read before.
  void NoteRead(size_t reference, int64_t startPos) {
    const uint64_t key =
        (uint64_t{reference} << 44) ^ (static_cast<uint64_t>(startPos) >> kWindowShift);
    jumps_ += key != lastKey_;
    lastKey_ = key;
    ++reads_;
  }
  [[nodiscard]] bool Active() const { return active_; }
  void Decide() {
    active_ = 4 * jumps_ > reads_;
    jumps_ = reads_ = 0;
  }

 private:
  static constexpr size_t kWindowMask = (size_t{1} << kWindowShift) - 1;
  static constexpr int kQualityShift = 3;
  // The buckets: one arena of chunks of 16-bit units, each window holding a
  // chain of them, so that the memory is the budget whatever the windows
  // take. A run is a header and a code per position, within one chunk.
  static constexpr size_t kChunkUnits = 4096;              // 8 KB
  static constexpr size_t kArenaUnits = size_t{24} << 20;  // 48 MB
  static constexpr uint32_t kNoChunk = UINT32_MAX;
  struct RunHeader {
    uint32_t Offset;     // the first position, within the window
    uint32_t Length;     // positions
    uint64_t ReadIndex;  // the read index of the first position
  };
  static constexpr int64_t kHeaderUnits = sizeof(RunHeader) / sizeof(uint16_t);
  struct Window {
    ReferenceCounts* Counts;
    size_t First;              // the window's first position
    uint32_t Head = kNoChunk;  // its first chunk
    uint32_t Tail = kNoChunk;  // its last chunk, filled up to Fill
    uint32_t Fill = kChunkUnits;
  };
  // Room in `window`'s last chunk for a header and at least one code.
  uint16_t* Room(Window& window) {
    if (window.Fill + kHeaderUnits + 1 > static_cast<int64_t>(kChunkUnits)) NewChunk(window);
    return arena_.get() + size_t{window.Tail} * kChunkUnits + window.Fill;
  }
  void NewChunk(Window& window);
  void CountWindow(Window& window);

  std::vector<Window> windows_;
  std::vector<size_t> firstWindow_;  // per reference
  std::unique_ptr<uint16_t[]> arena_;
  std::vector<uint32_t> next_;  // per chunk: the next of its window
  std::vector<uint32_t> used_;  // per chunk: the units written
  uint32_t chunksTaken_ = 0;
  bool active_ = true;
  uint64_t reads_ = 0, jumps_ = 0, lastKey_ = 0;
};

}  // namespace tolvane
