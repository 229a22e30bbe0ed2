#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
int LetterSlot(char letter);

struct PositionCounts {
  int64_t Count[kNumSlots];
  int64_t TotalQuality[4];
  int64_t TotalReadPosition[4];
};

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Dense counts for each distinct reference name over the longest sequence of
// that name; records sharing a name share their counts.
struct PositionTally {
  std::vector<std::vector<PositionCounts>> References;
  std::unordered_map<std::string, size_t, StringHash, std::equal_to<>> IndexByName;

  // The counts of a reference name, or nullptr for a name not in the reference.
  std::vector<PositionCounts>* Find(std::string_view name) {
    auto it = IndexByName.find(name);
    return it == IndexByName.end() ? nullptr : &References[it->second];
  }
  const std::vector<PositionCounts>* Find(std::string_view name) const {
    return const_cast<PositionTally*>(this)->Find(name);
  }
};

// Zeroed counts for every position of every reference sequence.
void InitializePositionTally(const std::vector<std::string>& refNames,
                             const std::vector<std::string>& refSequences, PositionTally& tally);

// The entry for a name, 0-based position and letter; zero counts when absent.
PositionBase_t TallyEntry(const PositionTally& tally, std::string_view name, int64_t pos,
                          char letter);

}  // namespace tolvane
