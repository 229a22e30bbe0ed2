// Fuzz target: the BED reader.
#include "FuzzInput.h"
#include "Mervick/Bed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LineReader reader;
  reader.OpenBuffer(AsText(data, size));
  std::vector<mervick::Annotation_t> genes;
  mervick::ParseBED(reader, &genes);
  for (const mervick::Annotation_t& g : genes) {
    size_t blocks = g.NumExons > 0 ? static_cast<size_t>(g.NumExons) : 0;
    if (g.ExonSizes.size() != blocks || g.ExonStarts.size() != blocks) __builtin_trap();
  }
  return 0;
}
