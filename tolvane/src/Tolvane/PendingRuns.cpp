// Counting the runs put aside, a reference window at a time.
#include "PendingRuns.h"

#include "RunCount.h"
#include "common/OnThreads.h"

namespace tolvane {

namespace {
// The store that makes it worth it: beyond the caches of a core (and of
// most of a machine's shared cache).
constexpr size_t kLargeStoreBytes = size_t{32} << 20;

// The codes of one run read as its bases, by read index. A base put aside
// as not counted fails every quality test.
template <typename Form>
struct CodedBases {
  const uint8_t* Codes;
  int64_t FirstIndex;
  auto At(size_t i) const { return Form::At(Codes, static_cast<int64_t>(i) - FirstIndex); }
  int Quality(size_t i) const { return Form::Quality(At(i)); }
  int Slot(size_t i) const { return Form::Slot(At(i)); }
};

// A run kept as its SAM text, by read index.
struct CopiedText {
  const char* Seq;
  const char* Qual;
  int64_t FirstIndex;
  int Slot(size_t i) const {
    return kSlots[static_cast<unsigned char>(Seq[static_cast<int64_t>(i) - FirstIndex])];
  }
  int Quality(size_t i) const {
    return static_cast<signed char>(Qual[static_cast<int64_t>(i) - FirstIndex]) - 33;
  }
};
}  // namespace

bool RunArena::Pays(const PositionTally& tally, int workers) {
  size_t positions = 0, windows = 0;
  for (const ReferenceCounts& counts : tally.References) {
    positions += counts.size();
    windows += (counts.size() >> kWindowShift) + 1;
  }
  // Each worker keeps a chunk it fills per window: most of the arena stays
  // for runs. Beyond eight workers, the pauses to count cost what the
  // buckets save (deep bacterial sample, each run after a pause: 18% faster
  // at eight workers, even at ten and twelve, 13% slower at fifteen), so
  // more workers count directly.
  return workers <= 8 && positions * sizeof(PositionCounts) >= kLargeStoreBytes &&
         windows <= (positions >> 10) + 1 &&
         4 * windows * static_cast<size_t>(workers) <= kArenaUnits / kChunkUnits;
}

RunArena::RunArena(PositionTally& tally, bool countWhenFull, int threshold, size_t arenaUnits)
    // malloc, not new: a failure is no reason to end the run.
    : arena_(static_cast<uint8_t*>(std::malloc(arenaUnits))),
      chunks_(arena_ ? arenaUnits / kChunkUnits : 0),
      next_(chunks_),
      used_(chunks_),
      countWhenFull_(countWhenFull),
      threshold_(threshold) {
  for (ReferenceCounts& counts : tally.References) {
    firstWindow_.push_back(windows_.size());
    for (size_t first = 0; first < counts.size(); first += size_t{1} << kWindowShift)
      windows_.push_back({&counts, first});
  }
}

bool PendingRuns::NewChunk(Bucket& bucket) {
  int64_t chunk = arena_.TakeChunk();
  if (chunk < 0 && arena_.countWhenFull_) {
    arena_.CountAll({this});
    chunk = arena_.TakeChunk();
  }
  if (chunk < 0) return false;
  const uint32_t taken = static_cast<uint32_t>(chunk);
  arena_.next_[taken] = kNoChunk;
  if (bucket.Tail == kNoChunk) {
    bucket.Head = taken;
  } else {
    arena_.used_[bucket.Tail] = static_cast<uint32_t>(bucket.Fill);
    arena_.next_[bucket.Tail] = taken;
  }
  bucket.Tail = taken;
  bucket.Fill = 0;
  return true;
}

void PendingRuns::CountBucket(size_t window) {
  Bucket& bucket = buckets_[window];
  if (bucket.Head == kNoChunk) return;
  const RunArena::Window& at = arena_.windows_[window];
  ReferenceCounts& counts = *at.Counts;
  arena_.used_[bucket.Tail] = static_cast<uint32_t>(bucket.Fill);
  for (uint32_t chunk = bucket.Head; chunk != kNoChunk; chunk = arena_.next_[chunk]) {
    const uint8_t* codes = arena_.Chunk(chunk);
    const uint8_t* const end = codes + arena_.used_[chunk];
    while (codes < end) {
      RunHeader run;
      std::memcpy(&run, codes, sizeof run);
      codes += kHeaderUnits;
      const int64_t from = static_cast<int64_t>(run.ReadIndex);
      const int64_t shift = static_cast<int64_t>(at.First + (run.Offset & ~kRunForms)) - from;
      const int64_t to = from + run.Length;
      // The quality test is already taken for codes: every base not skipped
      // passes.
      if (run.Offset & kTextRun) {
        const char* text = reinterpret_cast<const char*>(codes);
        CountRun(counts, counts.data(), 0, CopiedText{text, text + run.Length, from}, from, to,
                 shift, arena_.threshold_);
        codes += 2 * run.Length;
      } else if (run.Offset & kWideRun) {
        CountRun(counts, counts.data(), 0, CodedBases<WideForm>{codes, from}, from, to, shift, -1);
        codes += 2 * run.Length;
      } else {
        CountRun(counts, counts.data(), 0, CodedBases<NarrowForm>{codes, from}, from, to, shift,
                 -1);
        codes += run.Length;
      }
    }
  }
  bucket = Bucket{};
}

void RunArena::CountAll(const std::vector<PendingRuns*>& buckets, int threads) {
  // No worker adds meanwhile, and each window is counted by one thread: the
  // counts need no locks.
  std::atomic<size_t> nextWindow{0};
  common::RunOnThreads(threads, [&](int) {
    for (size_t w; (w = nextWindow.fetch_add(1, std::memory_order_relaxed)) < windows_.size();)
      for (PendingRuns* pending : buckets) pending->CountBucket(w);
  });
  taken_.store(0, std::memory_order_relaxed);
}

}  // namespace tolvane
