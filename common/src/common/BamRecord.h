// A BAM record decoded from its bytes in the decompressed stream, on any
// thread: the reading thread only cuts the stream into whole records.
#pragma once
#include <htslib/sam.h>

#include <cstdint>

namespace common {

// The fixed fields of a record: what its length must at least cover.
constexpr int32_t kBamFixedBytes = 32;

// Decodes the `length` bytes of a record that follow its length field
// (`length` at least kBamFixedBytes) into `record`, exactly as htslib's
// reader does: the same checks, and the same repairs of a name without its
// NUL and of a CIGAR kept in a CG tag. False where htslib refuses the
// record, and so the input (or memory runs out).
[[nodiscard]] bool DecodeBamRecord(const char* bytes, int32_t length, const sam_hdr_t* header,
                                   bam1_t* record);

}  // namespace common
