// Counting the runs put aside, a reference window at a time.
#include "PendingRuns.h"

#include <utility>

#include "RunCount.h"
#include "common/OnThreads.h"

namespace tolvane {

namespace {
// Other bases kept for one window before they are added: 256 KB. A
// window's counting takes a few thousand.
constexpr size_t kMaxOtherBases = size_t{1} << 14;
constexpr size_t kLine = 64;  // bytes fetched at a time
// How far ahead of the position it adds to AddSums fetches the store:
// about twenty positions, a trip to memory's worth of them.
constexpr size_t kStoreAhead = 1024;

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
    windows += ((counts.size() >> kWindowShift) + 1) * (counts.HasExtras() ? 2 : 1);
  }
  // Each worker keeps a chunk it fills per window: most of the arena stays
  // for runs. At any count of workers that leaves them room, the buckets
  // beat counting under the stripe locks (deep bacterial sample, median of
  // seven: 0.42 s against 0.22 s at twelve workers, 0.43 s against 0.22 s
  // at fifteen).
  return positions * sizeof(PositionCounts) >= kLargeStoreBytes &&
         windows <= (positions >> 10) + 1 &&
         4 * windows * static_cast<size_t>(workers) <= kArenaUnits / kChunkUnits;
}

RunArena::RunArena(PositionTally& tally, ExpectedSlots expected, bool countWhenFull, int threshold,
                   size_t arenaUnits)
    : expected_(std::move(expected)),
      // malloc, not new: a failure is no reason to end the run.
      arena_(static_cast<uint8_t*>(std::malloc(arenaUnits))),
      chunks_(arena_ ? arenaUnits / kChunkUnits : 0),
      next_(chunks_),
      used_(chunks_),
      countWhenFull_(countWhenFull),
      threshold_(threshold) {
  for (size_t r = 0; r < tally.References.size(); ++r) {
    ReferenceCounts& counts = tally.References[r];
    // The windows of one strand's counts; a reverse one is its main one's twin.
    auto addWindows = [&](bool reverse) {
      int base;
      PositionCounts* data = counts.StrandData(reverse, base);
      for (size_t first = 0; first < counts.size(); first += kWindowPositions) {
        if (reverse)
          windows_[firstWindow_.back() + first / kWindowPositions].Twin = windows_.size();
        windows_.push_back(
            {&counts, data, base, first, expected_.Of(r) + first, reverse ? kReverse : kNoTwin});
      }
    };
    firstWindow_.push_back(windows_.size());
    addWindows(false);
    firstReverseWindow_.push_back(counts.HasExtras() ? windows_.size() : firstWindow_.back());
    if (counts.HasExtras()) addWindows(true);
  }
}

