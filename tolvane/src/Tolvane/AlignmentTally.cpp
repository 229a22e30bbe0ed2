// The read filter and the per-base walk of Tolvane.
#include "AlignmentTally.h"

#include <algorithm>

#include "PendingRuns.h"
#include "RunCount.h"
#include "common/AlignmentInput.h"
#include "common/ReadWindow.h"

namespace tolvane {

namespace {
// What the filter and the walk read of one alignment, whatever its format:
// its base counts, and
struct ReadFields : common::BaseCounts {
  std::string_view Chr;
  int64_t MapQ = 0;       // MAPQ as written
  int64_t Pos = 0;        // POS as written (1-based)
  bool HasIndel = false;  // an I, D or P operation
  bool Reverse = false;   // FLAG 0x10: the read is on the reverse strand
};

// Adds one read to the DEL or INS row of a position, with the quality and
// 1-based read position of the base that stands for it.
inline void CountIndel(ReferenceCounts& counts, size_t pos, int row, int quality,
                       int64_t readPosition, bool reverse) {
  PositionExtras& extras = counts.Extras(pos);
  uint32_t* sums = row == kRowDel ? extras.Del : extras.Ins;
  const int first = row == kRowDel ? kDelCounter : kInsCounter;
  counts.Add(pos, first, sums[0], 1u);
  if (quality > 0) counts.Add(pos, first + 1, sums[1], static_cast<uint32_t>(quality));
  counts.Add(pos, first + 2, sums[2], static_cast<uint64_t>(readPosition));
  const int indel = row - kRowDel;
  if (reverse) counts.Add(pos, kReverseIndelCounter + indel, extras.ReverseIndels[indel], 1u);
}

// The walk of a read for the extended table and the consensus with indels:
// the bases as in the plain walk, with their strand, and besides them
//  - each position a deletion covers, when the read's bases on both sides
//    of the deletion lie in the trim window;
//  - each insertion, at the position before it, when the read's bases on
//    both sides lie in the trim window and every inserted base passes the
//    base-quality test; its sequence is kept for the consensus.
// `countRun(from, to, shift)` counts the bases of an aligned run, read
// indexes [from, to) at positions i + shift, on the read's strand. With
// `lockIndels` (shared use) each deletion and insertion is counted under
// the locks of its own positions.
template <typename Bases, typename CountAligned>
void WalkWithIndels(const std::vector<common::CigarOp>& ops, const ReadFields& read,
                    const Bases& bases, const common::ReadWindow& window, int64_t lastQualified,
                    int threshold, bool keepInsertions, ReferenceCounts& counts,
                    std::string& inserted, bool lockIndels, CountAligned&& countRun) {
  const int64_t readLength = read.ReadLength;
  const int64_t refLength = static_cast<int64_t>(counts.size());
  // The quality of a read base, or 0 where it has none.
  auto quality = [&](int64_t i) {
    return i < read.QualityLength ? bases.Quality(static_cast<size_t>(i)) : 0;
  };
  int64_t readIndex = 0;
  int64_t refPos = read.Pos - 1;
  for (const common::CigarOp& op : ops) {
    if (readIndex >= readLength) return;
    const int64_t length = op.Length;
    if (common::IsAlignedBase(op.Op)) {
      const int64_t shift = refPos - readIndex;
      const int64_t from = std::max({readIndex, window.Begin, -shift});
      const int64_t to = std::min({readIndex + length, lastQualified, refLength - shift});
      if (from < to) countRun(from, to, shift);
      readIndex += length;
      refPos += length;
    } else if (op.Op == 'D') {
      const bool flanked = readIndex > 0 && readIndex < readLength &&
                           window.Contains(readIndex - 1) && window.Contains(readIndex);
      if (flanked) {
        const int q = quality(readIndex - 1);
        const int64_t first = std::max<int64_t>(refPos, 0);
        const int64_t last = std::min(refPos + length, refLength);
        const bool locked = lockIndels && first < last;
        if (locked) counts.LockRange(static_cast<size_t>(first), static_cast<size_t>(last));
        for (int64_t pos = first; pos < last; ++pos)
          CountIndel(counts, static_cast<size_t>(pos), kRowDel, q, readIndex, read.Reverse);
        if (locked) counts.UnlockRange(static_cast<size_t>(first), static_cast<size_t>(last));
      }
      refPos += length;
    } else if (op.Op == 'I') {
      const int64_t after = readIndex + length;
      const int64_t pos = refPos - 1;
      bool counted = length > 0 && readIndex > 0 && after < readLength && pos >= 0 &&
                     pos < refLength && window.Contains(readIndex - 1) && window.Contains(after);
      for (int64_t i = readIndex; counted && i < after; ++i)
        counted = i < read.QualityLength && bases.Quality(static_cast<size_t>(i)) > threshold;
      if (counted) {
        const size_t at = static_cast<size_t>(pos);
        if (lockIndels) counts.LockRange(at, at + 1);
        CountIndel(counts, at, kRowIns, quality(readIndex), readIndex + 1, read.Reverse);
        if (lockIndels) counts.UnlockRange(at, at + 1);
        if (keepInsertions) {
          inserted.clear();
          for (int64_t i = readIndex; i < after; ++i)
            inserted += bases.Letter(static_cast<size_t>(i));
          counts.AddInsertion(static_cast<size_t>(pos), inserted);
        }
      }
      readIndex += length;
    } else if (op.Op == 'S') {
      readIndex += length;
    } else if (op.Op == 'N') {
      refPos += length;
    }
  }
}

template <typename Bases>
void TallyRead(const ReadFields& read, const Bases bases, const Settings& settings,
               PositionTally& tally, int64_t& numIndels, TallyScratch& scratch) {
  const std::vector<common::CigarOp>& ops = scratch.Ops;
  // SEQ "*" is a sequence that was not stored: the record has no bases, so
  // its CIGAR has nothing to fit.
  if (!read.NoSequence && common::ExpandedLength(ops) != read.ReadLength) ++scratch.CigarErrors;

  if (read.HasIndel) {
    ++numIndels;
    if (!settings.CountIndels()) return;
  }
  if (read.NoSequence) return;
  ReferenceCounts* counts = tally.Find(read.Chr);
  if (!counts) return;
  // MAPQ is held minus one and must exceed the threshold: reads need MAPQ of
  // at least threshold + 2. The strict test is intended (Tolvane(1), -q).
  if (!(read.MapQ - 1 > settings.MAPQTHRESHOLD)) return;

  const int64_t readLength = read.ReadLength;
  const common::SoftClips clips = common::CountSoftClips(ops);
  const common::ReadWindow window = common::TrimWindow(readLength, clips.Left, clips.Right,
                                                       settings.LEFTTRIM, settings.RIGHTTRIM);
  const int64_t startPos = read.Pos - 1;
  const int64_t refLength = static_cast<int64_t>(counts->size());
  // A base without a quality character fails the quality test, and QUAL "*"
  // (qualities not stored) gives no base a quality.
  const int64_t lastQualified = std::min<int64_t>(window.End, read.QualityLength);
  // Tolvane counts Phred strictly above the threshold (Quellin takes Phred
  // at or above it): both are intended (Tolvane(1) and Quellin(1), -Q).
  const int threshold = settings.BASEQTHRESHOLD;

  const size_t reference = static_cast<size_t>(counts - tally.References.data());
  PendingRuns* pending = scratch.Pending;
  if (pending) pending->NoteRead(reference, startPos);
  if (pending && !pending->Active()) pending = nullptr;

  // Each aligned run goes into the buckets, through the dense sums, or where
  // it lands, into the counts of the read's strand (the same counts for
  // both strands when the store does not keep them apart).
  auto countRun = [&](int64_t from, int64_t to, int64_t shift) {
    if (pending) {
      pending->Add(reference, bases, from, to, shift, threshold, read.Reverse);
    } else if (scratch.Sums) {
      scratch.Sums->Count(reference, bases, from, to, shift, threshold, read.Reverse);
    } else {
      CountRunWhereItLands(*counts, bases, from, to, shift, threshold, read.Reverse);
    }
  };
  if (counts->HasExtras()) {
    // The deletions and insertions, a few reads' worth, are counted where
    // they land, under their own locks when the store is shared.
    WalkWithIndels(ops, read, bases, window, lastQualified, threshold,
                   settings.ConsensusWithIndels(), *counts, scratch.Inserted, counts->Shared(),
                   countRun);
    return;
  }
  common::ForEachAlignedRun(
      ops, readLength, startPos, [&](int64_t readIndex, int64_t refPos, int64_t run) {
        // Read index i sits at refPos + (i - readIndex); keep i inside the window
        // and inside the reference.
        const int64_t shift = refPos - readIndex;
        int64_t from = std::max({readIndex, window.Begin, -shift});
        int64_t to = std::min({readIndex + run, lastQualified, refLength - shift});
        if (from < to) countRun(from, to, shift);
      });
}
}  // namespace

void TallyAlignment(const common::AlignmentView& view, const Settings& settings,
                    PositionTally& tally, int64_t& numIndels, TallyScratch& scratch) {
  if (static_cast<uint32_t>(view.Flag) & settings.SkippedFlags()) return;
  if (common::HasNoCigar(view)) return;
  ReadFields read;
  read.HasIndel = common::ReadCigarOps(view, scratch.Ops);
  read.Chr = view.Chr;
  read.MapQ = view.MapQ;
  read.Pos = view.Pos;
  static_cast<common::BaseCounts&>(read) = common::CountBases(view);
  read.Reverse = (view.Flag & 0x10) != 0;
  VisitBases(view, [&](const auto& of) {
    TallyRead(read, WithSlots(of), settings, tally, numIndels, scratch);
  });
}

int TallySAMLine(std::string_view line, const Settings& settings, PositionTally& tally,
                 int64_t& numIndels, TallyScratch& scratch) {
  common::AlignmentView view;
  if (!common::ViewSamLine(line, view)) return 1;
  TallyAlignment(view, settings, tally, numIndels, scratch);
  return 0;
}

int TallySAMText(std::string_view text, const Settings& settings, PositionTally& tally,
                 int64_t& numIndels, TallyScratch& scratch, uint64_t& lineNumber) {
  const bool whole =
      common::ForEachSamLine(text, lineNumber, [&](const common::AlignmentView& view) {
        TallyAlignment(view, settings, tally, numIndels, scratch);
      });
  return whole ? 0 : 1;
}

}  // namespace tolvane
