// The fields of one alignment from a SAM line or a decoded record.
#include "common/Alignment.h"

#include <array>
#include <charconv>
#include <cstring>

#include "common/Decimal.h"
#include "common/SamText.h"

namespace common {

bool ViewSamLine(std::string_view line, AlignmentView& view) {
  // The text fields go straight into the view, with no copy on the way.
  std::string_view flag, pos, mapQ, unused;
  if (!SplitSamFields(line, {&view.QName, &flag, &view.Chr, &pos, &mapQ, &view.Cigar, &unused,
                             &unused, &view.TLen, &view.Seq, &view.Quality}))
    return false;
  view.Flag = FieldToInt(flag);
  view.Pos = FieldToInt(pos);
  view.MapQ = FieldToInt(mapQ);
  view.Record = nullptr;
  return true;
}

void ViewRecord(const sam_hdr_t* header, const bam1_t* record, AlignmentView& view) {
  const bam1_core_t& core = record->core;
  view.QName = bam_get_qname(record);
  view.Chr = ReferenceName(header, core.tid);
  view.Flag = core.flag;
  view.Pos = core.pos + 1;
  view.MapQ = core.qual;
  // Each cleared on its own: chained, the compiler read the zeros back from
  // memory, and that load waited for every store before it.
  view.Cigar = {};
  view.Seq = {};
  view.Quality = {};
  view.TLen = {};
  view.Record = record;
}

bool ReadCigarOps(const AlignmentView& view, std::vector<CigarOp>& ops) {
  if (!view.Record) {
    ParseCigar(view.Cigar, ops);
    return HasIndelOperation(view.Cigar);
  }
  // The caller's vector is reused from read to read, so the operations of the previous one must go
  // first.
  ops.clear();
  bool hasIndel = false;
  const uint32_t* cigar = bam_get_cigar(view.Record);
  for (uint32_t i = 0; i < view.Record->core.n_cigar; ++i) {
    const char op = bam_cigar_opchr(cigar[i]);
    ops.push_back({op, static_cast<int32_t>(bam_cigar_oplen(cigar[i]))});
    hasIndel = hasIndel || op == 'I' || op == 'D' || op == 'P';
  }
  return hasIndel;
}

BaseCounts CountBases(const AlignmentView& view) {
  BaseCounts counts;
  if (!view.Record) {
    counts.NoSequence = IsNotStored(view.Seq);
    counts.ReadLength = counts.NoSequence ? 0 : static_cast<int64_t>(view.Seq.size());
    counts.QualityLength =
        IsNotStored(view.Quality) ? 0 : static_cast<int64_t>(view.Quality.size());
    return counts;
  }
  const bam1_core_t& core = view.Record->core;
  // A record has no "*" for SEQ; a length of 0 stands for it, and ReadLength is then 0 as on the
  // text path.
  counts.NoSequence = core.l_qseq == 0;
  counts.ReadLength = core.l_qseq;
  const uint8_t* qual = bam_get_qual(view.Record);
  // Qualities not stored are written "*"; so is the one quality of a single
  // base of Phred 9, which then reads as "not stored" too.
  const bool noQuality = core.l_qseq == 0 || qual[0] == 0xff || (core.l_qseq == 1 && qual[0] == 9);
  counts.QualityLength = noQuality ? 0 : core.l_qseq;
  return counts;
}

namespace {
// The letters of every byte of packed bases: the high half's, then the low's.
constexpr std::array<std::array<char, 2>, 256> MakeBasePairs() {
  constexpr char kLetters[] = "=ACMGRSVTWYHKDBN";
  std::array<std::array<char, 2>, 256> pairs{};
  for (int byte = 0; byte < 256; ++byte) pairs[byte] = {kLetters[byte >> 4], kLetters[byte & 15]};
  return pairs;
}
constexpr std::array<std::array<char, 2>, 256> kBasePairs = MakeBasePairs();
}  // namespace

void DecodeBases(const uint8_t* seq, size_t length, char* out) {
  const size_t pairs = length / 2;
  for (size_t i = 0; i < pairs; ++i) std::memcpy(out + 2 * i, kBasePairs[seq[i]].data(), 2);
  if (length % 2 != 0) out[length - 1] = kBasePairs[seq[pairs]][0];
}

void FillSAMRead(const AlignmentView& view, SAMRead_t& read) {
  read.QName.assign(view.QName);
  read.Flag = view.Flag;
  read.Chr.assign(view.Chr);
  read.Pos = view.Pos - 1;
  read.MapQ = view.MapQ - 1;
  if (!view.Record) {
    read.Cigar.assign(view.Cigar);
    read.TLen = DecimalToInt(view.TLen);
    read.Seq.assign(view.Seq);
    read.Quality.assign(view.Quality);
    return;
  }
  const bam1_t* record = view.Record;
  const bam1_core_t& core = record->core;
  read.Cigar.clear();
  if (core.n_cigar == 0) read.Cigar.assign(1, '*');
  const uint32_t* cigar = bam_get_cigar(record);
  for (uint32_t i = 0; i < core.n_cigar; ++i) {
    char digits[16];
    read.Cigar.append(digits,
                      std::to_chars(digits, digits + sizeof digits, bam_cigar_oplen(cigar[i])).ptr);
    read.Cigar += bam_cigar_opchr(cigar[i]);
  }
  // The text's conversion saturates at the 32-bit limits.
  read.TLen = static_cast<int32_t>(core.isize > INT32_MAX   ? INT32_MAX
                                   : core.isize < INT32_MIN ? INT32_MIN
                                                            : core.isize);
  const size_t length = static_cast<size_t>(core.l_qseq);
  if (length == 0) {
    read.Seq.assign(1, '*');
    read.Quality.assign(1, '*');
    return;
  }
  read.Seq.resize(length);
  DecodeBases(bam_get_seq(record), length, read.Seq.data());
  const uint8_t* qual = bam_get_qual(record);
  if (qual[0] == 0xff) {
    read.Quality.assign(1, '*');
    return;
  }
  read.Quality.resize(length);
  for (size_t i = 0; i < length; ++i) read.Quality[i] = static_cast<char>(qual[i] + 33);
}

}  // namespace common
