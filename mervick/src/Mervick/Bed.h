// BED gene annotations with their exon blocks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/LineReader.h"

namespace mervick {

// One gene of a twelve-column BED file with its exon blocks.
struct Annotation_t {
  std::string Chr;                  // chromosome (column 1)
  int32_t ChrStart = 0;             // 0-based start of the gene (column 2)
  int32_t ChrEnd = 0;               // end, exclusive (column 3)
  std::string Name;                 // gene name (column 4)
  int32_t NumExons = 0;             // blockCount (column 10)
  std::vector<int32_t> ExonSizes;   // blockSizes, one per block
  std::vector<int32_t> ExonStarts;  // blockStarts, relative to ChrStart
  bool MinusStrand = false;         // strand "-": the gene reads from its last block's end

  // Genes of GFF3 and GenBank CDS features; a BED gene keeps these defaults.
  // Their blocks are the CDS parts in the order that the rules above read
  // them (for the minus strand the last block is the 5' part), and may
  // overlap: a base that two parts share belongs to a codon of each.
  bool FromFeatures = false;
  int32_t Phase = 0;              // bases of the 5' part before codon 1
  int32_t TranslationTable = 0;   // NCBI table number
  bool FivePrimePartial = false;  // the CDS begins outside the annotation
  uint64_t Line = 0;              // where the feature stands in its file
};

// Why a BED file was refused: the first line it rejects has fewer than
// twelve columns or too few block sizes or starts (NotAccepted), or a strand
// other than "+" (and "-" when minus-strand genes are accepted).
enum class BedProblem { None, NotAccepted, Strand };

// Appends the genes of a BED text in file order, up to the first line it
// rejects.
[[nodiscard]] BedProblem ParseBED(common::LineReader& reader,
                                  std::vector<Annotation_t>* annotations,
                                  bool acceptMinusStrand = false);

// Prints the message of a refused BED file.
void PrintBedProblem(BedProblem problem);

// Reads the BED file `filename` as ParseBED does. Returns 1 without a
// message when the file cannot be opened (the caller's message follows),
// and 1 after the message of a refused file or of a read failure; 0 when
// every line was accepted.
[[nodiscard]] int ReadBED(const std::string& filename, std::vector<Annotation_t>* annotations,
                          bool acceptMinusStrand = false);

// The same for the rest of an open reader, `filename` naming it in messages.
[[nodiscard]] int ReadBEDFrom(common::LineReader& reader, const std::string& filename,
                              std::vector<Annotation_t>* annotations,
                              bool acceptMinusStrand = false);

}  // namespace mervick
