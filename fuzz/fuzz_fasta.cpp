// Fuzz target: FASTA parsing.
#include "FuzzInput.h"
#include "common/Fasta.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LineReader reader;
  reader.OpenBuffer(AsText(data, size));
  std::vector<std::string> names, sequences;
  FastaResult result = ParseMultiFasta(reader, &names, &sequences);
  if (names.size() != sequences.size()) __builtin_trap();
  if (result.Status != FastaStatus::Ok && !names.empty()) __builtin_trap();
  return 0;
}
