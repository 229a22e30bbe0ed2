// SAM alignment records and CIGAR operations.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// One SAM alignment record. Pos and MapQ hold POS and MAPQ minus one; they are
// 64-bit so that the saturated 32-bit field values minus one cannot overflow.
struct SAMRead_t {
  std::string QName;
  int32_t Flag = 0;
  std::string Chr;
  int64_t Pos = 0;
  int64_t MapQ = 0;
  std::string Cigar;
  int32_t TLen = 0;
  std::string Seq;
  std::string Quality;
};

// The mandatory fields of one SAM line as views into the line.
struct SamLineView {
  std::string_view QName, Flag, Chr, Pos, MapQ, Cigar, RNext, PNext, TLen, Seq, Quality;
};

// Splits a SAM line on tabs (empty fields dropped) into its first eleven
// fields; false when the line has fewer than eleven.
[[nodiscard]] bool SplitSamLine(std::string_view line, SamLineView& view);
// The same into the views `slots` point to, QNAME to QUAL in order, so that
// a caller's own structure takes them where they stay.
constexpr size_t kSamFields = 11;
[[nodiscard]] bool SplitSamFields(std::string_view line,
                                  std::string_view* const (&slots)[kSamFields]);

// A line that never reaches the record logic: a header line or an empty line.
[[nodiscard]] inline bool IsSkippedSamLine(std::string_view line) {
  return line.empty() || line[0] == '@';
}

// Fills `read` from a line, reusing its storage; false when the line has
// fewer than eleven fields (the record is then unspecified).
[[nodiscard]] bool ReadSAMInto(std::string_view line, SAMRead_t& read);

// One CIGAR operation. Counts are converted like every number; a negative
// count stands for no bases.
struct CigarOp {
  char Op;
  int32_t Length;
};

// Parses a CIGAR by the expansion rule: every character that is not one of
// "MIDNSHP=X" joins the count text of the next operation letter.
void ParseCigar(std::string_view cigar, std::vector<CigarOp>& ops);

[[nodiscard]] inline bool ConsumesRead(char op) {
  return op == 'M' || op == 'I' || op == 'S' || op == '=' || op == 'X';
}
[[nodiscard]] inline bool IsAlignedBase(char op) { return op == 'M' || op == '=' || op == 'X'; }

// Length of the expansion (one letter per read base): the M, I, S, = and X
// counts added up. The expansion itself is never built: the walks go by
// operation.
int64_t ExpandedLength(const std::vector<CigarOp>& ops);

// Soft-clipped bases at the start and at the end of the expansion.
struct SoftClips {
  int64_t Left = 0;
  int64_t Right = 0;
};
SoftClips CountSoftClips(const std::vector<CigarOp>& ops);

// SEQ or QUAL given as "*": not stored in the record.
[[nodiscard]] inline bool IsNotStored(std::string_view field) {
  return field.size() == 1 && field[0] == '*';
}

// True when the CIGAR text holds an insertion, deletion or padding letter.
[[nodiscard]] inline bool HasIndelOperation(std::string_view cigar) {
  return cigar.find_first_of("IDP") != std::string_view::npos;
}

// Calls visit(readIndex, refPos, length) for every run of read bases that sit
// on the reference (M, = and X), in read order, stopping at `readLength`.
// Skips (N) and deletions (D) move the reference position by their length;
// insertions and soft clips take read bases without a reference position.
template <typename Visit>
void ForEachAlignedRun(const std::vector<CigarOp>& ops, int64_t readLength, int64_t startPos,
                       Visit&& visit) {
  int64_t readIndex = 0;
  int64_t refPos = startPos;
  for (const CigarOp& op : ops) {
    if (readIndex >= readLength) return;
    int64_t length = op.Length;
    if (IsAlignedBase(op.Op)) {
      int64_t run = length < readLength - readIndex ? length : readLength - readIndex;
      if (run > 0) visit(readIndex, refPos, run);
      readIndex += length;
      refPos += length;
    } else if (op.Op == 'I' || op.Op == 'S') {
      readIndex += length;
    } else if (op.Op == 'N' || op.Op == 'D') {
      refPos += length;
    }
  }
}

}  // namespace common
