// Reading twelve-column BED files of genes.
#include "Bed.h"

#include <string_view>

#include "common/Console.h"
#include "common/Decimal.h"
#include "common/Fields.h"

namespace mervick {

// Turns each BED line into one gene record and appends it only once the line has passed its
// checks, so a refusal leaves the genes of earlier lines in the list. ParseBED reports problems as
// a value and prints nothing; ReadBEDFrom prints the message and reduces the outcome to 0 or 1,
// and ReadBED opens the file before handing over to it.
BedProblem ParseBED(common::LineReader& reader, std::vector<Annotation_t>* annotations,
                    bool acceptMinusStrand) {
  std::vector<std::string_view> fields;
  std::vector<std::string_view> sizes;
  std::vector<std::string_view> starts;
  std::string_view line;
  while (reader.NextLine(line)) {
    // Further columns are ignored, but a blank line or a short header line refuses the file.
    if (common::SplitFieldViews(line, '\t', fields) < 12) return BedProblem::NotAccepted;
    const bool minusStrand = acceptMinusStrand && fields[5] == "-";
    if (fields[5] != "+" && !minusStrand) return BedProblem::Strand;
    Annotation_t gene;
    gene.MinusStrand = minusStrand;
    gene.Chr.assign(fields[0]);
    gene.ChrStart = common::DecimalToInt(fields[1]);
    gene.ChrEnd = common::DecimalToInt(fields[2]);
    gene.Name.assign(fields[3]);
    gene.NumExons = common::DecimalToInt(fields[9]);
    // Surplus entries, as a trailing comma may leave, are tolerated; a block count of 3 with two
    // sizes is not.
    common::SplitFieldViews(fields[10], ',', sizes);
    common::SplitFieldViews(fields[11], ',', starts);
    // Every block needs a size and a start from the line itself.
    if (gene.NumExons > 0 && (static_cast<size_t>(gene.NumExons) > sizes.size() ||
                              static_cast<size_t>(gene.NumExons) > starts.size()))
      return BedProblem::NotAccepted;
    // A count of zero or less adds no blocks, so the gene is kept but CallInGene finds no variant
    // inside it.
    for (int32_t i = 0; i < gene.NumExons; ++i) {
      gene.ExonSizes.push_back(common::DecimalToInt(sizes[static_cast<size_t>(i)]));
      gene.ExonStarts.push_back(common::DecimalToInt(starts[static_cast<size_t>(i)]));
    }
    annotations->push_back(std::move(gene));
  }
  return BedProblem::None;
}

void PrintBedProblem(BedProblem problem) {
  if (problem == BedProblem::NotAccepted) common::Print("BED file is not in accepted format.\n");
  if (problem == BedProblem::Strand)
    common::Print("This script does not accept negative-sense genes.\n");
}

int ReadBED(const std::string& filename, std::vector<Annotation_t>* annotations,
            bool acceptMinusStrand) {
  common::LineReader reader;
  if (!reader.Open(filename)) return 1;
  return ReadBEDFrom(reader, filename, annotations, acceptMinusStrand);
}

int ReadBEDFrom(common::LineReader& reader, const std::string& filename,
                std::vector<Annotation_t>* annotations, bool acceptMinusStrand) {
  const BedProblem problem = ParseBED(reader, annotations, acceptMinusStrand);
  if (problem != BedProblem::None) {
    PrintBedProblem(problem);
    return 1;
  }
  // ParseBED also returns None when its loop ends on a failed read, so only this test tells a
  // cut-off file from a complete one.
  if (reader.ReadFailed()) {
    common::PrintReadFailure(filename, reader.FailureReason());
    return 1;
  }
  return 0;
}

}  // namespace mervick
