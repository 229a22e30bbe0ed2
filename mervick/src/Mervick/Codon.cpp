#include "Codon.h"

namespace mervick {

const char BASES[4] = {'T', 'C', 'A', 'G'};

namespace {
constexpr char kCodonsToAAs[] = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";

// Index of a base in BASES, or -1 for any other character.
struct BaseIndexTable {
  int8_t Index[256];
  BaseIndexTable() {
    for (int c = 0; c < 256; ++c) Index[c] = -1;
    for (int i = 0; i < 4; ++i) Index[static_cast<unsigned char>(BASES[i])] = static_cast<int8_t>(i);
  }
};
const BaseIndexTable kBaseIndex;

int BaseIndex(char base) { return kBaseIndex.Index[static_cast<unsigned char>(base)]; }
}  // namespace

void InitializeCodonTable(CodonTable* codontable) {
  int iCodon = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k, ++iCodon) codontable->AminoAcid[iCodon] = kCodonsToAAs[iCodon];
}

char TranslateCodon(std::string_view codonseq, const CodonTable* codontable) {
  if (codonseq.size() != 3) return 'X';
  int first = BaseIndex(codonseq[0]);
  int second = BaseIndex(codonseq[1]);
  int third = BaseIndex(codonseq[2]);
  if (first < 0 || second < 0 || third < 0) return 'X';
  return codontable->AminoAcid[16 * first + 4 * second + third];
}

int64_t GenePosToChrPos(int64_t genepos, const Annotation_t& annotation) {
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

char GenePosToBase(int64_t genepos, const std::string* refseqp, const Annotation_t& annotation) {
  int64_t chrPos = GenePosToChrPos(genepos, annotation);
  if (chrPos < 0 || chrPos >= static_cast<int64_t>(refseqp->size())) return '\0';
  return (*refseqp)[static_cast<size_t>(chrPos)];
}

}  // namespace mervick
