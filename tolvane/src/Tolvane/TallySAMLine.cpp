// The read filter and the per-base walk of Tolvane.
#include "TallySAMLine.h"

#include <algorithm>
#include <array>

#include "ByteTable.h"
#include "Console.h"
#include "Decimal.h"
#include "LineReader.h"
#include "ReadWindow.h"
#include "SamText.h"

namespace tolvane {

namespace {
constexpr auto kSlots = MakeByteTable<int8_t>(
    [](unsigned char c) { return static_cast<int8_t>(LetterSlot(static_cast<char>(c))); });

// The slots of BAM's 4-bit base codes, through the letters they stand for.
constexpr std::array<int8_t, 16> kCodeSlots = [] {
  std::array<int8_t, 16> slots{};
  for (int code = 0; code < 16; ++code)
    slots[static_cast<size_t>(code)] = static_cast<int8_t>(LetterSlot("=ACMGRSVTWYHKDBN"[code]));
  return slots;
}();

// A read's bases and base qualities as SAM text.
struct TextBases {
  std::string_view Seq;
  std::string_view Qual;
  int Slot(size_t i) const { return kSlots[static_cast<unsigned char>(Seq[i])]; }
  int Quality(size_t i) const { return static_cast<signed char>(Qual[i]) - 33; }
};

// The same as a BAM record holds them: 4-bit base codes and Phred values,
// whose quality is that of the text character they are written as.
struct PackedBases {
  const uint8_t* Seq;
  const uint8_t* Qual;
  int Slot(size_t i) const { return kCodeSlots[static_cast<size_t>(bam_seqi(Seq, i))]; }
  int Quality(size_t i) const {
    return static_cast<signed char>(static_cast<uint8_t>(Qual[i] + 33)) - 33;
  }
};

// What the filter and the walk read of one alignment, whatever its format.
struct ReadFields {
  std::string_view Chr;
  int64_t MapQ = 0;           // MAPQ as written
  int64_t Pos = 0;            // POS as written (1-based)
  bool NoSequence = false;    // SEQ "*"
  int64_t ReadLength = 0;     // bases in SEQ
  int64_t QualityLength = 0;  // quality characters (0 for QUAL "*")
  bool HasIndel = false;      // an I, D or P operation
};

template <typename Bases>
void TallyRead(const ReadFields& read, const Bases bases, const Settings& settings,
               PositionTally& tally, int64_t& numIndels, TallyScratch& scratch) {
  const std::vector<CigarOp>& ops = scratch.Ops;
  // SEQ "*" is a sequence that was not stored: the record has no bases, so
  // its CIGAR has nothing to fit.
  if (!read.NoSequence && ExpandedLength(ops) != read.ReadLength) {
    if (scratch.CountCigarErrors) {
      ++scratch.CigarErrors;
    } else {
      Print("CIGAR parsing error.\n");
    }
  }

  if (read.HasIndel) {
    ++numIndels;
    if (!settings.CountIndels()) return;
  }
  if (read.NoSequence) return;
  ReferenceCounts* counts = tally.Find(read.Chr);
  if (!counts) return;
  // MAPQ is held minus one and must exceed the threshold: reads need MAPQ of
  // at least threshold + 2. The strict test is the defined behaviour.
  if (!(read.MapQ - 1 > settings.MAPQTHRESHOLD)) return;

  const int64_t readLength = read.ReadLength;
  const SoftClips clips = CountSoftClips(ops);
  const ReadWindow window =
      TrimWindow(readLength, clips.Left, clips.Right, settings.LEFTTRIM, settings.RIGHTTRIM);
  const int64_t startPos = read.Pos - 1;
  const int64_t refLength = static_cast<int64_t>(counts->size());
  // A base without a quality character fails the quality test, and QUAL "*"
  // (qualities not stored) gives no base a quality.
  const int64_t lastQualified = std::min<int64_t>(window.End, read.QualityLength);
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
    if (shared)
      counts->LockRange(static_cast<size_t>(from + shift), static_cast<size_t>(to + shift));
    for (int64_t i = from; i < to; ++i) {
      const int q = bases.Quality(static_cast<size_t>(i));
      if (q <= threshold) continue;
      const int slot = bases.Slot(static_cast<size_t>(i));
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
    if (shared)
      counts->UnlockRange(static_cast<size_t>(from + shift), static_cast<size_t>(to + shift));
  });
}
}  // namespace

