#include "FuzzInput.h"
#include "Sam.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line = AsText(data, size);
  SAMRead_t read;
  if (ReadSAMInto(line, read)) {
    SAMRead_t copy = ReadSAM(std::string(line));
    if (copy.QName != read.QName || copy.Pos != read.Pos || copy.Quality != read.Quality)
      __builtin_trap();
  }
  return 0;
}
