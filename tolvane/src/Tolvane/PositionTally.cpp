// Creating the count store and reading full counters.
#include "PositionTally.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "ProgramStart.h"

namespace tolvane {

const char BASES[4] = {'A', 'C', 'G', 'T'};

// calloc takes large blocks straight from the system, already zeroed.
ReferenceCounts::ReferenceCounts(size_t size) : size_(size) {
  if (size == 0) return;
  data_ = static_cast<PositionCounts*>(std::calloc(size, sizeof(PositionCounts)));
  if (!data_) OutOfMemory();
}

ReferenceCounts::ReferenceCounts(ReferenceCounts&& other) noexcept
    : carries_(std::move(other.carries_)),
      stripes_(std::move(other.stripes_)),
      carryLock_(std::move(other.carryLock_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

ReferenceCounts& ReferenceCounts::operator=(ReferenceCounts&& other) noexcept {
  std::swap(carries_, other.carries_);
  std::swap(stripes_, other.stripes_);
  std::swap(carryLock_, other.carryLock_);
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  return *this;
}

void ReferenceCounts::Share() {
  stripes_.reset(new std::atomic<bool>[(size_ >> kStripeShift) + 1]());
  carryLock_ = std::make_unique<std::mutex>();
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
    while (stripe.exchange(true, std::memory_order_acquire)) {
      while (stripe.load(std::memory_order_relaxed)) CpuRelax();
    }
  }
}

void ReferenceCounts::UnlockRange(size_t from, size_t to) {
  for (size_t s = from >> kStripeShift; s <= (to - 1) >> kStripeShift; ++s)
    stripes_[s].store(false, std::memory_order_release);
}

void MergeCounts(const ReferenceCounts& from, ReferenceCounts& into) {
  for (size_t pos = 0; pos < from.size(); ++pos) {
    const PositionCounts& source = from[pos];
    PositionCounts& target = into[pos];
    for (int slot = 0; slot < kNumSlots; ++slot) {
      const int64_t count = from.Full(pos, kCountCounter + slot, source.Count[slot]);
      if (count == 0) continue;
      into.Add(pos, kCountCounter + slot, target.Count[slot], static_cast<uint64_t>(count));
      if (slot == kSlotN) continue;
      into.Add(
          pos, kQualityCounter + slot, target.TotalQuality[slot],
          static_cast<uint64_t>(from.Full(pos, kQualityCounter + slot, source.TotalQuality[slot])));
      into.Add(pos, kReadPositionCounter + slot, target.TotalReadPosition[slot],
               static_cast<uint64_t>(
                   from.Full(pos, kReadPositionCounter + slot, source.TotalReadPosition[slot])));
    }
  }
}

void ReferenceCounts::AddCarry(size_t pos, int counter, uint64_t high) {
  if (carryLock_) {
    std::lock_guard<std::mutex> guard(*carryLock_);
    carries_[CarryKey(pos, counter)] += high;
  } else {
    carries_[CarryKey(pos, counter)] += high;
  }
}

PositionBase_t ReferenceCounts::Entry(size_t pos, int slot) const {
  const PositionCounts& at = data_[pos];
  PositionBase_t entry;
  entry.Count = Full(pos, kCountCounter + slot, at.Count[slot]);
  if (slot != kSlotN) {
    entry.TotalQuality = Full(pos, kQualityCounter + slot, at.TotalQuality[slot]);
    entry.TotalReadPosition = Full(pos, kReadPositionCounter + slot, at.TotalReadPosition[slot]);
  }
  return entry;
}

ReferenceCounts::~ReferenceCounts() { std::free(data_); }

void InitializePositionTally(const std::vector<std::string>& refNames,
                             const std::vector<std::string>& refSequences, PositionTally& tally) {
  // One store per distinct name, over the longest record of that name.
  std::vector<size_t> lengths;
  for (size_t i = 0; i < refNames.size() && i < refSequences.size(); ++i) {
    auto [it, added] = tally.IndexByName.try_emplace(refNames[i], lengths.size());
    if (added) lengths.push_back(0);
    lengths[it->second] = std::max(lengths[it->second], refSequences[i].size());
  }
  for (size_t length : lengths) tally.References.emplace_back(length);
}

}  // namespace tolvane
