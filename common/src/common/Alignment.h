// One alignment as the programs read it, from a SAM line or a decoded record.
#pragma once
#include <htslib/sam.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/Sam.h"

namespace common {

// The fields of one alignment, whatever its format: views into a SAM line,
// or into a decoded BAM or CRAM record whose SAM line reads back as the
// record (HasPlainSamLine), so that both give the same values. Valid while
// the line or the record is.
struct AlignmentView {
  std::string_view QName;
  std::string_view Chr;
  int32_t Flag = 0;  // FLAG, as its text converts
  int64_t Pos = 0;   // POS as written (1-based)
  int64_t MapQ = 0;  // MAPQ as written
  // A line's own CIGAR, SEQ, QUAL and TLEN text; a record's are read from
  // Record instead.
  std::string_view Cigar, Seq, Quality, TLen;
  const bam1_t* Record = nullptr;
};

// Views the fields of a SAM line; false when it has fewer than eleven.
[[nodiscard]] bool ViewSamLine(std::string_view line, AlignmentView& view);
// Views a record that HasPlainSamLine.
void ViewRecord(const sam_hdr_t* header, const bam1_t* record, AlignmentView& view);

// CIGAR "*": the alignment has no operations.
[[nodiscard]] inline bool HasNoCigar(const AlignmentView& view) {
  return view.Record ? view.Record->core.n_cigar == 0 : view.Cigar == "*";
}
// The CIGAR operations into `ops`; true when they hold an I, D or P (for a
// line, when its CIGAR text holds one of those letters).
bool ReadCigarOps(const AlignmentView& view, std::vector<CigarOp>& ops);
// The record as a SAMRead_t, reusing its storage.
void FillSAMRead(const AlignmentView& view, SAMRead_t& read);

// A read's bases and base qualities as SAM text.
struct TextBases {
  std::string_view Seq;
  std::string_view Qual;
  char Base(size_t i) const { return Seq[i]; }
  int Quality(size_t i) const { return static_cast<signed char>(Qual[i]) - 33; }
};

// The same as a record holds them: 4-bit base codes and Phred values, whose
// quality is that of the text character they are written as.
struct PackedBases {
  const uint8_t* Seq;
  const uint8_t* Qual;
  int Code(size_t i) const { return bam_seqi(Seq, i); }
  char Base(size_t i) const { return "=ACMGRSVTWYHKDBN"[Code(i)]; }
  int Quality(size_t i) const {
    return static_cast<signed char>(static_cast<uint8_t>(Qual[i] + 33)) - 33;
  }
};

// Writes a record's `length` 4-bit base codes as their letters at `out`:
// two bases a byte, taken as a pair from a table (Quellin's name-grouped
// BAM at one thread spent 15% of its samples on a base at a time).
void DecodeBases(const uint8_t* seq, size_t length, char* out);

// What a walk reads of the bases: whether SEQ was stored, how many bases and
// quality characters there are (none for QUAL "*"; a record's single base of
// Phred 9 is written "*" too, and reads so).
struct BaseCounts {
  bool NoSequence = false;
  int64_t ReadLength = 0;
  int64_t QualityLength = 0;
};
BaseCounts CountBases(const AlignmentView& view);

// Calls visit(bases) with the view's TextBases or PackedBases, so that a walk
// is compiled once for each and decides the format once per read.
template <typename Visit>
decltype(auto) VisitBases(const AlignmentView& view, Visit&& visit) {
  if (view.Record) return visit(PackedBases{bam_get_seq(view.Record), bam_get_qual(view.Record)});
  const std::string_view quality = IsNotStored(view.Quality) ? std::string_view() : view.Quality;
  return visit(TextBases{view.Seq, quality});
}

}  // namespace common
