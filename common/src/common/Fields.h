// Splitting text into its non-empty fields.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace common {

// The non-empty runs of characters other than `c`, in order, as views into
// `s`: runs of separators count as one, so empty fields are dropped. They are
// written into a caller-owned list so the hot paths reuse its storage. At
// most `maxFields` fields are taken; returns the number taken.
size_t SplitFieldViews(std::string_view s, char c, std::vector<std::string_view>& fields,
                       size_t maxFields = static_cast<size_t>(-1));

}  // namespace common
