// VCF and BCF variants annotated into an INFO field.
#pragma once
#include <string>

#include "Options.h"
#include "VariantLine.h"
#include "common/LineReader.h"

namespace mervick {

// The INFO tag that carries the annotation of every ALT allele.
inline constexpr const char* kInfoTag = "MERVICK";

// Annotates a VCF or BCF input (read or held by `fin`) and writes it to the output
// path as VCF, BGZF-compressed VCF (".gz") or BCF (".bcf"): the input's
// header with one INFO line added, and every record as it was but for the
// tag, one value per ALT allele. Returns the exit status; prints the
// messages of the variant step.
// `vcfText` tells VCF text (read as lines) from BCF (held by `fin`).
[[nodiscard]] int AnnotateVariantCalls(common::LineReader& fin, bool vcfText,
                                       const Settings& settings, Annotator& annotator);

}  // namespace mervick
