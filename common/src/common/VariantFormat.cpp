// Telling VCF text and BCF by their content.
#include "common/VariantFormat.h"

#include <string_view>

#include "common/HtsInput.h"

namespace common {

namespace {
// The BCF input the reader holds, or null.
HtsInput* HeldBcf(LineReader& reader) {
  HtsInput* decoder = reader.Decoder();
  return decoder && decoder->Type == HtsInput::Kind::VariantCalls ? decoder : nullptr;
}
}  // namespace

VariantFormat DetectVariantFormat(LineReader& reader) {
  if (HeldBcf(reader)) return VariantFormat::Bcf;
  std::string_view first;
  // An input that gives no first line counts as Lines, and there is nothing to unread.
  if (!reader.NextLine(first)) return VariantFormat::Lines;
  reader.UnreadLine();
  // Sixteen characters are compared, so whatever version follows "VCF" is accepted.
  if (first.substr(0, 16) == "##fileformat=VCF") return VariantFormat::VcfText;
  constexpr std::string_view kColumns = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO";
  // The names must end at INFO or go on with a tab: "INFO\tFORMAT" passes, "INFOS" does not. The
  // equal size is tested first, so the index never reaches past the line.
  const bool columns = first.substr(0, kColumns.size()) == kColumns &&
                       (first.size() == kColumns.size() || first[kColumns.size()] == '\t');
  return columns ? VariantFormat::VcfText : VariantFormat::Lines;
}

htsFile* TakeBcf(LineReader& reader, const std::string& path) {
  HtsInput* bcf = HeldBcf(reader);
  return bcf ? bcf->TakeVariantCalls(path) : nullptr;
}

}  // namespace common
