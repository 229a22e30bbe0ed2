// The codon table and the gene-to-chromosome position map.
#include "Codon.h"

namespace mervick {

const char BASES[4] = {'T', 'C', 'A', 'G'};

namespace {
constexpr char kCodonsToAAs[] = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
}  // namespace

void InitializeCodonTable(CodonTable* codontable) {
  int iCodon = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k, ++iCodon) codontable->AminoAcid[iCodon] = kCodonsToAAs[iCodon];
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
