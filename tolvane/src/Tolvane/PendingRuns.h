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

#include "ExpectedSlots.h"
#include "NarrowCodes.h"
#include "PositionTally.h"
#include "RunCount.h"

namespace tolvane {

// A store far larger than the caches (a bacterium's: 52 bytes a position,
// 260 MB for 5 Mb) costs a walk that adds each read where it lands a trip
// to memory for every counter it touches: on name-grouped reads, which land
// anywhere, that is twice the time of the same reads in coordinate order.
// So the walk can put its runs aside instead: each run's bases, coded with
// whether they pass the tests (see PendingRuns), in the bucket of the
// reference window it falls in (of the read's strand, when the store keeps
// the strands apart). When the buckets are full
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
  // The store that makes it worth it: beyond the caches of a core (and of
  // most of a machine's shared cache).
  static constexpr size_t kLargeStoreBytes = size_t{32} << 20;
  static constexpr int kWindowShift = 14;  // 16,384 positions: 832 KB of counts
  // Units are bytes.
  static constexpr size_t kChunkUnits = 4096;
  static constexpr size_t kArenaUnits = size_t{96} << 20;

  // True when the tally's store is worth it for `workers` workers: large,
  // and of windows that are mostly full (not thousands of short contigs).
  [[nodiscard]] static bool Pays(const PositionTally& tally, int workers);

  // Windows for every reference of `tally`, which must outlive this, with
  // the expected slots of its positions, and
  // buckets of `arenaUnits` units in all (fewer in tests), for runs whose
  // bases are tested against `threshold` (-Q). `countWhenFull`:
  // one worker, which counts everything as soon as the buckets are full;
  // otherwise a worker that finds them full counts its run where it lands,
  // under the store's stripe locks.
  RunArena(PositionTally& tally, ExpectedSlots expected, bool countWhenFull, int threshold,
           size_t arenaUnits = kArenaUnits);
  // False when the memory could not be had: the walk then counts directly,
  // as it would without buckets, instead of ending the run.
  [[nodiscard]] bool Ready() const { return arena_ != nullptr; }
  // The slots its windows expect, for the dense sums of the runs counted as
  // they come.
  [[nodiscard]] const ExpectedSlots& Expected() const { return expected_; }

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
  // A window of one strand's counts: the main ones, or with the extras the
  // reverse strand's.
  struct Window {
    ReferenceCounts* Counts;
    PositionCounts* Data;     // the strand's counts
    int CounterBase;          // their counters' numbers start here
    size_t First;             // the window's first position
    const uint8_t* Expected;  // the expected slots of its positions
    // A main window's reverse-strand window of the same positions, or
    // kNoTwin; a reverse window's is kReverse. The two share the positions'
    // headroom stripes, so one thread counts both.
    size_t Twin;
  };
  static constexpr size_t kNoTwin = SIZE_MAX;
  static constexpr size_t kReverse = SIZE_MAX - 1;
  // One thread's sums of the bases that show their expected letter, for the
  // window it counts. Taken bounds what any one sum has gained (as
  // ReferenceCounts::TakeHeadroom does), so that they stay within 32 bits.
  // A cache line of its own: the counting threads' sums lie side by side,
  // and each writes Taken and OtherBases with every run.
  struct alignas(64) WindowSums {
    std::unique_ptr<uint32_t[]> Count{new uint32_t[kWindowPositions]()};
    std::unique_ptr<uint32_t[]> Quality{new uint32_t[kWindowPositions]()};
    std::unique_ptr<uint32_t[]> ReadPosition{new uint32_t[kWindowPositions]()};
    uint64_t Taken = 0;
    // Per base of a run: whether it is one of the other bases. A run is
    // shorter than a chunk.
    std::unique_ptr<uint8_t[]> OtherMarks{new uint8_t[kChunkUnits + kMarkPadding]()};
    // The other counted bases, added once the sums are: by then the
    // window's counters are in cache, where each would be a trip to memory.
    // Room for a run past the most kept (see CountAll), so that adding one
    // never allocates.
    struct Base {
      uint32_t Offset;  // in the window
      uint8_t Code;     // narrow
      uint64_t ReadPosition;
    };
    std::vector<Base> OtherBases;
  };
  static constexpr size_t kWindowPositions = size_t{1} << kWindowShift;
  // Adds `sums` to the counters of window `window` and clears them.
  void AddSums(size_t window, WindowSums& sums);
  // A free chunk, or -1 when none is left.
  int64_t TakeChunk() {
    const size_t chunk = taken_.fetch_add(1, std::memory_order_relaxed);
    return chunk < chunks_ ? static_cast<int64_t>(chunk) : -1;
  }
  uint8_t* Chunk(size_t chunk) { return arena_.get() + chunk * kChunkUnits; }

