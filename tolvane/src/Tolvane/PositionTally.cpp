#include "PositionTally.h"

namespace tolvane {

const char BASES[4] = {'A', 'C', 'G', 'T'};

int LetterSlot(char letter) {
  switch (letter) {
    case 'A': return 0;
    case 'C': return 1;
    case 'G': return 2;
    case 'T': return 3;
    case 'N': return kSlotN;
    default: return -1;
  }
}

void InitializePositionTally(const std::vector<std::string>& refNames,
                             const std::vector<std::string>& refSequences, PositionTally& tally) {
  for (size_t i = 0; i < refNames.size() && i < refSequences.size(); ++i) {
    auto [it, added] = tally.IndexByName.try_emplace(refNames[i], tally.References.size());
    if (added) tally.References.emplace_back();
    std::vector<PositionCounts>& counts = tally.References[it->second];
    if (counts.size() < refSequences[i].size()) counts.resize(refSequences[i].size(), PositionCounts{});
  }
}

PositionBase_t TallyEntry(const PositionTally& tally, std::string_view name, int64_t pos,
                          char letter) {
  const std::vector<PositionCounts>* counts = tally.Find(name);
  int slot = LetterSlot(letter);
  if (!counts || slot < 0 || pos < 0 || pos >= static_cast<int64_t>(counts->size())) return {};
  const PositionCounts& at = (*counts)[static_cast<size_t>(pos)];
  if (slot == kSlotN) return {at.Count[slot], 0, 0};
  return {at.Count[slot], at.TotalQuality[slot], at.TotalReadPosition[slot]};
}

}  // namespace tolvane
