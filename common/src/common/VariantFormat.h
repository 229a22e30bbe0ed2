// Telling variant calls (VCF, BCF) from other lines of variants or sites.
#pragma once
#include <htslib/hts.h>

#include <string>

#include "common/LineReader.h"

namespace common {

// What an open variant or site file holds.
enum class VariantFormat {
  Lines,    // lines of the programs' own formats (or a file that cannot be read)
  VcfText,  // VCF text, plain, gzip or BGZF: read as lines
  Bcf,      // BCF: read by htslib's VCF reader (TakeBcf)
};

// Tells the format of the file open in `reader` from its content. VCF text
// starts with its ##fileformat line, or without it with the column header
// of VCF, CHROM to INFO (a tab file's own header in another order is no
// VCF). Looks at the first line only: it is read again next.
[[nodiscard]] VariantFormat DetectVariantFormat(LineReader& reader);

// Hands the BCF input of `reader` over to htslib's VCF reader: the open
// file, for the caller to close; nullptr when that fails.
htsFile* TakeBcf(LineReader& reader, const std::string& path);

}  // namespace common
