// Mervick's run flow.
#pragma once

namespace mervick {

// The whole run of the variant annotator; returns the exit status.
[[nodiscard]] int RunMervick(int argc, const char* const* argv);

}  // namespace mervick
