// BAM and CRAM records written as SAM text lines.
#pragma once
#include <htslib/sam.h>

#include <cstddef>

// BAM and CRAM records written as the SAM lines they stand for, so that the
// programs read every alignment format through one text path.

// Room for the SAM line of a record: every variable part plus 24 bytes for
// each number and separator.
size_t SamLineBound(const sam_hdr_t* header, const bam1_t* record);

// Writes the eleven mandatory SAM fields of a record and a line end at `p`,
// as htslib's own formatter writes them, and returns the end. Optional fields
// are left out: nothing reads them.
char* FormatSamLine(const sam_hdr_t* header, const bam1_t* record, char* p);
