// Tolvane's run flow.
#pragma once

namespace tolvane {

// The whole run of the base counter; returns the exit status.
[[nodiscard]] int RunTolvane(int argc, const char* const* argv);

}  // namespace tolvane
