// The count store: per position and letter, counts and sums.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/StringHash.h"

namespace tolvane {

// The counts of one letter at one position, as the writers report them.
struct PositionBase_t {
  int64_t Count = 0;
  int64_t TotalQuality = 0;
  int64_t TotalReadPosition = 0;
};

// Letter slots: A, C, G, T, then N. Counts under any other letter, or outside
// a reference, never reach an output, so they are not stored; N counts only
// take part in the consensus vote, so N keeps a count alone.
constexpr int kNumSlots = 5;
constexpr int kSlotN = 4;
extern const char BASES[4];
constexpr int LetterSlot(char letter) {
  switch (letter) {
    case 'A':
      return 0;
    case 'C':
      return 1;
    case 'G':
      return 2;
    case 'T':
      return 3;
    case 'N':
      return kSlotN;
    default:
      return -1;
  }
}

// The low 32 bits of every counter of one position: 52 bytes, so a read's
// walk touches half the memory 64-bit counters would. What a counter carries
// past 32 bits is kept aside by its owner (ReferenceCounts), so sums stay
// exact at any depth.
struct PositionCounts {
  uint32_t Count[kNumSlots];
  uint32_t TotalQuality[4];
  uint32_t TotalReadPosition[4];
};

// Deletions and insertions at one position: counted only for the extended
// table and the consensus with indels, in a store of their own.
struct PositionExtras {
  // Reads whose deletion covers the position: their count and the sums of
  // the quality and the 1-based read position of the base before it.
  uint32_t Del[3];
  // Reads with an insertion right after the position: their count and the
  // sums for the first inserted base.
  uint32_t Ins[3];
  // Of those, the reads on the reverse strand (FLAG 0x10): DEL, then INS.
  uint32_t ReverseIndels[2];
};

// Rows of the extended table beyond A, C, G, T.
constexpr int kRowDel = 4;
constexpr int kRowIns = 5;

// Counter numbers within a position, for the carries. The reverse strand's
// counts (with the extras kept) are a second PositionCounts, numbered after
// the first.
constexpr int kCountCounter = 0;
constexpr int kQualityCounter = kNumSlots;
constexpr int kReadPositionCounter = kNumSlots + 4;
constexpr int kReverseStrand = 16;                     // added to the three above
constexpr int kDelCounter = 2 * kReverseStrand;        // three: count, quality, read position
constexpr int kInsCounter = kDelCounter + 3;           // three, the same
constexpr int kReverseIndelCounter = kInsCounter + 3;  // two: DEL, INS
constexpr int kCountersPerPosition = 64;               // room for all of them
static_assert(kReadPositionCounter + 4 <= kReverseStrand);
static_assert(kReverseIndelCounter + 2 <= kCountersPerPosition);

// The inserted sequences seen after one position (in upper case) and how
// many reads showed each.
using InsertedSequences = std::vector<std::pair<std::string, uint64_t>>;

// The counts of one reference name. The memory comes zeroed from the system,
// so positions that no read reaches take no memory until they are written or
// read, and creating the store costs no pass over it.
struct ReferenceCounts {
  ReferenceCounts() = default;
  explicit ReferenceCounts(size_t size);
  ReferenceCounts(ReferenceCounts&& other) noexcept;
  ReferenceCounts& operator=(ReferenceCounts&& other) noexcept;
  ~ReferenceCounts();

  size_t size() const { return size_; }
  PositionCounts* data() { return data_; }
  const PositionCounts* data() const { return data_; }
  PositionCounts& operator[](size_t i) { return data_[i]; }
  const PositionCounts& operator[](size_t i) const { return data_[i]; }
  PositionCounts* begin() { return data_; }
  PositionCounts* end() { return data_ + size_; }
  const PositionCounts* begin() const { return data_; }
  const PositionCounts* end() const { return data_ + size_; }

  // Adds `amount` to a counter of position `pos`, carrying past 32 bits.
  // With shared use, the caller holds the stripe lock of `pos`.
  template <typename Amount>
  void Add(size_t pos, int counter, uint32_t& low, Amount amount) {
    static_assert(std::is_unsigned_v<Amount>);
    uint64_t high = uint64_t{amount} >> 32;
    if (__builtin_add_overflow(low, static_cast<uint32_t>(amount), &low)) ++high;
    if (high != 0) AddCarry(pos, counter, high);
  }

