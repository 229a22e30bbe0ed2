// Mervick's tab variant lines: chr, pos, base, refbase, then the six
// columns of each call.
#pragma once
#include <string_view>

#include "Annotator.h"
#include "Options.h"
#include "common/OutputFile.h"

namespace mervick {

// The six added columns of a call, each preceded by a tab, then a line end.
void WriteCallColumns(const VariantCall& call, common::OutputFile& fout);

// Annotates one variant line and writes it with its six added columns (once
// per call). Returns 1 after printing a stopping message (nothing written),
// else 0.
[[nodiscard]] int ProcessVariantLine(std::string_view line, const Settings& settings,
                                     Annotator& annotator, common::OutputFile& fout);

}  // namespace mervick
