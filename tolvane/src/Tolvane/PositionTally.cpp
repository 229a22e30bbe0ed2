// Creating the count store and reading full counters.
#include "PositionTally.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "common/ProgramStart.h"
#include "common/StoreMemory.h"

namespace tolvane {

// Holds each reference's counters in large arrays with one entry per position, plus two maps
// shared by the whole reference: carries for what outgrows a counter's low part, and inserted
// sequences. InitializePositionTally creates the stores, and Share readies one for several
// workers, who then bracket their additions with LockRange and UnlockRange. Readers pass a
// counter's number and its low part to Full. MergeCounts and MergeInsertions fold one store into
// another, and ReleasePositions hands memory back range by range.
const char BASES[4] = {'A', 'C', 'G', 'T'};

namespace {
template <typename T>
T* ZeroedArray(size_t size) {
  if (size == 0) return nullptr;
  // Tested by division, because size * sizeof(T) could wrap round and ask for far too small an
  // array.
  if (size > SIZE_MAX / sizeof(T)) common::OutOfMemory();
  T* array = static_cast<T*>(common::AllocateStore(size * sizeof(T)));
  if (!array) common::OutOfMemory();
  return array;
}
}  // namespace

// One headroom entry per stripe of positions; the + 1 covers a last, partly filled stripe and
// gives an empty reference one entry too.
ReferenceCounts::ReferenceCounts(size_t size)
    : headroom_(new uint64_t[(size >> kStripeShift) + 1]()), size_(size) {
  data_ = ZeroedArray<PositionCounts>(size);
}

// The source is left with null arrays and size 0, so that its destructor does not free the arrays
// taken over here.
ReferenceCounts::ReferenceCounts(ReferenceCounts&& other) noexcept
    : carries_(std::move(other.carries_)),
      insertions_(std::move(other.insertions_)),
      headroom_(std::move(other.headroom_)),
      stripes_(std::move(other.stripes_)),
      carryLock_(std::move(other.carryLock_)),
      insertionLock_(std::move(other.insertionLock_)),
      data_(std::exchange(other.data_, nullptr)),
      reverse_(std::exchange(other.reverse_, nullptr)),
      extras_(std::exchange(other.extras_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

// Swaps everything, so this store's old arrays are freed when `other` is destroyed. size_ has to
// travel with the pointers, as the destructor works out the byte counts from it.
ReferenceCounts& ReferenceCounts::operator=(ReferenceCounts&& other) noexcept {
  std::swap(carries_, other.carries_);
  std::swap(insertions_, other.insertions_);
  std::swap(headroom_, other.headroom_);
  std::swap(stripes_, other.stripes_);
  std::swap(carryLock_, other.carryLock_);
  std::swap(insertionLock_, other.insertionLock_);
  std::swap(data_, other.data_);
  std::swap(reverse_, other.reverse_);
  std::swap(extras_, other.extras_);
  std::swap(size_, other.size_);
  return *this;
}

// A second call keeps the arrays and their counts. A reference of size 0 gets none.
void ReferenceCounts::KeepExtras() {
  if (size_ == 0 || extras_) return;
  reverse_ = ZeroedArray<PositionCounts>(size_);
  extras_ = ZeroedArray<PositionExtras>(size_);
}

// Rows 0 to 3 are bases; any other row is taken relative to kRowDel, which itself gives indel 0.
// Needs KeepExtras first, since both arrays are null without it.
int64_t ReferenceCounts::ReverseCount(size_t pos, int row) const {
  if (row < 4) return Full(pos, kReverseStrand + kCountCounter + row, reverse_[pos].Count[row]);
  const int indel = row - kRowDel;
  return Full(pos, kReverseIndelCounter + indel, extras_[pos].ReverseIndels[indel]);
}

// Call it after KeepExtras, so that the extra arrays exist to be touched, and before the first
// LockRange, which indexes stripes_. No stripe may be held meanwhile: the locks are replaced by
// new, open ones.
void ReferenceCounts::Share(int threads, bool indelsCounted) {
  common::TouchStore(data_, size_ * sizeof(PositionCounts), threads);
  common::TouchStore(reverse_, size_ * sizeof(PositionCounts), threads);
  // The extended table alone: 160 MB of a 5 Mb genome's pages that it
  // would touch for nothing (peak memory at eight threads 760 MB, and
  // 620 MB at one thread, which touches only what it writes).
  if (indelsCounted) common::TouchStore(extras_, size_ * sizeof(PositionExtras), threads);
  stripes_.reset(new std::atomic<bool>[(size_ >> kStripeShift) + 1]());
  GuardCarries();
  insertionLock_ = std::make_unique<std::mutex>();
}

void ReferenceCounts::ReleasePositions(size_t from, size_t to) {
  // A smaller store keeps its pages: handing them back piece by piece cost
  // more than freeing them at the end (phage 4x at eight threads: 0.5 ms
  // more for the table, nothing less at the end).
  constexpr size_t kReleasedStoreBytes = size_t{32} << 20;
  // Only the main counts decide, for all three arrays: at 52 bytes a position, stores from 645,278
  // positions up are released.
  if (size_ * sizeof(PositionCounts) < kReleasedStoreBytes) return;
  const auto release = [&](void* store, size_t width) {
    common::ReleaseStoreRange(store, size_ * width, from * width, to * width);
  };
  release(data_, sizeof(PositionCounts));
  release(reverse_, sizeof(PositionCounts));
  release(extras_, sizeof(PositionExtras));
}

// Threads that count separate positions need no stripe locks, yet their carries go into one map.
// An existing mutex is kept, as a thread may be using it.
void ReferenceCounts::GuardCarries() {
  if (!carryLock_) carryLock_ = std::make_unique<std::mutex>();
}

// Each distinct text is kept once per position: "AC" added with 1 read, again with 1 and then with
// 3 is one entry of 5. The lock is taken only once Share has made it.
void ReferenceCounts::AddInsertion(size_t pos, std::string_view sequence, uint64_t reads) {
  std::unique_lock<std::mutex> guard;
  if (insertionLock_) guard = std::unique_lock<std::mutex>(*insertionLock_);
  InsertedSequences& seen = insertions_[pos];
  for (auto& [text, count] : seen) {
    if (text == sequence) {
      count += reads;
      return;
    }
  }
  seen.emplace_back(std::string(sequence), reads);
}

// Takes no lock and returns a pointer into the map, so it is for use when no worker is adding
// insertions.
const InsertedSequences* ReferenceCounts::Insertions(size_t pos) const {
  auto it = insertions_.find(pos);
  return it == insertions_.end() ? nullptr : &it->second;
}

// Any row but kRowDel is read as insertions. The three counters have consecutive numbers from
// `first`, in the order count, quality, read position. Needs the extras.
PositionBase_t ReferenceCounts::IndelEntry(size_t pos, int row) const {
  const uint32_t* low = row == kRowDel ? extras_[pos].Del : extras_[pos].Ins;
  const int first = row == kRowDel ? kDelCounter : kInsCounter;
  PositionBase_t entry;
  entry.Count = Full(pos, first, low[0]);
  entry.TotalQuality = Full(pos, first + 1, low[1]);
  entry.TotalReadPosition = Full(pos, first + 2, low[2]);
  return entry;
}

namespace {
// A hint to the core that it is spinning: x86's pause, Arm's yield, and on
// other machines a plain reload of the lock.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield" ::: "memory");
#endif
}
}  // namespace

// Spin locks: a read holds a stripe for the few hundred additions of its
// bases, far too short a time to sleep on.
void ReferenceCounts::LockRange(size_t from, size_t to) {
  for (size_t s = from >> kStripeShift; s <= (to - 1) >> kStripeShift; ++s) {
    std::atomic<bool>& stripe = stripes_[s];
    // Waiting is done with plain loads, which leave the cache line shared; the exchange is tried
    // again once the stripe looks free, as another thread may get it first.
    while (stripe.exchange(true, std::memory_order_acquire)) {
      while (stripe.load(std::memory_order_relaxed)) CpuRelax();
    }
  }
}

// Takes the same range as the LockRange before it. The release store makes the additions visible
// to the next thread that acquires the stripe.
void ReferenceCounts::UnlockRange(size_t from, size_t to) {
  for (size_t s = from >> kStripeShift; s <= (to - 1) >> kStripeShift; ++s)
    stripes_[s].store(false, std::memory_order_release);
}

namespace {
// Adds every counter of one strand's counts `source` (numbered from
// `counterBase`) into `target` of `into`.
void MergePosition(const ReferenceCounts& from, ReferenceCounts& into, size_t pos,
                   const PositionCounts& source, PositionCounts& target, int counterBase) {
  for (int slot = 0; slot < kNumSlots; ++slot) {
    const int64_t count = from.Full(pos, counterBase + kCountCounter + slot, source.Count[slot]);
    // This skips the slot's quality and read position too, and so relies on those sums being
    // nonzero only where the count is.
    if (count == 0) continue;
    into.Add(pos, counterBase + kCountCounter + slot, target.Count[slot],
             static_cast<uint64_t>(count));
    // The N slot has a count but no sums.
    if (slot == kSlotN) continue;
    into.Add(pos, counterBase + kQualityCounter + slot, target.TotalQuality[slot],
             static_cast<uint64_t>(
                 from.Full(pos, counterBase + kQualityCounter + slot, source.TotalQuality[slot])));
    into.Add(pos, counterBase + kReadPositionCounter + slot, target.TotalReadPosition[slot],
             static_cast<uint64_t>(from.Full(pos, counterBase + kReadPositionCounter + slot,
                                             source.TotalReadPosition[slot])));
  }
}
}  // namespace

// Not split by position as MergeCounts is: call it once per source, since a second call would add
// the same reads again.
void MergeInsertions(const ReferenceCounts& from, ReferenceCounts& into) {
  for (const auto& [pos, sequences] : from.AllInsertions())
    for (const auto& [text, reads] : sequences) into.AddInsertion(pos, text, reads);
}

// `into` must cover the positions merged and have extras if `from` does. No stripe is locked, so
// threads merging into the same store need ranges that don't overlap, and `from` must no longer
// change.
void MergeCounts(const ReferenceCounts& from, ReferenceCounts& into, size_t first, size_t end) {
  int forwardBase, reverseBase;
  const PositionCounts* forward = from.StrandData(false, forwardBase);
  const PositionCounts* reverse = from.StrandData(true, reverseBase);
  int intoForwardBase, intoReverseBase;
  PositionCounts* intoForward = into.StrandData(false, intoForwardBase);
  PositionCounts* intoReverse = into.StrandData(true, intoReverseBase);
  for (size_t pos = first; pos < std::min(end, from.size()); ++pos) {
    MergePosition(from, into, pos, forward[pos], intoForward[pos], forwardBase);
    // Without extras the main counts hold both strands together, so the position is done.
    if (!from.HasExtras()) continue;
    MergePosition(from, into, pos, reverse[pos], intoReverse[pos], reverseBase);
    const PositionExtras& extras = from.Extras(pos);
    PositionExtras& target = into.Extras(pos);
    for (int k = 0; k < 3; ++k) {
      const int64_t del = from.Full(pos, kDelCounter + k, extras.Del[k]);
      if (del != 0) into.Add(pos, kDelCounter + k, target.Del[k], static_cast<uint64_t>(del));
      const int64_t ins = from.Full(pos, kInsCounter + k, extras.Ins[k]);
      if (ins != 0) into.Add(pos, kInsCounter + k, target.Ins[k], static_cast<uint64_t>(ins));
    }
    for (int k = 0; k < 2; ++k) {
      const int64_t reverseIndels =
          from.Full(pos, kReverseIndelCounter + k, extras.ReverseIndels[k]);
      if (reverseIndels != 0)
        into.Add(pos, kReverseIndelCounter + k, target.ReverseIndels[k],
                 static_cast<uint64_t>(reverseIndels));
    }
  }
}

// Adds to what earlier carries of the same counter left; a first one starts from 0. The mutex
// exists only after GuardCarries or Share, so a lone thread pays for no locking.
void ReferenceCounts::AddCarry(size_t pos, int counter, uint64_t high) {
  if (carryLock_) {
    std::lock_guard<std::mutex> guard(*carryLock_);
    carries_[CarryKey(pos, counter)] += high;
  } else {
    carries_[CarryKey(pos, counter)] += high;
  }
}

ReferenceCounts::~ReferenceCounts() {
  common::FreeStore(data_, size_ * sizeof(PositionCounts));
  common::FreeStore(reverse_, size_ * sizeof(PositionCounts));
  common::FreeStore(extras_, size_ * sizeof(PositionExtras));
}

void InitializePositionTally(const std::vector<std::string>& refNames,
                             const std::vector<std::string>& refSequences, PositionTally& tally,
                             bool extras) {
  // One store per distinct name, over the longest record of that name.
  std::vector<size_t> lengths;
  // Lengths are gathered before any store is made, because a store's size is fixed when it is
  // created. Names chr1, chr2, chr1 with lengths 100, 50, 120 give lengths {120, 50}: two stores,
  // with both chr1 records at index 0.
  for (size_t i = 0; i < refNames.size() && i < refSequences.size(); ++i) {
    auto [it, added] = tally.IndexByName.try_emplace(refNames[i], lengths.size());
    if (added) lengths.push_back(0);
    lengths[it->second] = std::max(lengths[it->second], refSequences[i].size());
  }
  // Created in the order of the indexes given out above, which match References only if the tally
  // was empty at the start.
  for (size_t length : lengths) {
    tally.References.emplace_back(length);
    if (extras) tally.References.back().KeepExtras();
  }
}

}  // namespace tolvane
