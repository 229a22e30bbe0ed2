// Fuzz target: SAM line splitting and records.
#include "FuzzInput.h"
#include "common/Sam.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line = AsText(data, size);
  common::SAMRead_t read;
  common::SamLineView view;
  const bool complete = common::ReadSAMInto(line, read);
  // The record and the views agree, and reading into a used record again
  // gives the same record.
  if (complete != common::SplitSamLine(line, view)) __builtin_trap();
  if (complete) {
    if (read.QName != view.QName || read.Quality != view.Quality || read.Cigar != view.Cigar)
      __builtin_trap();
    common::SAMRead_t again = read;
    if (!common::ReadSAMInto(line, again) || again.Pos != read.Pos || again.Seq != read.Seq)
      __builtin_trap();
  }
  return 0;
}
