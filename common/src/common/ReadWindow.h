// The read indexes between soft clips and end trims.
#pragma once
#include <cstdint>
#include <limits>

namespace common {

// The read indexes i with Begin <= i < End lie between the soft clips and the
// end trims. A negative left sum (a negative left trim larger than the clip)
// becomes the largest index, so it lets no base through, as the unsigned
// comparison it stands for would; a right trim reaching past the unclipped
// rest removes all of it. Sums are formed in 64 bits.
struct ReadWindow {
  int64_t Begin;
  int64_t End;
  [[nodiscard]] bool Contains(int64_t i) const { return i >= Begin && i < End; }
};

inline ReadWindow TrimWindow(int64_t readLength, int64_t leftClip, int64_t rightClip,
                             int32_t leftTrim, int32_t rightTrim) {
  int64_t left = int64_t{leftTrim} + leftClip;
  if (left < 0) left = std::numeric_limits<int64_t>::max();
  return {left, readLength - rightClip - int64_t{rightTrim}};
}

}  // namespace common