int TallySAMLine(std::string_view line, const Settings& settings, PositionTally& tally,
                 int64_t& numIndels, TallyScratch& scratch) {
  SamLineView fields;
  if (!SplitSamLine(line, fields)) return 1;
  if (fields.Cigar == "*") return 0;
  ParseCigar(fields.Cigar, scratch.Ops);
  ReadFields read;
  read.Chr = fields.Chr;
  read.MapQ = DecimalToInt(fields.MapQ);
  read.Pos = DecimalToInt(fields.Pos);
  read.NoSequence = IsNotStored(fields.Seq);
  read.ReadLength = read.NoSequence ? 0 : static_cast<int64_t>(fields.Seq.size());
  const std::string_view quality =
      IsNotStored(fields.Quality) ? std::string_view() : fields.Quality;
  read.QualityLength = static_cast<int64_t>(quality.size());
  read.HasIndel = HasIndelOperation(fields.Cigar);
  TallyRead(read, TextBases{fields.Seq, quality}, settings, tally, numIndels, scratch);
  return 0;
}

int TallySAMText(std::string_view text, const Settings& settings, PositionTally& tally,
                 int64_t& numIndels, TallyScratch& scratch, uint64_t& lineNumber) {
  std::string_view line;
  for (size_t at = 0; NextTextLine(text, at, line);) {
    ++lineNumber;
    if (IsSkippedSamLine(line)) continue;
    if (TallySAMLine(line, settings, tally, numIndels, scratch) != 0) return 1;
  }
  return 0;
}

int TallyRecord(const sam_hdr_t* header, const bam1_t* record, const Settings& settings,
                PositionTally& tally, int64_t& numIndels, TallyScratch& scratch,
                uint64_t& lineNumber) {
  if (!HasPlainSamLine(header, record)) {
    // The record's text, read line by line as a SAM file would be.
    FormatSamText(header, record, scratch.Text);
    return TallySAMText(scratch.Text, settings, tally, numIndels, scratch, lineNumber);
  }
  ++lineNumber;
  const bam1_core_t& core = record->core;
  if (core.n_cigar == 0) return 0;
  std::vector<CigarOp>& ops = scratch.Ops;
  ops.clear();
  ReadFields read;
  const uint32_t* cigar = bam_get_cigar(record);
  for (uint32_t i = 0; i < core.n_cigar; ++i) {
    const char op = bam_cigar_opchr(cigar[i]);
    ops.push_back({op, static_cast<int32_t>(bam_cigar_oplen(cigar[i]))});
    read.HasIndel = read.HasIndel || op == 'I' || op == 'D' || op == 'P';
  }
  read.Chr = ReferenceName(header, core.tid);
  read.MapQ = core.qual;
  read.Pos = core.pos + 1;
  read.NoSequence = core.l_qseq == 0;
  read.ReadLength = core.l_qseq;
  const uint8_t* qual = bam_get_qual(record);
  // Qualities not stored are written "*"; so is the one quality of a single
  // base of Phred 9, which then reads as "not stored" too.
  const bool noQuality = core.l_qseq == 0 || qual[0] == 0xff || (core.l_qseq == 1 && qual[0] == 9);
  read.QualityLength = noQuality ? 0 : core.l_qseq;
  TallyRead(read, PackedBases{bam_get_seq(record), qual}, settings, tally, numIndels, scratch);
  return 0;
}

}  // namespace tolvane
