// Quellin's run flow.
#pragma once

namespace quellin {

// The whole run of the haplotype program; returns the exit status.
[[nodiscard]] int RunQuellin(int argc, const char* const* argv);

}  // namespace quellin
