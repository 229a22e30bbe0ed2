// Creating the count store and reading full counters.
#include "PositionTally.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

namespace tolvane {

const char BASES[4] = {'A', 'C', 'G', 'T'};

// calloc takes large blocks straight from the system, already zeroed.
ReferenceCounts::ReferenceCounts(size_t size) : size_(size) {
  if (size == 0) return;
  data_ = static_cast<PositionCounts*>(std::calloc(size, sizeof(PositionCounts)));
  if (!data_) throw std::bad_alloc();
}

ReferenceCounts::ReferenceCounts(ReferenceCounts&& other) noexcept
    : carries_(std::move(other.carries_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

ReferenceCounts& ReferenceCounts::operator=(ReferenceCounts&& other) noexcept {
  std::swap(carries_, other.carries_);
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  return *this;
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
