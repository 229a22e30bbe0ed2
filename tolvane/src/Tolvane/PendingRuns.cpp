// Counting the runs put aside, a reference window at a time.
#include "PendingRuns.h"

#include "RunCount.h"

namespace tolvane {

namespace {
// The store that makes it worth it: beyond the caches of a core (and of
// most of a machine's shared cache).
constexpr size_t kLargeStoreBytes = size_t{32} << 20;

// The codes of one run read as its bases, by read index.
struct CodedBases {
  const uint16_t* Codes;
  int64_t FirstIndex;
  uint16_t At(size_t i) const { return Codes[static_cast<int64_t>(i) - FirstIndex]; }
  // A base put aside as not counted fails every quality test.
  int Quality(size_t i) const { return At(i) == PendingRuns::kSkipped ? -1000 : At(i) >> 3; }
  int Slot(size_t i) const { return At(i) & 7; }
};
}  // namespace

bool PendingRuns::Pays(const PositionTally& tally) {
  size_t positions = 0, windows = 0;
  for (const ReferenceCounts& counts : tally.References) {
    positions += counts.size();
    windows += (counts.size() >> kWindowShift) + 1;
  }
  // Each window keeps a chunk it fills: most of the arena stays for runs.
  return positions * sizeof(PositionCounts) >= kLargeStoreBytes &&
         windows <= (positions >> 10) + 1 && 4 * windows <= kArenaUnits / kChunkUnits;
}

PendingRuns::PendingRuns(PositionTally& tally, size_t arenaUnits)
    : arena_(new uint16_t[arenaUnits]),
      next_(arenaUnits / kChunkUnits),
      used_(arenaUnits / kChunkUnits) {
  for (ReferenceCounts& counts : tally.References) {
    firstWindow_.push_back(windows_.size());
    for (size_t first = 0; first < counts.size(); first += size_t{1} << kWindowShift)
      windows_.push_back({&counts, first});
  }
}

void PendingRuns::NewChunk(Window& window) {
  if (chunksTaken_ == next_.size()) CountAll();
  const uint32_t chunk = chunksTaken_++;
  next_[chunk] = kNoChunk;
  if (window.Tail == kNoChunk) {
    window.Head = chunk;
  } else {
    used_[window.Tail] = window.Fill;
    next_[window.Tail] = chunk;
  }
  window.Tail = chunk;
  window.Fill = 0;
}

void PendingRuns::CountWindow(Window& window) {
  ReferenceCounts& counts = *window.Counts;
  used_[window.Tail] = window.Fill;
  for (uint32_t chunk = window.Head; chunk != kNoChunk; chunk = next_[chunk]) {
    const uint16_t* at = arena_.get() + size_t{chunk} * kChunkUnits;
    const uint16_t* const end = at + used_[chunk];
    while (at < end) {
      RunHeader run;
      std::memcpy(&run, at, sizeof run);
      at += kHeaderUnits;
      const int64_t from = static_cast<int64_t>(run.ReadIndex);
      const int64_t shift = static_cast<int64_t>(window.First + run.Offset) - from;
      // The quality test is already taken: every code not skipped passes.
      CountRun(counts, counts.data(), 0, CodedBases{at, from}, from, from + run.Length, shift, -1);
      at += run.Length;
    }
  }
  window.Head = window.Tail = kNoChunk;
  window.Fill = kChunkUnits;
}

void PendingRuns::CountAll() {
  for (Window& window : windows_)
    if (window.Head != kNoChunk) CountWindow(window);
  chunksTaken_ = 0;
}

}  // namespace tolvane
