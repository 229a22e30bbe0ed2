// Positions in a gene's spliced sequence (its blocks joined) and on its
// chromosome.
#pragma once
#include <cstdint>

#include "Bed.h"

namespace mervick {

// The length of a gene's spliced sequence: its block sizes added up.
int64_t SplicedLength(const Annotation_t& gene);

// The chromosome position of a position in the spliced gene (blocks joined in
// list order; for a minus-strand gene in reverse order, each block read from
// its end). Past the last block it is the first base of the last block; with
// no blocks it is 0.
int64_t GenePosToChrPos(int64_t genepos, const Annotation_t& annotation);

}  // namespace mervick