  // Room for additions without the carry test. Each stripe keeps a bound on
  // what any one of its letter counters (PositionCounts, either strand; the
  // extras are always tested) has gained: a read adds to a counter of a
  // position at most once, and at most `amount` (1 to a count, the quality
  // to a quality sum, the read position to a read-position sum). While the
  // bound stays within 32 bits no counter of the stripe can wrap, so the
  // walk adds plainly; TakeHeadroom adds `amount` to the bound of every
  // stripe of [from, to) and returns false once one is past it, and the walk
  // then tests every addition. Counters set by hand (in tests) need their
  // room taken first. With shared use, the caller holds the stripe locks.
  [[nodiscard]] bool TakeHeadroom(size_t from, size_t to, uint64_t amount) {
    bool room = true;
    for (size_t s = from >> kStripeShift; s <= (to - 1) >> kStripeShift; ++s) {
      headroom_[s] += amount;
      room = room && headroom_[s] <= UINT32_MAX;
    }
    return room;
  }

  // True while no counter of the stripe of `pos` can have wrapped: an
  // addition the walk has taken room for may then be plain.
  [[nodiscard]] bool HasRoom(size_t pos) const {
    return headroom_[pos >> kStripeShift] <= UINT32_MAX;
  }

  // Shared use by several threads: positions fall in stripes of
  // 2^kStripeShift, each with a lock that a thread holds while it adds to
  // positions of that stripe. Counting stays exact and the same for every
  // thread count, since sums do not depend on their order.
  static constexpr int kStripeShift = 10;
  // Share touches the store on `threads` threads; the deletions and
  // insertions only where reads with them are counted (`indelsCounted`):
  // otherwise nothing writes them, and their pages are never needed.
  void Share(int threads, bool indelsCounted);
  // Positions [from, to) will not be read again: in a large store, the
  // pages that hold only them go back to the system (they read as zero
  // after), which then has fewer to free when the process ends.
  void ReleasePositions(size_t from, size_t to);
  // A lock for the counts carried past 32 bits, which several threads may
  // then add to; Share takes one too.
  void GuardCarries();
  [[nodiscard]] bool Shared() const { return stripes_ != nullptr; }
  // Locks the stripes of positions [from, to), in increasing order.
  void LockRange(size_t from, size_t to);
  void UnlockRange(size_t from, size_t to);
  // The whole value of a counter of position `pos` whose low bits are `low`.
  int64_t Full(size_t pos, int counter, uint32_t low) const {
    if (carries_.empty()) return low;
    auto it = carries_.find(CarryKey(pos, counter));
    return static_cast<int64_t>(low + (it == carries_.end() ? 0 : it->second << 32));
  }
  // The full counts of one letter slot at position `pos`. Inline: the table
  // reads it for every row.
  PositionBase_t Entry(size_t pos, int slot) const {
    PositionBase_t entry;
    for (int strand = 0; strand < (reverse_ ? 2 : 1); ++strand) {
      const PositionCounts& at = strand == 0 ? data_[pos] : reverse_[pos];
      const int base = strand == 0 ? 0 : kReverseStrand;
      entry.Count += Full(pos, base + kCountCounter + slot, at.Count[slot]);
      if (slot != kSlotN) {
        entry.TotalQuality += Full(pos, base + kQualityCounter + slot, at.TotalQuality[slot]);
        entry.TotalReadPosition +=
            Full(pos, base + kReadPositionCounter + slot, at.TotalReadPosition[slot]);
      }
    }
    return entry;
  }