void RunArena::AddSums(size_t window, WindowSums& sums) {
  if (sums.Taken == 0 && sums.OtherBases.empty()) return;
  const Window& at = windows_[window];
  ReferenceCounts& counts = *at.Counts;
  const size_t n = std::min(kWindowPositions, counts.size() - at.First);
  const uint8_t* expected = at.Expected;
  const char* const store = reinterpret_cast<const char*>(at.Data + at.First);
  for (size_t k = 0; k < n; ++k) {
    __builtin_prefetch(store + k * sizeof(PositionCounts) + kStoreAhead, 1);
    if (sums.Count[k] == 0) continue;
    AddSlotSums(counts, at.Data, at.CounterBase, at.First + k, expected[k], sums.Count[k],
                sums.Quality[k], sums.ReadPosition[k]);
    sums.Count[k] = sums.Quality[k] = sums.ReadPosition[k] = 0;
  }
  // The window's counters are in cache now.
  for (const WindowSums::Base& base : sums.OtherBases) {
    const int64_t i = static_cast<int64_t>(base.ReadPosition) - 1;
    const int64_t shift = static_cast<int64_t>(at.First + base.Offset) - i;
    AddBases<true>(counts, at.Data, at.CounterBase, CodedBases<NarrowForm>{&base.Code, i}, i, i + 1,
                   shift, -1);
  }
  sums.OtherBases.clear();
  sums.Taken = 0;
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

void PendingRuns::CountBucket(size_t window, RunArena::WindowSums& sums) {
  Bucket& bucket = buckets_[window];
  if (bucket.Head == kNoChunk) return;
  const RunArena::Window& at = arena_.windows_[window];
  ReferenceCounts& counts = *at.Counts;
  const uint8_t* const expected = at.Expected;
  arena_.used_[bucket.Tail] = static_cast<uint32_t>(bucket.Fill);
  for (uint32_t chunk = bucket.Head; chunk != kNoChunk; chunk = arena_.next_[chunk]) {
    const uint8_t* const start = arena_.Chunk(chunk);
    const uint8_t* codes = start;
    const uint8_t* const end = codes + arena_.used_[chunk];
    // The chunks of a bucket lie anywhere in the arena, which is far larger
    // than the caches: the next one is fetched as far as this one is read,
    // so that it is in cache when its turn comes.
    const uint32_t following = arena_.next_[chunk];
    const uint8_t* const ahead = following == kNoChunk ? nullptr : arena_.Chunk(following);
    size_t fetched = 0;
    while (codes < end) {
      if (ahead)
        for (const size_t read = static_cast<size_t>(codes - start) + kLine; fetched < read;
             fetched += kLine)
          __builtin_prefetch(ahead + fetched);
      RunHeader run;
      std::memcpy(&run, codes, sizeof run);
      codes += kHeaderUnits;
      const int64_t from = static_cast<int64_t>(run.ReadIndex);
      const size_t offset = run.Offset & ~kRunForms;
      const int64_t shift = static_cast<int64_t>(at.First + offset) - from;
      const int64_t to = from + run.Length;
      // The quality test is already taken for codes: every base not skipped
      // passes.
      if (run.Offset & kTextRun) {
        const char* text = reinterpret_cast<const char*>(codes);
        CountRun(counts, at.Data, at.CounterBase, CopiedText{text, text + run.Length, from}, from,
                 to, shift, arena_.threshold_);
        codes += 2 * run.Length;
      } else if (run.Offset & kWideRun) {
        CountRun(counts, at.Data, at.CounterBase, CodedBases<WideForm>{codes, from}, from, to,
                 shift, -1);
        codes += 2 * run.Length;
      } else {
        // The bases that show their expected letter go to the sums, the
        // others to the store, as CountRun would add them.
        const uint64_t amount = RunBound(to);
        if (amount > UINT32_MAX) {  // past what a sum holds
          CountRun(counts, at.Data, at.CounterBase, CodedBases<NarrowForm>{codes, from}, from, to,
                   shift, -1);
          codes += run.Length;
          continue;
        }
        // The bound of the direct walk's plain additions (the sums are added
        // with tests).
        (void)counts.TakeHeadroom(at.First + offset, at.First + offset + run.Length, amount);
        if (sums.Taken + amount > UINT32_MAX) arena_.AddSums(window, sums);
        sums.Taken += amount;
        uint8_t* const others = sums.OtherMarks.get();
        if (SumExpected(codes, expected + offset, run.Length, static_cast<uint32_t>(from + 1),
                        sums.Count.get() + offset, sums.Quality.get() + offset,
                        sums.ReadPosition.get() + offset, others)) {
          ForEachMarked(others, run.Length, [&](size_t k) {
            sums.OtherBases.push_back(
                {static_cast<uint32_t>(offset + k), codes[k], static_cast<uint64_t>(from) + k + 1});
          });
          if (sums.OtherBases.size() >= kMaxOtherBases) arena_.AddSums(window, sums);
        }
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
  // Allocated here: a failure on a counting thread could not be reported.
  std::vector<WindowSums> sums(static_cast<size_t>(std::max(threads, 1)));
  for (WindowSums& own : sums) own.OtherBases.reserve(kMaxOtherBases + kChunkUnits);
  common::RunOnThreads(threads, [&](int thread) {
    WindowSums& own = sums[static_cast<size_t>(thread)];
    for (size_t w; (w = nextWindow.fetch_add(1, std::memory_order_relaxed)) < windows_.size();) {
      if (windows_[w].Twin == kReverse) continue;  // counted with its main window
      for (const size_t counted : {w, windows_[w].Twin}) {
        if (counted == kNoTwin) break;
        for (PendingRuns* pending : buckets) pending->CountBucket(counted, own);
        AddSums(counted, own);
      }
    }
  });
  taken_.store(0, std::memory_order_relaxed);
}

}  // namespace tolvane
