// A string hash that also takes views, for maps keyed by text.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace common {

// Hash of text keys that also takes views, so maps keyed by std::string are
// searched with a std::string_view without building a string.
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace common
