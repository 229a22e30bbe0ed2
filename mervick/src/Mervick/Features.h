// Genes from feature files (GFF3, GenBank): what both formats give of a CDS.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Bed.h"
#include "common/LineReader.h"

namespace mervick {

// One CDS of a feature file, its parts in transcript order (5' to 3').
struct CdsFeature {
  struct Part {
    int64_t Start;  // 0-based
    int64_t End;    // exclusive
  };
  std::string Chr;
  std::string Name;
  bool MinusStrand = false;
  std::vector<Part> Parts;
  int32_t Phase = 0;  // bases of the 5' part before codon 1
  int32_t Table = 11;
  bool FivePrimePartial = false;
  uint64_t Line = 0;  // where the feature starts in its file
};

// The default translation table of feature genes: the bacterial one.
constexpr int32_t kDefaultTable = 11;

// The gene record of a CDS: its parts as blocks in the order the gene rules
// read them (for the minus strand, 3' part first).
Annotation_t ToAnnotation(const CdsFeature& cds);

// Prints "Error: FILE line N: " and `what`, then a full stop and a line end.
void PrintFeatureError(std::string_view file, uint64_t line, std::string_view what);

// The parsers of the two formats. `firstLine` is the file's first line,
// already read from `reader`. Each appends the CDS genes in file order and
// returns 0, or prints its error (PrintFeatureError) and returns 1.
int ParseGff3(common::LineReader& reader, std::string_view file, std::vector<Annotation_t>* genes);
[[nodiscard]] int ParseGenBank(common::LineReader& reader, std::string_view file,
                               std::vector<Annotation_t>* genes);

// The sequences of a GenBank file (its ORIGIN sections), named as its genes'
// chromosomes are: the accession with version, else the accession, else
// the LOCUS name. Returns 0, or 1 after its error.
[[nodiscard]] int ParseGenBankSequences(common::LineReader& reader, std::string_view file,
                                        std::vector<std::string>& names,
                                        std::vector<std::string>& sequences);

// True for the first line of a GenBank file ("LOCUS" and blanks) and of a
// GFF3 file ("##gff-version").
[[nodiscard]] bool IsGenBankStart(std::string_view line);
bool IsGff3Start(std::string_view line);

}  // namespace mervick
