// BAM and CRAM records written as SAM text lines.
#pragma once
#include <htslib/sam.h>

#include <cstddef>
#include <string>

#include "common/Sam.h"

namespace common {

// BAM and CRAM records written as the SAM lines they stand for, so that the
// programs read every alignment format through one text path.

// Room for the SAM line of a record: every variable part plus 24 bytes for
// each number and separator.
size_t SamLineBound(const sam_hdr_t* header, const bam1_t* record);

// Writes the eleven mandatory SAM fields of a record and a line end at `p`,
// as htslib's own formatter writes them, and returns the end. Optional fields
// are left out: nothing reads them.
char* FormatSamLine(const sam_hdr_t* header, const bam1_t* record, char* p);

// The record's SAM line, with its LF, into `text` (whose storage is reused).
void FormatSamText(const sam_hdr_t* header, const bam1_t* record, std::string& text);

// True when the record's SAM line is one line whose fields read back as the
// record's own values, so that the record can be walked without its text:
// a name that neither is empty nor starts with '@' (a header line), no tab,
// CR or LF in the names, CIGAR letters of MIDNSHP=X only, a position whose
// text converts exactly, and no quality that turns into a byte past 255.
// Any other record is read through its text, which is what it stands for.
[[nodiscard]] bool HasPlainSamLine(const sam_hdr_t* header, const bam1_t* record);

// The name of reference `tid`, "*" for none.
const char* ReferenceName(const sam_hdr_t* header, int32_t tid);

}  // namespace common
