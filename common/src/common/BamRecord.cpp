// Decoding a BAM record from its bytes, as htslib's reader decodes it from
// the stream: a record the workers decode is the record the reading thread
// would have read.
#include "common/BamRecord.h"

#include <htslib/hts_endian.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace common {

namespace {
static_assert(std::endian::native == std::endian::little,
              "the record's fields are read in the file's byte order");

// Room for `size` bytes of the record's data, grown to a power of two.
bool Reserve(bam1_t* b, size_t size) {
  if (size <= b->m_data) return true;
  if (size > (size_t{1} << 31)) return false;
  const size_t grown = std::bit_ceil(size);
  void* data = std::realloc(b->data, grown);
  if (!data) return false;
  b->data = static_cast<uint8_t*>(data);
  b->m_data = static_cast<uint32_t>(grown);
  return true;
}

// A name stored without its NUL gets one, taken from its padding or from
// four more bytes of data (called before the padding joins the name).
bool AddMissingNul(bam1_t* b) {
  bam1_core_t* c = &b->core;
  if (c->l_extranul > 0) {
    b->data[c->l_qname++] = '\0';
    c->l_extranul--;
    return true;
  }
  if (b->l_data > INT_MAX - 4 || !Reserve(b, static_cast<size_t>(b->l_data) + 4)) return false;
  b->l_data += 4;
  b->data[c->l_qname++] = '\0';
  c->l_extranul = 3;
  return true;
}

// A read too long for a CIGAR of 65,535 operations is stored with the CIGAR
// "<length>S" (N for reference length) and the real one in its CG tag, which
// is moved into place. 0 when the CIGAR stays, 1 when it was moved, -1 for
// broken aux data or no memory.
int CigarFromTag(bam1_t* b) {
  bam1_core_t* c = &b->core;
  const uint32_t originalLength = static_cast<uint32_t>(b->l_data);
  if (c->n_cigar == 0 || c->tid < 0 || c->pos < 0) return 0;
  const uint32_t* fake = bam_get_cigar(b);
  if (bam_cigar_op(fake[0]) != BAM_CSOFT_CLIP ||
      bam_cigar_oplen(fake[0]) != static_cast<uint32_t>(c->l_qseq))
    return 0;
  const uint32_t fakeBytes = c->n_cigar * 4;
  const int savedErrno = errno;
  const uint8_t* tag = bam_aux_get(b, "CG");
  if (!tag) {
    if (errno != ENOENT) return -1;  // broken aux data
    errno = savedErrno;
    return 0;
  }
  if (tag[0] != 'B' || !(tag[1] == 'I' || tag[1] == 'i')) return 0;
  const uint32_t tagLength = le_to_u32(tag + 2);
  if (tagLength < c->n_cigar || tagLength >= 1U << 29) return 0;

  const uint32_t cigarStart =
      static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(fake) - b->data);
  c->n_cigar = tagLength;
  const uint32_t cigarBytes = tagLength * 4;
  const uint32_t tagStart = static_cast<uint32_t>(tag - b->data) - 2;
  const uint32_t tagEnd = tagStart + 8 + cigarBytes;
  const uint32_t grow = cigarBytes - fakeBytes;
  const size_t grownLength = static_cast<size_t>(b->l_data) + grow;
  if (grownLength > INT32_MAX || !Reserve(b, grownLength)) return -1;
  b->l_data = static_cast<int>(grownLength);
  std::memmove(b->data + cigarStart + cigarBytes, b->data + cigarStart + fakeBytes,
               originalLength - (cigarStart + fakeBytes));
  std::memcpy(b->data + cigarStart, b->data + grow + tagStart + 8, cigarBytes);
  if (originalLength > tagEnd)
    std::memmove(b->data + tagStart + grow, b->data + tagEnd + grow, originalLength - tagEnd);
  b->l_data -= static_cast<int>(cigarBytes + 8);  // the tag's name, type, count and values
  return 1;
}
}  // namespace

bool DecodeBamRecord(const char* bytes, int32_t length, const sam_hdr_t* header, bam1_t* record) {
  bam1_t* b = record;
  bam1_core_t* c = &b->core;
  b->l_data = 0;
  uint32_t x[8];
  std::memcpy(x, bytes, sizeof x);
  c->tid = static_cast<int32_t>(x[0]);
  c->pos = static_cast<int32_t>(x[1]);
  c->bin = static_cast<uint16_t>(x[2] >> 16);
  c->qual = static_cast<uint8_t>(x[2] >> 8 & 0xff);
  c->l_qname = static_cast<uint16_t>(x[2] & 0xff);
  c->l_extranul = static_cast<uint8_t>(c->l_qname % 4 != 0 ? 4 - c->l_qname % 4 : 0);
  c->flag = static_cast<uint16_t>(x[3] >> 16);
  c->n_cigar = x[3] & 0xffff;
  c->l_qseq = static_cast<int32_t>(x[4]);
  c->mtid = static_cast<int32_t>(x[5]);
  c->mpos = static_cast<int32_t>(x[6]);
  c->isize = static_cast<int32_t>(x[7]);

  const uint32_t dataLength = static_cast<uint32_t>(length - kBamFixedBytes) + c->l_extranul;
  if (dataLength > INT_MAX || c->l_qseq < 0 || c->l_qname < 1) return false;
  if ((uint64_t{c->n_cigar} << 2) + c->l_qname + c->l_extranul +
          ((static_cast<uint64_t>(c->l_qseq) + 1) >> 1) + static_cast<uint64_t>(c->l_qseq) >
      dataLength)
    return false;
  if (!Reserve(b, dataLength)) return false;
  b->l_data = static_cast<int>(dataLength);

  const uint32_t storedName = c->l_qname;
  std::memcpy(b->data, bytes + kBamFixedBytes, storedName);
  if (b->data[c->l_qname - 1] != '\0' && !AddMissingNul(b)) return false;
  for (int i = 0; i < c->l_extranul; ++i) b->data[c->l_qname + i] = '\0';
  c->l_qname = static_cast<uint16_t>(c->l_qname + c->l_extranul);
  if (b->l_data < c->l_qname) return false;
  // The rest of the record's bytes, whatever became of the name.
  std::memcpy(b->data + c->l_qname, bytes + kBamFixedBytes + storedName,
              static_cast<size_t>(b->l_data - c->l_qname));
  if (CigarFromTag(b) < 0) return false;

  if (c->n_cigar > 0) {
    // The bin of the span, and a CIGAR that fits the read.
    hts_pos_t referenceLength = 0, queryLength = 0;
    const uint32_t* cigar = bam_get_cigar(b);
    for (uint32_t k = 0; k < c->n_cigar; ++k) {
      const int type = bam_cigar_type(bam_cigar_op(cigar[k]));
      const hts_pos_t opLength = bam_cigar_oplen(cigar[k]);
      if (type & 1) queryLength += opLength;
      if (type & 2) referenceLength += opLength;
    }
    if ((c->flag & BAM_FUNMAP) || referenceLength == 0) referenceLength = 1;
    c->bin = static_cast<uint16_t>(hts_reg2bin(c->pos, c->pos + referenceLength, 14, 5));
    if (c->l_qseq > 0 && !(c->flag & BAM_FUNMAP) && queryLength != c->l_qseq) return false;
  }
  // References the header does not have.
  if (header &&
      (c->tid >= header->n_targets || c->tid < -1 || c->mtid >= header->n_targets || c->mtid < -1))
    return false;
  return true;
}

}  // namespace common
