// Mervick's tab variant lines: each line read, annotated and written with
// its six added columns.
#include "VariantLine.h"

#include <charconv>
#include <cstdint>

#include "common/Console.h"
#include "common/Decimal.h"
#include "common/Fields.h"

namespace mervick {

namespace {
// The call columns after the gene name: codon, amino acids and both flags.
char* FormatCallTail(const VariantCall& call, char* p) {
  *p++ = '\t';
  // Codon is held from zero and printed from one, so a call without a codon, held as -1, prints 0.
  p = std::to_chars(p, p + 24, call.Codon + 1).ptr;
  *p++ = '\t';
  *p++ = call.RefAA;
  *p++ = '\t';
  *p++ = call.AltAA;
  *p++ = '\t';
  // The flags print as numbers because a call without a codon carries -1 rather than 0 or 1.
  p = std::to_chars(p, p + 4, call.Syn).ptr;
  *p++ = '\t';
  p = std::to_chars(p, p + 4, call.FourfoldSyn).ptr;
  *p++ = '\n';
  return p;
}

void PrintDebugEcho(std::string_view chr, int64_t pos, std::string_view altBase,
                    std::string_view refBase, const VariantCall& call) {
  // The tail needs at most 40 bytes: 24 for the codon number, 4 for each flag, two letters, five
  // tabs and the line end.
  char tail[64];
  common::Print(chr);
  common::PrintNumber("\t", pos + 1, "\t");
  common::Print(altBase);
  common::Print("\t");
  common::Print(refBase);
  common::Print("\t");
  common::Print(call.Gene);
  common::Print(std::string_view(tail, static_cast<size_t>(FormatCallTail(call, tail) - tail)));
}

}  // namespace

void WriteCallColumns(const VariantCall& call, common::OutputFile& fout) {
  fout.Put('\t');
  fout.Write(call.Gene);
  // FormatCallTail writes straight into the output buffer, and Commit takes the end pointer it
  // returns.
  char* p = fout.Reserve(64);
  fout.Commit(FormatCallTail(call, p));
}

int ProcessVariantLine(std::string_view line, const Settings& settings, Annotator& annotator,
                       common::OutputFile& fout) {
  // The field and call lists belong to the annotator, so their storage is reused from line to
  // line.
  std::vector<std::string_view>& fields = annotator.Fields;
  if (common::SplitFieldViews(line, '\t', fields, 4) < 4) {
    common::Print("Variant file does not contain sufficient fields.\n");
    return 1;
  }
  const std::string_view chr = fields[0];
  // Input positions count from one, so "2" becomes 1 here; the stop message below prints this
  // zero-based value.
  const int64_t pos = int64_t{common::DecimalToInt(fields[1])} - 1;
  const std::string_view altBase = fields[2];
  const std::string_view refBase = fields[3];

  std::vector<VariantCall>& calls = annotator.Calls;
  // Only the first letter of each base field is judged, so an alternative "CG" counts as C.
  const AnnotationResult result =
      AnnotateVariant(chr, pos, altBase[0], refBase[0], settings, annotator, calls);
  if (result != AnnotationResult::Ok) {
    PrintAnnotationStop(result, pos);
    return 1;
  }
  for (const VariantCall& call : calls) {
    if (settings.DEBUG) PrintDebugEcho(chr, pos, altBase, refBase, call);
    // The whole line is copied, so columns past the fourth survive; the line end comes from
    // WriteCallColumns.
    fout.Write(line);
    WriteCallColumns(call, fout);
  }
  return 0;
}

}  // namespace mervick