  ExpectedSlots expected_;
  std::vector<Window> windows_;      // their Expected point into expected_
  std::vector<size_t> firstWindow_;  // per reference
  // Per reference: its reverse strand's first window (its first window
  // without the extras, whose counts are the strands' together).
  std::vector<size_t> firstReverseWindow_;
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], Free> arena_;
  size_t chunks_;
  std::vector<uint32_t> next_;  // per chunk: the next of its bucket
  std::vector<uint32_t> used_;  // per chunk: the units written
  std::atomic<size_t> taken_{0};
  bool countWhenFull_;
  int threshold_;  // the base-quality threshold, for the runs kept as text
};

// One worker's buckets: a chain of chunks per window. A run is a header and
// its positions, within one chunk, in one of three forms. Most runs take a
// byte a position (a narrow code: the quality times four plus the slot of
// A, C, G or T, or one code for N and one for a base not counted), so the
// buckets hold twice the bases between two counts, and the store, read and
// written back once per count, costs half. A run with a counted base whose
// quality is past kNarrowMaxQuality takes two bytes a position: SAM text as
// it is, letters then quality characters, or a wide code (the slot in the
// low kWideQualityShift bits, the quality above them). A cache line of its
// own: its worker writes its counters with every read, and the workers'
// PendingRuns were allocated side by side (deep bacterial sample at eight
// threads: 0.70 s -> 0.61 s, 5.1 s -> 4.4 s of CPU time, unaligned -> aligned).
struct alignas(64) PendingRuns {
  explicit PendingRuns(RunArena& arena) : arena_(arena), buckets_(arena.windows_.size()) {}

  // Puts aside the bases of read indexes [from, to) of `bases`, at positions
  // i + shift of reference `reference`: what CountRun would add, into the
  // counts of the reverse strand for a `reverse` read when the store keeps
  // them apart.
  template <typename Bases>
  void Add(size_t reference, const Bases& bases, int64_t from, int64_t to, int64_t shift,
           int threshold, bool reverse = false) {
    const size_t first =
        reverse ? arena_.firstReverseWindow_[reference] : arena_.firstWindow_[reference];
    while (from < to) {
      const size_t pos = static_cast<size_t>(from + shift);
      const size_t w = first + (pos >> RunArena::kWindowShift);
      const int64_t windowEnd =
          static_cast<int64_t>(((pos >> RunArena::kWindowShift) + 1) << RunArena::kWindowShift);
      Bucket& bucket = buckets_[w];
      if (bucket.Fill + kHeaderUnits + 2 > kChunkUnits && !NewChunk(bucket)) {
        CountRunWhereItLands(*arena_.windows_[w].Counts, bases, from, to, shift, threshold,
                             reverse);
        return;
      }
      uint8_t* out = arena_.Chunk(bucket.Tail) + bucket.Fill;
      // Room for two bytes a position, in case the run does not fit in one.
      const int64_t room = (kChunkUnits - bucket.Fill - kHeaderUnits) / 2;
      const int64_t end = std::min({to, windowEnd - shift, from + room});
      const size_t n = static_cast<size_t>(end - from);
      uint8_t* codes = out + kHeaderUnits;
      uint32_t kind = 0;
      if (!PutNarrowCodes(bases, from, end, threshold, codes)) {
        if constexpr (std::is_same_v<Bases, TextSlots>) {
          // SAM text is kept as it is, its letters then its quality characters.
          kind = kTextRun;
          std::memcpy(codes, bases.Seq.data() + from, n);
          std::memcpy(codes + n, bases.Qual.data() + from, n);
        } else {
          kind = kWideRun;
          for (int64_t i = from; i < end; ++i, codes += 2) {
            const uint16_t code = WideCode(bases, i, threshold);
            std::memcpy(codes, &code, sizeof code);
          }
        }
      }
      const RunHeader header{static_cast<uint32_t>(pos & kWindowMask) | kind,
                             static_cast<uint32_t>(n), static_cast<uint64_t>(from)};
      std::memcpy(out, &header, sizeof header);
      bucket.Fill += kHeaderUnits + static_cast<int64_t>(kind == 0 ? n : 2 * n);
      FetchAhead(bucket);
      from = end;
    }
  }

