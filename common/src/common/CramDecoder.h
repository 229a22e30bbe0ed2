// CRAM decoded by a child process, its records handed on through a pipe.
#pragma once
#include <htslib/hfile.h>
#include <htslib/sam.h>
#include <sys/types.h>

#include <memory>
#include <string>

#include "common/BinaryReader.h"

namespace common {

// htslib's CRAM decoder (1.16) can be made to write past its buffers by a
// corrupt file: a feature placed beyond its read, among others, corrupts
// the heap or crashes the process. The decoder therefore runs in a child
// process of its own, which writes each decoded record to a pipe as it
// lies in memory; the parent reads them back. A child that crashes, or
// ends by a decode error, makes the input a corrupt one, whatever the fault
// was, for files and streams alike. The child decodes while the parent
// counts, so the guard also overlaps the two.
struct CramDecoder {
  CramDecoder() = default;
  CramDecoder(const CramDecoder&) = delete;
  CramDecoder& operator=(const CramDecoder&) = delete;
  // Stops a child whose records were not all read.
  ~CramDecoder();

  // Starts the child on the CRAM input `file` (taken over) of `path`,
  // decoded with `reference` (empty: htslib's local look-up) on `threads`
  // threads. False when no child can be started.
  [[nodiscard]] bool Start(hFILE* file, const std::string& path, const std::string& reference,
                           int threads);
  // The header the child decoded; nullptr when it decoded none.
  sam_hdr_t* ReadHeader();
  // 1 with the next record in `record`, 0 after the last one, -1 when the
  // input could not be decoded to its end.
  [[nodiscard]] int Next(bam1_t* record);

 private:
  [[nodiscard]] bool Finished();
  [[nodiscard]] bool Fits(const bam1_t& record) const;

  pid_t child_ = -1;
  int pipe_ = -1;
  std::unique_ptr<BinaryReader> reader_;
  int references_ = 0;  // reference sequences of the header
};

}  // namespace common
