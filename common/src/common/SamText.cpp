// Formatting a BAM or CRAM record as its SAM line.
#include "common/SamText.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "common/Alignment.h"

namespace common {

// Writes an alignment record as SAM text and tells whether that text would read back as the
// record's own values. FormatSamText grows the string to SamLineBound, lets FormatSamLine write
// into it without bounds checks, then cuts it at the returned end; a direct caller of
// FormatSamLine must provide that much room itself. HasPlainSamLine tests the record's values
// without formatting them.
const char* ReferenceName(const sam_hdr_t* header, int32_t tid) {
  return tid >= 0 && tid < header->n_targets ? header->target_name[tid] : "*";
}

namespace {
char* PutText(char* p, const char* text) {
  size_t n = std::strlen(text);
  std::memcpy(p, text, n);
  return p + n;
}

template <typename Number>
char* PutNumber(char* p, Number value) {
  // A 64-bit number takes at most 20 characters, so 24 suffice and the conversion cannot fail. No
  // NUL is written.
  return std::to_chars(p, p + 24, value).ptr;
}

}  // namespace

size_t SamLineBound(const sam_hdr_t* header, const bam1_t* record) {
  const bam1_core_t& core = record->core;
  // SEQ and QUAL take a byte per base each. A CIGAR length has 28 bits, so at most nine digits and
  // a letter, within the 12 counted.
  return core.l_qname + 2 * static_cast<size_t>(core.l_qseq) + 12 * core.n_cigar +
         std::strlen(ReferenceName(header, core.tid)) +
         std::strlen(ReferenceName(header, core.mtid)) + 11 * 24;
}

char* FormatSamLine(const sam_hdr_t* header, const bam1_t* record, char* p) {
  const bam1_core_t& core = record->core;
  p = PutText(p, bam_get_qname(record));
  *p++ = '\t';
  p = PutNumber(p, core.flag);
  *p++ = '\t';
  p = PutText(p, ReferenceName(header, core.tid));
  *p++ = '\t';
  p = PutNumber(p, core.pos + 1);
  *p++ = '\t';
  p = PutNumber(p, core.qual);
  *p++ = '\t';
  if (core.n_cigar == 0) {
    *p++ = '*';
  } else {
    const uint32_t* cigar = bam_get_cigar(record);
    for (uint32_t i = 0; i < core.n_cigar; ++i) {
      p = PutNumber(p, bam_cigar_oplen(cigar[i]));
      *p++ = bam_cigar_opchr(cigar[i]);
    }
  }
  *p++ = '\t';
  // The negative test comes first: with both ids at -1 the mate reference must read "*", not "=".
  if (core.mtid < 0) {
    *p++ = '*';
  } else if (core.mtid == core.tid) {
    *p++ = '=';
  } else {
    p = PutText(p, ReferenceName(header, core.mtid));
  }
  *p++ = '\t';
  p = PutNumber(p, core.mpos + 1);
  *p++ = '\t';
  p = PutNumber(p, core.isize);
  *p++ = '\t';
  const int32_t length = core.l_qseq;
  if (length == 0) {
    *p++ = '*';
  } else {
    DecodeBases(bam_get_seq(record), static_cast<size_t>(length), p);
    p += length;
  }
  *p++ = '\t';
  const uint8_t* qual = bam_get_qual(record);
  // A first quality of 0xff marks qualities as absent. Length is tested before it because an empty
  // read has no quality byte to look at.
  if (length == 0 || qual[0] == 0xff) {
    *p++ = '*';
  } else {
    for (int32_t i = 0; i < length; ++i) *p++ = static_cast<char>(qual[i] + 33);
  }
  *p++ = '\n';
  return p;
}

void FormatSamText(const sam_hdr_t* header, const bam1_t* record, std::string& text) {
  text.resize(SamLineBound(header, record));
  text.resize(static_cast<size_t>(FormatSamLine(header, record, text.data()) - text.data()));
}

namespace {
// A field text that splits and reads back as itself.
bool IsPlainField(const char* text) { return *text != '\0' && !std::strpbrk(text, "\t\r\n"); }
}  // namespace

bool HasPlainSamLine(const sam_hdr_t* header, const bam1_t* record) {
  const bam1_core_t& core = record->core;
  const char* name = bam_get_qname(record);
  if (name[0] == '@' || !IsPlainField(name)) return false;
  if (!IsPlainField(ReferenceName(header, core.tid))) return false;
  // The mate's name matters only where it is written out, not as "*" or "=".
  if (core.mtid >= 0 && core.mtid != core.tid && !IsPlainField(ReferenceName(header, core.mtid)))
    return false;
  // Positions convert exactly inside the 32-bit range, short of its limits.
  if (core.pos + 1 <= INT32_MIN || core.pos + 1 >= INT32_MAX) return false;
  const uint32_t* cigar = bam_get_cigar(record);
  // Codes past X print as characters ParseCigar does not take for operations, so their counts
  // would run into the next one's.
  for (uint32_t i = 0; i < core.n_cigar; ++i)
    if (bam_cigar_op(cigar[i]) > BAM_CDIFF) return false;
  const uint8_t* qual = bam_get_qual(record);
  if (core.l_qseq > 0 && qual[0] != 0xff) {
    uint8_t highest = 0;
    for (int32_t i = 0; i < core.l_qseq; ++i) highest = qual[i] > highest ? qual[i] : highest;
    // Quality 222 becomes byte 255, the last that fits; 223 would wrap round to 0.
    if (highest > 255 - 33) return false;
  }
  return true;
}

}  // namespace common
