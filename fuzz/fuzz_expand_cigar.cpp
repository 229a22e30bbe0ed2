// Fuzz target: CIGAR parsing and the aligned-run walk.
#include "FuzzInput.h"
#include "common/Sam.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view cigar = AsText(data, size);
  std::vector<common::CigarOp> ops;
  common::ParseCigar(cigar, ops);
  const int64_t length = common::ExpandedLength(ops);
  common::SoftClips clips = common::CountSoftClips(ops);
  if (clips.Left < 0 || clips.Right < 0 || clips.Left > length || clips.Right > length)
    __builtin_trap();
  // The walk stays inside the read whatever the counts say.
  common::ForEachAlignedRun(ops, 300, 0, [&](int64_t i, int64_t, int64_t n) {
    if (i < 0 || n <= 0 || i + n > 300) __builtin_trap();
  });
  int64_t total = 0;
  for (const common::CigarOp& op : ops) {
    if (op.Length < 0) __builtin_trap();
    if (common::ConsumesRead(op.Op)) total += op.Length;
  }
  if (total != length) __builtin_trap();
  return 0;
}
