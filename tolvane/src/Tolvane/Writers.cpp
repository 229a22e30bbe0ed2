// Writing the count table rows and the consensus FASTA.
#include "Writers.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "AverageFormat.h"

namespace tolvane {

namespace {
// Room for everything of a row after the reference name.
constexpr size_t kRowTail = 160;

char* WriteAverageColumn(int64_t total, int64_t count, char* p) {
  if (count > 0) {
    p = FormatAverage(static_cast<float>(total) / static_cast<float>(count), p);
  } else {
    *p++ = '0';
  }
  *p++ = '\t';
  return p;
}
}  // namespace

void WriteCountTable(OutputFile& fout, const std::vector<std::string>& refNames,
                     const std::vector<std::string>& refSequences, const PositionTally& tally) {
  fout.Write("Chr\tPos\tBase\tRefBase\tCount\tAvgQ\tAvgReadPos\n");
  // The name and position start all four rows of a position: they are
  // formatted once per position, and rows without counts end in a constant.
  std::string prefix;
  static constexpr std::string_view kNoCountsTail = "0\t0\t0\t\n";
  for (size_t r = 0; r < refNames.size() && r < refSequences.size(); ++r) {
    const std::string& name = refNames[r];
    const std::string& sequence = refSequences[r];
    const ReferenceCounts* counts = tally.Find(name);
    prefix.assign(name);
    prefix += '\t';
    const size_t nameLength = prefix.size();
    for (size_t j = 0; j < sequence.size(); ++j) {
      const bool counted = counts && j < counts->size();
      char digits[24];
      char* end = std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(j) + 1).ptr;
      prefix.resize(nameLength);
      prefix.append(digits, end);
      prefix += '\t';
      for (int b = 0; b < 4; ++b) {
        const bool longPrefix = prefix.size() > OutputFile::kMaxReserve - kRowTail;
        if (longPrefix) fout.Write(prefix);
        char* p = fout.Reserve(longPrefix ? kRowTail : prefix.size() + kRowTail);
        if (!longPrefix) {
          std::memcpy(p, prefix.data(), prefix.size());
          p += prefix.size();
        }
        *p++ = BASES[b];
        *p++ = '\t';
        *p++ = sequence[j];
        *p++ = '\t';
        const PositionBase_t entry = counted ? counts->Entry(j, b) : PositionBase_t{};
        if (entry.Count == 0) {
          std::memcpy(p, kNoCountsTail.data(), kNoCountsTail.size());
          p += kNoCountsTail.size();
        } else {
          p = std::to_chars(p, p + 24, entry.Count).ptr;
          *p++ = '\t';
          p = WriteAverageColumn(entry.TotalQuality, entry.Count, p);
          p = WriteAverageColumn(entry.TotalReadPosition, entry.Count, p);
          *p++ = '\n';
        }
        fout.Commit(p);
      }
    }
  }
}

char ConsensusLetter(const ReferenceCounts& counts, size_t pos) {
  int64_t count[kNumSlots];
  for (int slot = 0; slot < kNumSlots; ++slot)
    count[slot] = counts.Full(pos, kCountCounter + slot, counts[pos].Count[slot]);
  int best = kSlotN;
  for (int b = 0; b < 4; ++b)
    if (count[b] > count[best]) best = b;
  return best == kSlotN ? 'N' : BASES[best];
}

void WriteConsensusFasta(OutputFile& foutf, const std::vector<std::string>& refNames,
                         const std::vector<std::string>& refSequences, const PositionTally& tally) {
  for (size_t r = 0; r < refNames.size() && r < refSequences.size(); ++r) {
    foutf.Put('>');
    foutf.Write(refNames[r]);
    foutf.Put('\n');
    const ReferenceCounts* counts = tally.Find(refNames[r]);
    const size_t length = refSequences[r].size();
    for (size_t j = 0; j < length; ++j) {
      foutf.Put(counts && j < counts->size() ? ConsensusLetter(*counts, j) : 'N');
      if ((j + 1) % 70 == 0) foutf.Put('\n');
    }
    foutf.Put('\n');
  }
}

}  // namespace tolvane
