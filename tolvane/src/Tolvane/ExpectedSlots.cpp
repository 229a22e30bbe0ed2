// The letter each reference position most likely shows in the reads.
#include "ExpectedSlots.h"

#include "common/ByteTable.h"

namespace tolvane {

namespace {
// The expected slot of each letter: soft-masked (lower-case) letters as the
// upper-case ones that reads show.
constexpr auto kExpectedSlots = common::MakeByteTable<uint8_t>([](unsigned char c) {
  const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
  const int slot = LetterSlot(upper);
  return slot >= 0 && slot < 4 ? static_cast<uint8_t>(slot) : ExpectedSlots::kNone;
});
}  // namespace

ExpectedSlots::ExpectedSlots(const PositionTally& tally, const std::vector<std::string>& refNames,
                             const std::vector<std::string>& refSequences) {
  size_t positions = 0;
  for (const ReferenceCounts& counts : tally.References) {
    first_.push_back(positions);
    positions += counts.size();
  }
  slots_.assign(positions, kNone);
  for (size_t r = 0; r < refNames.size() && r < refSequences.size(); ++r) {
    auto it = tally.IndexByName.find(refNames[r]);
    if (it == tally.IndexByName.end()) continue;
    const size_t size = tally.References[it->second].size();
    const std::string& letters = refSequences[r];
    uint8_t* slots = slots_.data() + first_[it->second];
    for (size_t i = 0; i < size && i < letters.size(); ++i)
      slots[i] = kExpectedSlots[static_cast<unsigned char>(letters[i])];
  }
}

}  // namespace tolvane
