// The gene annotation and the reference of Mervick in any of their formats.
#pragma once
#include <string>
#include <vector>

#include "Bed.h"

namespace mervick {

// The gene step of Mervick: reads the genes of the -b file, told apart by
// content: GenBank (a LOCUS line first), GFF3 (##gff-version first), else a
// twelve-column BED file, read exactly as ParseBED reads it. Prints the step's
// line ("Reading BED file." for BED). Returns 0; 1 after the BED reader's
// message (or none, when the file cannot be opened), for the caller's
// "Error: BED annotation does not exist."; 2 after a feature file's error.
[[nodiscard]] int ReadAnnotations(const std::string& filename,
                                  std::vector<Annotation_t>* annotations, bool acceptMinusStrand);

// Every gene of a feature file must lie inside the reference sequence of
// its chromosome, when the reference has one: prints the error of the
// first that does not and returns 1.
[[nodiscard]] int CheckGenesFitReference(const std::string& filename,
                                         const std::vector<Annotation_t>& genes,
                                         const std::vector<std::string>& refNames,
                                         const std::vector<std::string>& refSequences);

// The reference step of Mervick: a FASTA file, or the sequences of a
// GenBank file (its ORIGIN sections) or of a GFF3 file (its ##FASTA
// section). Prints "Reading reference." and the message of a failure;
// returns 0 or 1.
[[nodiscard]] int LoadAnyReference(const std::string& filename, std::vector<std::string>& names,
                                   std::vector<std::string>& sequences);

}  // namespace mervick
