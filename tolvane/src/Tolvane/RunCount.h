// Adding one aligned run of a read's bases to the count store.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>

#include "PositionTally.h"
#include "common/Alignment.h"
#include "common/ByteTable.h"

namespace tolvane {

// The slot of each text letter.
inline constexpr auto kSlots = common::MakeByteTable<int8_t>(
    [](unsigned char c) { return static_cast<int8_t>(LetterSlot(static_cast<char>(c))); });

// The slots of BAM's 4-bit base codes, through the letters they stand for.
inline constexpr std::array<int8_t, 16> kCodeSlots = [] {
  std::array<int8_t, 16> slots{};
  for (int code = 0; code < 16; ++code)
    slots[static_cast<size_t>(code)] = static_cast<int8_t>(LetterSlot("=ACMGRSVTWYHKDBN"[code]));
  return slots;
}();

// The walk's view of the bases of either format: the slot of each base and
// the base in upper case, as an inserted sequence is written.
struct TextSlots : common::TextBases {
  int Slot(size_t i) const { return kSlots[static_cast<unsigned char>(Seq[i])]; }
  char Letter(size_t i) const {
    const char c = Seq[i];
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
};
struct PackedSlots : common::PackedBases {
  int Slot(size_t i) const { return kCodeSlots[static_cast<size_t>(Code(i))]; }
  char Letter(size_t i) const { return Base(i); }
};
inline TextSlots WithSlots(const common::TextBases& bases) { return {bases}; }
inline PackedSlots WithSlots(const common::PackedBases& bases) { return {bases}; }

// The largest quality a base can have: its character, as a signed byte, less 33.
constexpr uint64_t kMaxQuality = 127 - 33;

// The most that a run of read indexes up to `to` adds to any one counter of
// a position: 1 to a count, a quality to a quality sum, a read position of
// at most `to` to a read-position sum.
inline uint64_t RunBound(int64_t to) { return std::max(static_cast<uint64_t>(to), kMaxQuality); }

// Adds the bases of read indexes [from, to) that pass the quality test at
// positions i + shift: count, quality and read position, in the counts of
// the read's strand (`positions`, with counters numbered from `base`).
// Tested, each addition carries past 32 bits; untested, it is a plain add,
// for counters that cannot wrap (ReferenceCounts::TakeHeadroom): the test
// costs a fifth of the walk.
template <bool kTested, typename Bases>
inline void AddBases(ReferenceCounts& counts, PositionCounts* positions, int base,
                     const Bases& bases, int64_t from, int64_t to, int64_t shift, int threshold) {
  for (int64_t i = from; i < to; ++i) {
    const int q = bases.Quality(static_cast<size_t>(i));
    if (q <= threshold) continue;
    const int slot = bases.Slot(static_cast<size_t>(i));
    if (slot < 0) continue;
    const size_t pos = static_cast<size_t>(i + shift);
    PositionCounts& at = positions[pos];
    if constexpr (kTested) {
      counts.Add(pos, base + kCountCounter + slot, at.Count[slot], 1u);
      if (slot == kSlotN) continue;
      counts.Add(pos, base + kQualityCounter + slot, at.TotalQuality[slot],
                 static_cast<uint32_t>(q));
      counts.Add(pos, base + kReadPositionCounter + slot, at.TotalReadPosition[slot],
                 static_cast<uint64_t>(i + 1));
    } else {
      ++at.Count[slot];
      if (slot == kSlotN) continue;
      at.TotalQuality[slot] += static_cast<uint32_t>(q);
      at.TotalReadPosition[slot] += static_cast<uint32_t>(i + 1);
    }
  }
}

// Adds the sums of many reads on one letter slot (not N) to the counters
// of position `pos` in the counts of one strand (`positions`, counters
// numbered from `base`), with tests.
inline void AddSlotSums(ReferenceCounts& counts, PositionCounts* positions, int base, size_t pos,
                        int slot, uint32_t count, uint32_t quality, uint32_t readPosition) {
  PositionCounts& into = positions[pos];
  counts.Add(pos, base + kCountCounter + slot, into.Count[slot], count);
  counts.Add(pos, base + kQualityCounter + slot, into.TotalQuality[slot], quality);
  counts.Add(pos, base + kReadPositionCounter + slot, into.TotalReadPosition[slot], readPosition);
}

// Counts one aligned run, read indexes [from, to): plainly while its
// stripes have room for what it adds (read positions reach `to` at most),
// tested otherwise. With shared use, the caller holds the run's locks.
template <typename Bases>
inline void CountRun(ReferenceCounts& counts, PositionCounts* positions, int base,
                     const Bases& bases, int64_t from, int64_t to, int64_t shift, int threshold) {
  if (from >= to) return;
  const uint64_t amount = RunBound(to);
  if (counts.TakeHeadroom(static_cast<size_t>(from + shift), static_cast<size_t>(to + shift),
                          amount)) {
    AddBases<false>(counts, positions, base, bases, from, to, shift, threshold);
  } else {
    AddBases<true>(counts, positions, base, bases, from, to, shift, threshold);
  }
}

// CountRun where the run lands, into the counts of the read's strand, under
// the locks of its positions when the store is shared.
template <typename Bases>
inline void CountRunWhereItLands(ReferenceCounts& counts, const Bases& bases, int64_t from,
                                 int64_t to, int64_t shift, int threshold, bool reverse = false) {
  const size_t first = static_cast<size_t>(from + shift);
  const size_t end = static_cast<size_t>(to + shift);
  const bool shared = counts.Shared();
  if (shared) counts.LockRange(first, end);
  int base;
  PositionCounts* positions = counts.StrandData(reverse, base);
  CountRun(counts, positions, base, bases, from, to, shift, threshold);
  if (shared) counts.UnlockRange(first, end);
}

}  // namespace tolvane
