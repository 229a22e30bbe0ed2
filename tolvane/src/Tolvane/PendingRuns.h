// Aligned runs gathered by reference window and counted a window at a time.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "PositionTally.h"
#include "RunCount.h"

namespace tolvane {

// A store far larger than the caches (a bacterium's: 52 bytes a position,
// 260 MB for 5 Mb) costs a walk that adds each read where it lands a trip
// to memory for every counter it touches: on name-grouped reads, which land
// anywhere, that is twice the time of the same reads in coordinate order.
// So the plain walk (no extras) can put its runs aside instead: each run's
// bases that pass the tests, as 16-bit codes (slot and quality), in the
// bucket of the reference window it falls in. When the buckets are full
// (96 MB), each window's runs are counted in one go, while that window's
// counters stay in cache. The sums are those of the direct walk, since they
// do not depend on the order of their additions.
//
// RunArena holds the windows and the memory of the buckets; each worker
// fills buckets of its own (PendingRuns) from it, and CountAll counts every
// window once, on several threads (a window is counted by one of them), at
// a time when no worker adds.
struct PendingRuns;

struct RunArena {
  static constexpr int kWindowShift = 14;  // 16,384 positions: 832 KB of counts
  // A code: the slot in the low kQualityShift bits, the quality above them.
  static constexpr int kQualityShift = 3;
  static constexpr uint16_t kSkipped = 0xffff;             // a base that is not counted
  static constexpr size_t kChunkUnits = 2048;              // 4 KB
  static constexpr size_t kArenaUnits = size_t{48} << 20;  // 96 MB

  // True when the tally's store is worth it for `workers` workers: large,
  // and of windows that are mostly full (not thousands of short contigs).
  [[nodiscard]] static bool Pays(const PositionTally& tally, int workers);

  // Windows for every reference of `tally`, which must outlive this, and
  // buckets of `arenaUnits` units in all (fewer in tests), for runs whose
  // bases are tested against `threshold` (-Q). `countWhenFull`:
  // one worker, which counts everything as soon as the buckets are full;
  // otherwise a worker that finds them full counts its run where it lands,
  // under the store's stripe locks.
  RunArena(PositionTally& tally, bool countWhenFull, int threshold,
           size_t arenaUnits = kArenaUnits);
  // False when the memory could not be had: the walk then counts directly,
  // as it would without buckets, instead of ending the run.
  [[nodiscard]] bool Ready() const { return arena_ != nullptr; }

  // Counts every run put aside in `buckets`, window by window on `threads`
  // threads, and empties them.
  void CountAll(const std::vector<PendingRuns*>& buckets, int threads = 1);
  // True once three quarters of the memory is taken: the caller stops
  // handing out work and counts.
  [[nodiscard]] bool NearlyFull() const {
    return 4 * taken_.load(std::memory_order_relaxed) >= 3 * chunks_;
  }

 private:
  friend struct PendingRuns;
  struct Window {
    ReferenceCounts* Counts;
    size_t First;  // the window's first position
  };
  // A free chunk, or -1 when none is left.
  int64_t TakeChunk() {
    const size_t chunk = taken_.fetch_add(1, std::memory_order_relaxed);
    return chunk < chunks_ ? static_cast<int64_t>(chunk) : -1;
  }
  uint16_t* Chunk(size_t chunk) { return arena_.get() + chunk * kChunkUnits; }

  std::vector<Window> windows_;
  std::vector<size_t> firstWindow_;  // per reference
  struct Free {
    void operator()(uint16_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint16_t[], Free> arena_;
  size_t chunks_;
  std::vector<uint32_t> next_;  // per chunk: the next of its bucket
  std::vector<uint32_t> used_;  // per chunk: the units written
  std::atomic<size_t> taken_{0};
  bool countWhenFull_;
  int threshold_;  // the base-quality threshold, for the runs kept as text
};

// One worker's buckets: a chain of chunks per window. A run is a header and
// a code per position, within one chunk.
struct PendingRuns {
  explicit PendingRuns(RunArena& arena) : arena_(arena), buckets_(arena.windows_.size()) {}