  // Reads in coordinate order gain nothing from it (the counters they touch
  // are in cache already) and would pay for putting their bases aside: the
  // walk notes where each read starts, and after each block Decide keeps the
  // buckets for the next block only when more than a quarter of the reads
  // started in another window than the read before, or always once
  // KeepInAnyOrder was called (where counting reads in order as they come
  // costs more than the buckets).
  void NoteRead(size_t reference, int64_t startPos) {
    const uint64_t key =
        (uint64_t{reference} << 44) ^ (static_cast<uint64_t>(startPos) >> RunArena::kWindowShift);
    jumps_ += key != lastKey_;
    lastKey_ = key;
    ++reads_;
  }
  [[nodiscard]] bool Active() const { return active_; }
  void Decide() {
    active_ = anyOrder_ || 4 * jumps_ > reads_;
    jumps_ = reads_ = 0;
  }
  void KeepInAnyOrder() { anyOrder_ = true; }

 private:
  friend struct RunArena;
  static constexpr int64_t kChunkUnits = static_cast<int64_t>(RunArena::kChunkUnits);
  static constexpr size_t kWindowMask = (size_t{1} << RunArena::kWindowShift) - 1;
  static constexpr uint32_t kNoChunk = UINT32_MAX;
  // In a run's Offset, beyond the window's positions: its form.
  static constexpr uint32_t kTextRun = 0x80000000u;
  static constexpr uint32_t kWideRun = 0x40000000u;
  static constexpr uint32_t kRunForms = kTextRun | kWideRun;
  static constexpr int kWideQualityShift = 3;
  static constexpr uint16_t kWideSkipped = 0xffff;

  // Wide codes read back.
  struct WideForm {
    static uint16_t At(const uint8_t* codes, int64_t k) {
      uint16_t code;
      std::memcpy(&code, codes + 2 * k, sizeof code);
      return code;
    }
    static int Quality(uint16_t code) {
      return code == kWideSkipped ? -1000 : code >> kWideQualityShift;
    }
    static int Slot(uint16_t code) { return code & ((1 << kWideQualityShift) - 1); }
  };
  template <typename Bases>
  static uint16_t WideCode(const Bases& bases, int64_t i, int threshold) {
    const int q = bases.Quality(static_cast<size_t>(i));
    const int slot = bases.Slot(static_cast<size_t>(i));
    return q <= threshold || slot < 0 ? kWideSkipped
                                      : static_cast<uint16_t>(slot | (q << kWideQualityShift));
  }
  struct RunHeader {
    uint32_t Offset;     // the first position, within the window, and kTextRun
    uint32_t Length;     // positions
    uint64_t ReadIndex;  // the read index of the first position
  };
  static constexpr int64_t kHeaderUnits = sizeof(RunHeader);
  struct Bucket {
    uint32_t Head = kNoChunk;  // its first chunk
    uint32_t Tail = kNoChunk;  // its last chunk, filled up to Fill
    int64_t Fill = kChunkUnits;
  };
  // The bucket's next run goes where it ends now, many reads later, by
  // which time those lines have left the nearest caches or (in a fresh
  // chunk) never were in them: fetched now, its stores find them there
  // instead of holding up every store behind them.
  void FetchAhead(const Bucket& bucket) {
    const uint8_t* tail = arena_.Chunk(bucket.Tail);
    for (int64_t ahead = 64; ahead <= kFetchedAhead; ahead += 64)
      __builtin_prefetch(tail + std::min(bucket.Fill + ahead, kChunkUnits - 1), 1);
  }
  static constexpr int64_t kFetchedAhead = 192;
  // A new last chunk for `bucket`; false when none is left and the run is
  // to be counted where it lands.
  [[nodiscard]] bool NewChunk(Bucket& bucket);
  void CountBucket(size_t window, RunArena::WindowSums& sums);

  RunArena& arena_;
  std::vector<Bucket> buckets_;
  bool active_ = true;
  bool anyOrder_ = false;
  uint64_t reads_ = 0, jumps_ = 0, lastKey_ = 0;
};

}  // namespace tolvane
