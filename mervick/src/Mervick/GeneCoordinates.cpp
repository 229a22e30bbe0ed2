// Positions in a gene's spliced sequence and on its chromosome.
#include "GeneCoordinates.h"

namespace mervick {

int64_t SplicedLength(const Annotation_t& gene) {
  int64_t length = 0;
  for (int32_t size : gene.ExonSizes) length += size;
  return length;
}

int64_t GenePosToChrPos(int64_t genepos, const Annotation_t& annotation) {
  if (annotation.MinusStrand) {
    // The spliced gene reads from the last block's end down to the first
    // block's start. Past its end, like a plus-strand gene, it stops at the
    // first base of its last block in gene order.
    int64_t chrPos = 0;
    int64_t genePosCounter = 0;
    for (int32_t i = annotation.NumExons - 1; i >= 0; --i) {
      const int64_t size = annotation.ExonSizes[static_cast<size_t>(i)];
      chrPos =
          int64_t{annotation.ChrStart} + annotation.ExonStarts[static_cast<size_t>(i)] + size - 1;
      if (genePosCounter <= genepos && genepos < genePosCounter + size) {
        chrPos -= genepos - genePosCounter;
        break;
      }
      genePosCounter += size;
    }
    return chrPos;
  }
  int64_t chrPos = 0;
  int64_t genePosCounter = 0;
  for (int32_t i = 0; i < annotation.NumExons; ++i) {
    chrPos = int64_t{annotation.ChrStart} + annotation.ExonStarts[static_cast<size_t>(i)];
    const int64_t size = annotation.ExonSizes[static_cast<size_t>(i)];
    if (genePosCounter <= genepos && genepos < genePosCounter + size) {
      chrPos += genepos - genePosCounter;
      break;
    }
    genePosCounter += size;
  }
  return chrPos;
}

}  // namespace mervick
