// CDS features as gene records.
#include "Features.h"

#include <algorithm>

#include "common/Console.h"

namespace mervick {

// Converts a CDS into the same block layout that BED genes use, so the annotator's position
// arithmetic serves both, and supplies the first-line tests and error format for feature files.
Annotation_t ToAnnotation(const CdsFeature& cds) {
  Annotation_t gene;
  gene.Chr = cds.Chr;
  gene.Name = cds.Name;
  gene.MinusStrand = cds.MinusStrand;
  gene.FromFeatures = true;
  gene.Phase = cds.Phase;
  gene.TranslationTable = cds.Table;
  gene.FivePrimePartial = cds.FivePrimePartial;
  gene.Line = cds.Line;
  // Needs at least one part. The minimum and maximum run over all parts because transcript order
  // descends on the minus strand.
  int64_t start = cds.Parts.front().Start, end = cds.Parts.front().End;
  for (const CdsFeature::Part& part : cds.Parts) {
    start = std::min(start, part.Start);
    end = std::max(end, part.End);
  }
  gene.ChrStart = static_cast<int32_t>(start);
  gene.ChrEnd = static_cast<int32_t>(end);
  gene.NumExons = static_cast<int32_t>(cds.Parts.size());
  // A minus-strand gene is read from its last block's end down: the 5' part
  // goes last.
  for (size_t k = 0; k < cds.Parts.size(); ++k) {
    // Minus-strand parts 900 to 950 and 500 to 600 become blocks at 0 and 400, of sizes 100 and
    // 50.
    const CdsFeature::Part& part = cds.Parts[cds.MinusStrand ? cds.Parts.size() - 1 - k : k];
    gene.ExonStarts.push_back(static_cast<int32_t>(part.Start - start));
    gene.ExonSizes.push_back(static_cast<int32_t>(part.End - part.Start));
  }
  return gene;
}

void PrintFeatureError(std::string_view file, uint64_t line, std::string_view what) {
  common::Print("Error: ");
  common::Print(file);
  common::PrintNumber(" line ", static_cast<int64_t>(line), ": ");
  common::Print(what);
  common::Print(".\n");
}

bool IsGenBankStart(std::string_view line) {
  return line.size() > 5 && line.substr(0, 5) == "LOCUS" && line[5] == ' ';
}

bool IsGff3Start(std::string_view line) { return line.substr(0, 13) == "##gff-version"; }

}  // namespace mervick
