// A look at a CRAM file's compression headers before htslib decodes it.
#pragma once

namespace common {

// False when a container of the CRAM file open on `fd` (a regular file,
// read with pread, so its offset is left alone) declares a Huffman code
// table longer than the bytes that hold it. htslib allocates and fills such
// a table before it finds the codes missing: a few corrupt bytes would cost
// gigabytes. True for every other file, including what this look cannot
// read (other major versions, compressed headers, truncation): htslib
// decides on those.
[[nodiscard]] bool CramCodeTablesFit(int fd);

}  // namespace common
