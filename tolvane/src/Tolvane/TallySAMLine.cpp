// The read filter and the per-base walk of Tolvane.
#include "TallySAMLine.h"

#include <algorithm>

#include "ByteTable.h"
#include "Console.h"
#include "Decimal.h"
#include "ReadWindow.h"

namespace tolvane {

namespace {
constexpr auto kSlots = MakeByteTable<int8_t>(
    [](unsigned char c) { return static_cast<int8_t>(LetterSlot(static_cast<char>(c))); });
}  // namespace

int TallySAMLine(std::string_view line, const Settings& settings, PositionTally& tally,
                 int64_t& numIndels, TallyScratch& scratch) {
  SamLineView fields;
  if (!SplitSamLine(line, fields)) return 1;
  if (fields.Cigar == "*") return 0;

  std::vector<CigarOp>& ops = scratch.Ops;
  ParseCigar(fields.Cigar, ops);
  // SEQ "*" is a sequence that was not stored: the record has no bases, so
  // its CIGAR has nothing to fit.
  const bool noSequence = IsNotStored(fields.Seq);
  const std::string_view read = fields.Seq;
  const int64_t readLength = noSequence ? 0 : static_cast<int64_t>(read.size());
  if (!noSequence && ExpandedLength(ops) != readLength) {
    if (scratch.CountCigarErrors) {
      ++scratch.CigarErrors;
    } else {
      Print("CIGAR parsing error.\n");
    }
  }

  if (HasIndelOperation(fields.Cigar)) {
    ++numIndels;
    if (!settings.CountIndels()) return 0;
  }
  if (noSequence) return 0;
  ReferenceCounts* counts = tally.Find(fields.Chr);
  if (!counts) return 0;
  // MAPQ is held minus one and must exceed the threshold: reads need MAPQ of
  // at least threshold + 2. The strict test is the defined behaviour.
  if (!(int64_t{DecimalToInt(fields.MapQ)} - 1 > settings.MAPQTHRESHOLD)) return 0;

  const SoftClips clips = CountSoftClips(ops);
  const ReadWindow window =
      TrimWindow(readLength, clips.Left, clips.Right, settings.LEFTTRIM, settings.RIGHTTRIM);
  const int64_t startPos = int64_t{DecimalToInt(fields.Pos)} - 1;
  const int64_t refLength = static_cast<int64_t>(counts->size());
  // A base without a quality character fails the quality test, and QUAL "*"
  // (qualities not stored) gives no base a quality.
  const std::string_view quality =
      IsNotStored(fields.Quality) ? std::string_view() : fields.Quality;
  const int64_t lastQualified = std::min<int64_t>(window.End, static_cast<int64_t>(quality.size()));
  // Tolvane counts Phred strictly above the threshold (Quellin takes Phred
  // at or above it): both are the defined behaviour.
  const int threshold = settings.BASEQTHRESHOLD;
  PositionCounts* positions = counts->data();

  ForEachAlignedRun(ops, readLength, startPos, [&](int64_t readIndex, int64_t refPos, int64_t run) {
    // Read index i sits at refPos + (i - readIndex); keep i inside the window
    // and inside the reference.
    const int64_t shift = refPos - readIndex;
    int64_t from = std::max({readIndex, window.Begin, -shift});
    int64_t to = std::min({readIndex + run, lastQualified, refLength - shift});
    if (from >= to) return;
    const bool shared = counts->Shared();
    if (shared) counts->LockRange(static_cast<size_t>(from + shift), static_cast<size_t>(to + shift));
    for (int64_t i = from; i < to; ++i) {
      const int q = static_cast<signed char>(quality[static_cast<size_t>(i)]) - 33;
      if (q <= threshold) continue;
      const int slot = kSlots[static_cast<unsigned char>(read[static_cast<size_t>(i)])];
      if (slot < 0) continue;
      const size_t pos = static_cast<size_t>(i + shift);
      PositionCounts& at = positions[pos];
      counts->Add(pos, kCountCounter + slot, at.Count[slot], 1u);
      if (slot != kSlotN) {
        counts->Add(pos, kQualityCounter + slot, at.TotalQuality[slot], static_cast<uint32_t>(q));
        counts->Add(pos, kReadPositionCounter + slot, at.TotalReadPosition[slot],
                    static_cast<uint64_t>(i + 1));
      }
    }
    if (shared) counts->UnlockRange(static_cast<size_t>(from + shift), static_cast<size_t>(to + shift));
  });
  return 0;
}

}  // namespace tolvane
