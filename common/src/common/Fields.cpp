// Splitting text into its non-empty fields, as views.
#include "common/Fields.h"

namespace common {

size_t SplitFieldViews(std::string_view s, char c, std::vector<std::string_view>& fields,
                       size_t maxFields) {
  fields.clear();
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end && fields.size() < maxFields) {
    while (p < end && *p == c) ++p;
    // Only separators were left, so no empty field is added: "a,,b," split at ',' gives just "a"
    // and "b".
    if (p == end) break;
    const char* fieldEnd = FindByteNear(p, end, c);
    fields.emplace_back(p, static_cast<size_t>(fieldEnd - p));
    // Left on the separator itself, which the next pass skips with the rest of its run.
    p = fieldEnd;
  }
  return fields.size();
}

}  // namespace common