  // Puts aside the bases of read indexes [from, to) of `bases`, at positions
  // i + shift of reference `reference`: what CountRun would add.
  template <typename Bases>
  void Add(size_t reference, const Bases& bases, int64_t from, int64_t to, int64_t shift,
           int threshold) {
    while (from < to) {
      const size_t pos = static_cast<size_t>(from + shift);
      const size_t w = arena_.firstWindow_[reference] + (pos >> RunArena::kWindowShift);
      const int64_t windowEnd =
          static_cast<int64_t>(((pos >> RunArena::kWindowShift) + 1) << RunArena::kWindowShift);
      Bucket& bucket = buckets_[w];
      if (bucket.Fill + kHeaderUnits + 1 > kChunkUnits && !NewChunk(bucket)) {
        CountRunWhereItLands(*arena_.windows_[w].Counts, bases, from, to, shift, threshold);
        return;
      }
      uint16_t* out = arena_.Chunk(bucket.Tail) + bucket.Fill;
      const int64_t room = kChunkUnits - bucket.Fill - kHeaderUnits;
      const int64_t end = std::min({to, windowEnd - shift, from + room});
      const uint32_t text = std::is_same_v<Bases, TextSlots> ? kTextRun : 0;
      const RunHeader header{static_cast<uint32_t>(pos & kWindowMask) | text,
                             static_cast<uint32_t>(end - from), static_cast<uint64_t>(from)};
      std::memcpy(out, &header, sizeof header);
      out += kHeaderUnits;
      if constexpr (std::is_same_v<Bases, TextSlots>) {
        // SAM text is copied as it is, its letters then its quality
        // characters: one unit a position too, and no work a base.
        char* text = reinterpret_cast<char*>(out);
        const size_t n = static_cast<size_t>(end - from);
        std::memcpy(text, bases.Seq.data() + from, n);
        std::memcpy(text + n, bases.Qual.data() + from, n);
      } else {
        for (int64_t i = from; i < end; ++i) {
          const int q = bases.Quality(static_cast<size_t>(i));
          const int slot = bases.Slot(static_cast<size_t>(i));
          *out++ = q <= threshold || slot < 0 ? RunArena::kSkipped
                                              : static_cast<uint16_t>(slot | (q << kQualityShift));
        }
      }
      bucket.Fill += static_cast<uint32_t>(kHeaderUnits + (end - from));
      from = end;
    }
  }

  // Reads in coordinate order gain nothing from it (the counters they touch
  // are in cache already) and would pay for putting their bases aside: the
  // walk notes where each read starts, and after each block Decide keeps the
  // buckets for the next block only when more than a quarter of the reads
  // started in another window than the read before.
  void NoteRead(size_t reference, int64_t startPos) {
    const uint64_t key =
        (uint64_t{reference} << 44) ^ (static_cast<uint64_t>(startPos) >> RunArena::kWindowShift);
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
  friend struct RunArena;
  static constexpr int64_t kChunkUnits = static_cast<int64_t>(RunArena::kChunkUnits);
  static constexpr size_t kWindowMask = (size_t{1} << RunArena::kWindowShift) - 1;
  static constexpr int kQualityShift = RunArena::kQualityShift;
  static constexpr uint32_t kNoChunk = UINT32_MAX;
  static constexpr uint32_t kTextRun = 0x80000000u;  // in Offset: letters and qualities as text
  struct RunHeader {
    uint32_t Offset;     // the first position, within the window, and kTextRun
    uint32_t Length;     // positions
    uint64_t ReadIndex;  // the read index of the first position
  };
  static constexpr int64_t kHeaderUnits = sizeof(RunHeader) / sizeof(uint16_t);
  struct Bucket {
    uint32_t Head = kNoChunk;  // its first chunk
    uint32_t Tail = kNoChunk;  // its last chunk, filled up to Fill
    int64_t Fill = kChunkUnits;
  };
  // A new last chunk for `bucket`; false when none is left and the run is
  // to be counted where it lands.
  [[nodiscard]] bool NewChunk(Bucket& bucket);
  void CountBucket(size_t window);

  RunArena& arena_;
  std::vector<Bucket> buckets_;
  bool active_ = true;
  uint64_t reads_ = 0, jumps_ = 0, lastKey_ = 0;
};

}  // namespace tolvane