  // Deletions, insertions and strands: the reads on the reverse strand are
  // counted in a PositionCounts of their own (so that a base still touches
  // one counter block), and the deletions and insertions in PositionExtras.
  // Zeroed, taken from the system as the main counts are.
  void KeepExtras();
  [[nodiscard]] bool HasExtras() const { return extras_ != nullptr; }
  PositionExtras& Extras(size_t pos) { return extras_[pos]; }
  const PositionExtras& Extras(size_t pos) const { return extras_[pos]; }
  // The counts of the reads of one strand: the main counts for the forward
  // strand (and for every read without the extras), and the reverse
  // strand's own with them; `counterBase` numbers their counters.
  PositionCounts* StrandData(bool reverse, int& counterBase) {
    counterBase = reverse && reverse_ ? kReverseStrand : 0;
    return reverse && reverse_ ? reverse_ : data_;
  }
  const PositionCounts* StrandData(bool reverse, int& counterBase) const {
    return const_cast<ReferenceCounts*>(this)->StrandData(reverse, counterBase);
  }
  // The full count of a letter slot at `pos`, over both strands.
  int64_t TotalCount(size_t pos, int slot) const {
    int64_t count = Full(pos, kCountCounter + slot, data_[pos].Count[slot]);
    if (reverse_)
      count += Full(pos, kReverseStrand + kCountCounter + slot, reverse_[pos].Count[slot]);
    return count;
  }
  // True when every counter is its low 32 bits: the table can then read the
  // counts as they are.
  bool NoCarries() const { return carries_.empty(); }
  // The full DEL (row kRowDel) or INS (kRowIns) counts of position `pos`.
  PositionBase_t IndelEntry(size_t pos, int row) const;
  // The reverse-strand count of a row of the extended table (0 to 3: A to
  // T; DEL; INS).
  int64_t ReverseCount(size_t pos, int row) const;
  // One read's inserted sequence after position `pos`, counted once; with
  // shared use, under a lock of its own.
  void AddInsertion(size_t pos, std::string_view sequence, uint64_t reads = 1);
  // The inserted sequences after `pos`; nullptr when there are none.
  const InsertedSequences* Insertions(size_t pos) const;
  const std::unordered_map<size_t, InsertedSequences>& AllInsertions() const { return insertions_; }

 private:
  static uint64_t CarryKey(size_t pos, int counter) {
    return uint64_t{pos} * kCountersPerPosition + static_cast<uint64_t>(counter);
  }
  void AddCarry(size_t pos, int counter, uint64_t high);

  std::unordered_map<uint64_t, uint64_t> carries_;
  std::unordered_map<size_t, InsertedSequences> insertions_;
  std::unique_ptr<uint64_t[]> headroom_;          // per stripe: see TakeHeadroom
  std::unique_ptr<std::atomic<bool>[]> stripes_;  // spin locks, shared use only
  std::unique_ptr<std::mutex> carryLock_;
  std::unique_ptr<std::mutex> insertionLock_;
  PositionCounts* data_ = nullptr;
  PositionCounts* reverse_ = nullptr;  // with the extras: the reverse strand's counts
  PositionExtras* extras_ = nullptr;
  size_t size_ = 0;
};

// Dense counts for each distinct reference name over the longest sequence of
// that name; records sharing a name share their counts.
struct PositionTally {
  std::vector<ReferenceCounts> References;
  std::unordered_map<std::string, size_t, common::StringHash, std::equal_to<>> IndexByName;

  // The counts of a reference name, or nullptr for a name not in the reference.
  ReferenceCounts* Find(std::string_view name) {
    // A genome of one sequence, the usual case, needs no hash: every read
    // asks, and comparing the name costs a tenth of hashing it.
    if (IndexByName.size() == 1) {
      const auto& [only, index] = *IndexByName.begin();
      return only == name ? &References[index] : nullptr;
    }
    auto it = IndexByName.find(name);
    return it == IndexByName.end() ? nullptr : &References[it->second];
  }
  const ReferenceCounts* Find(std::string_view name) const {
    return const_cast<PositionTally*>(this)->Find(name);
  }
};

// Adds the inserted sequences of `from` into `into`.
void MergeInsertions(const ReferenceCounts& from, ReferenceCounts& into);
// Adds every counter of positions [first, end) of `from` into `into`, of the
// same size. Several threads may merge disjoint positions into one `into`
// once its carries are guarded (GuardCarries).
void MergeCounts(const ReferenceCounts& from, ReferenceCounts& into, size_t first = 0,
                 size_t end = SIZE_MAX);

// Zeroed counts for every position of every reference sequence; with
// `extras`, deletions, insertions and strands are kept too.
void InitializePositionTally(const std::vector<std::string>& refNames,
                             const std::vector<std::string>& refSequences, PositionTally& tally,
                             bool extras = false);

}  // namespace tolvane
