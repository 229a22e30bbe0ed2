// Fuzz target: FASTA parsing.
#include "FuzzInput.h"
#include "common/Fasta.h"

// Parses the input from memory as FASTA and traps unless each name has a sequence and a failed
// parse leaves both lists empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  common::LineReader reader;
  reader.OpenBuffer(AsText(data, size));
  std::vector<std::string> names, sequences;
  common::FastaResult result = common::ParseMultiFasta(reader, &names, &sequences);
  if (names.size() != sequences.size()) __builtin_trap();
  if (result.Status != common::FastaStatus::Ok && !names.empty()) __builtin_trap();
  return 0;
}
