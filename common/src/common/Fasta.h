// Multi-FASTA references: parsing and the reference step of the programs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/LineReader.h"

namespace common {

// Why a reference file could not be used.
enum class FastaStatus { Ok, NoHeader, EmptyName };

struct FastaResult {
  FastaStatus Status = FastaStatus::Ok;
  uint64_t Line = 0;  // 1-based line of a header without a name
};

// Reads every record of a multi-FASTA file from `reader` and appends them to
// the two parallel lists, in file order. Lines before the first header are
// discarded; a file without any header, or a header without a name, is
// reported in the result and leaves the lists as they were.
FastaResult ParseMultiFasta(LineReader& reader, std::vector<std::string>* sequencenames,
                            std::vector<std::string>* sequences);

// The start of the reference step: prints "Reading reference." and opens
// `filename`; false after the error line when it cannot be opened.
[[nodiscard]] bool OpenReference(const std::string& filename, LineReader& reader);

// The reference step shared by the programs: prints "Reading reference." and
// on failure the matching error line. Returns 0 on success, 1 on failure.
[[nodiscard]] int LoadReference(const std::string& filename, std::vector<std::string>& names,
                                std::vector<std::string>& sequences);

// The same for the rest of an open reader (the step's first line printed):
// the records, or the messages of a failure.
[[nodiscard]] int LoadReferenceFrom(LineReader& reader, const std::string& filename,
                                    std::vector<std::string>& names,
                                    std::vector<std::string>& sequences);

}  // namespace common
