// Aligned runs gathered by reference window and counted a window at a time.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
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
// bases, coded with whether they pass the tests (see PendingRuns), in the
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
  // Units are bytes.
  static constexpr size_t kChunkUnits = 4096;
  static constexpr size_t kArenaUnits = size_t{96} << 20;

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

  // The letters that reads most likely show on reference `reference` of the
  // tally: its sequence. A counted base of a narrow run that shows its
  // position's letter is added to sums of the window, kept apart from the
  // store, many bases at a time; the sums then go to that letter's counters
  // once per window. Any other base is counted one at a time, as it is for
  // a position without a letter of A, C, G or T (or of a reference not
  // given). The counts are the same whatever the letters are; only the time
  // they take depends on them.
  void Expect(size_t reference, std::string_view letters);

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
    size_t First;     // the window's first position
    size_t Expected;  // where its positions' expected slots start in expected_
  };
  // One thread's sums of the bases that show their expected letter, for the
  // window it counts. Taken bounds what any one sum has gained (as
  // ReferenceCounts::TakeHeadroom does), so that they stay within 32 bits.
  struct WindowSums {
    std::unique_ptr<uint32_t[]> Count{new uint32_t[kWindowPositions]()};
    std::unique_ptr<uint32_t[]> Quality{new uint32_t[kWindowPositions]()};
    std::unique_ptr<uint32_t[]> ReadPosition{new uint32_t[kWindowPositions]()};
    uint64_t Taken = 0;
    // Per base of a run: whether it is one of the other bases. A run is
    // shorter than a chunk.
    std::unique_ptr<uint8_t[]> OtherMarks{new uint8_t[kChunkUnits + 8]()};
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
  // The expected slot of a position without a letter of A, C, G or T: no
  // code's slot is ever 7, so no base shows it.
  static constexpr uint8_t kNoExpectedSlot = 7;
  // Adds `sums` to the counters of window `window` and clears them.
  void AddSums(size_t window, WindowSums& sums);
  // A free chunk, or -1 when none is left.
  int64_t TakeChunk() {
    const size_t chunk = taken_.fetch_add(1, std::memory_order_relaxed);
    return chunk < chunks_ ? static_cast<int64_t>(chunk) : -1;
  }
  uint8_t* Chunk(size_t chunk) { return arena_.get() + chunk * kChunkUnits; }

  std::vector<Window> windows_;
  std::vector<size_t> firstWindow_;    // per reference
  std::vector<size_t> firstExpected_;  // per reference
  std::vector<uint8_t> expected_;      // per position of every reference: its expected slot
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
// low kWideQualityShift bits, the quality above them).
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
      if (bucket.Fill + kHeaderUnits + 2 > kChunkUnits && !NewChunk(bucket)) {
        CountRunWhereItLands(*arena_.windows_[w].Counts, bases, from, to, shift, threshold);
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
  static constexpr uint32_t kNoChunk = UINT32_MAX;
  // In a run's Offset, beyond the window's positions: its form.
  static constexpr uint32_t kTextRun = 0x80000000u;
  static constexpr uint32_t kWideRun = 0x40000000u;
  static constexpr uint32_t kRunForms = kTextRun | kWideRun;
  static constexpr int kNarrowMaxQuality = 62;
  static constexpr uint8_t kNarrowN = 252;
  static constexpr uint8_t kNarrowSkipped = 255;
  static constexpr int kWideQualityShift = 3;
  static constexpr uint16_t kWideSkipped = 0xffff;

  // Writes the narrow codes of read indexes [from, end) to `out`; false when
  // a counted base's quality does not fit one.
  template <typename Bases>
  static bool PutNarrowCodes(const Bases& bases, int64_t from, int64_t end, int threshold,
                             uint8_t* out) {
    bool fits = true;
    for (int64_t i = from; i < end; ++i) {
      const int q = bases.Quality(static_cast<size_t>(i));
      const int slot = bases.Slot(static_cast<size_t>(i));
      uint8_t code = kNarrowSkipped;
      if (q > threshold && slot >= 0) {
        fits = fits && (slot == kSlotN || (q >= 0 && q <= kNarrowMaxQuality));
        code = slot == kSlotN ? kNarrowN : static_cast<uint8_t>((q << 2) | slot);
      }
      *out++ = code;
    }
    return fits;
  }
  // The same for SAM text, without a branch or a table a base, so that the
  // compiler can code many bases at once: the slots of A, C, G and T are
  // those of their letters' bits 1 and 2 (A 0, C 1, G 2, T 3), and a
  // quality character is compared as the signed byte it is read as.
  static bool PutNarrowCodes(const TextSlots& bases, int64_t from, int64_t end, int threshold,
                             uint8_t* out) {
    const auto* seq = reinterpret_cast<const uint8_t*>(bases.Seq.data());
    const auto* qual = reinterpret_cast<const int8_t*>(bases.Qual.data());
    const int8_t countedAbove = static_cast<int8_t>(threshold + 33);  // threshold is 0 to 40
    const int8_t narrowUpTo = static_cast<int8_t>(kNarrowMaxQuality + 33);
    // Every byte of a mask is 0 or 0xff: masks, not branches, choose a code.
    auto mask = [](bool b) -> uint8_t { return b ? 0xff : 0; };
    uint8_t wide = 0;
    for (int64_t i = from; i < end; ++i) {
      const uint8_t c = seq[i];
      const int8_t q = qual[i];
      const uint8_t slot = static_cast<uint8_t>(((c >> 1) & 3) ^ ((c >> 2) & 1));
      const uint8_t acgt = mask(c == 'A') | mask(c == 'C') | mask(c == 'G') | mask(c == 'T');
      const uint8_t counted = mask(q > countedAbove);
      const uint8_t coded = static_cast<uint8_t>((static_cast<uint8_t>(q - 33) << 2) | slot);
      const uint8_t other = c == 'N' ? kNarrowN : kNarrowSkipped;
      const uint8_t code = (acgt & coded) | (~acgt & other);
      *out++ = static_cast<uint8_t>((counted & code) | (~counted & kNarrowSkipped));
      wide |= counted & acgt & mask(q > narrowUpTo);
    }
    return wide == 0;
  }
  // The two code forms read back.
  struct NarrowForm {
    static uint8_t At(const uint8_t* codes, int64_t k) { return codes[k]; }
    // True for a counted base of A, C, G or T whose slot is `expected`.
    static bool Shows(uint8_t code, uint8_t expected) {
      return (code < kNarrowN) & ((code & 3) == expected);
    }
    static constexpr uint8_t kSkipped = kNarrowSkipped;
    static int Quality(uint8_t code) { return code == kNarrowSkipped ? -1000 : code >> 2; }
    static int Slot(uint8_t code) { return code >= kNarrowN ? kSlotN : code & 3; }
  };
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
  // A new last chunk for `bucket`; false when none is left and the run is
  // to be counted where it lands.
  [[nodiscard]] bool NewChunk(Bucket& bucket);
  void CountBucket(size_t window, RunArena::WindowSums& sums);
  // Adds the bases of `n` narrow codes that show their expected slot to a
  // window's sums, which start at the run's first position; read positions
  // count from `firstReadPosition`. Marks each other base that is counted in
  // `others` (1, else 0). True when there is one.
  static bool SumExpected(const uint8_t* __restrict codes, const uint8_t* __restrict expected,
                          size_t n, uint32_t firstReadPosition, uint32_t* __restrict count,
                          uint32_t* __restrict quality, uint32_t* __restrict readPosition,
                          uint8_t* __restrict others);

  RunArena& arena_;
  std::vector<Bucket> buckets_;
  bool active_ = true;
  uint64_t reads_ = 0, jumps_ = 0, lastKey_ = 0;
};

}  // namespace tolvane
