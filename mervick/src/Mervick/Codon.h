#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "Bed.h"

namespace mervick {

// The standard genetic code over T, C, A, G: entry 16i + 4j + k is the amino
// acid of the codon BASES[i] BASES[j] BASES[k].
struct CodonTable {
  char AminoAcid[64] = {};
};

extern const char BASES[4];  // T, C, A, G

void InitializeCodonTable(CodonTable* codontable);
// The amino acid of a codon; 'X' for anything but three of the letters
// T, C, A and G (upper case).
char TranslateCodon(std::string_view codonseq, const CodonTable* codontable);

// The chromosome position of a position in the spliced gene (blocks joined in
// list order). Past the last block it is the start of the last block; with no
// blocks it is 0.
int64_t GenePosToChrPos(int64_t genepos, const Annotation_t& annotation);
// The reference base there, or '\0' when that position lies outside `refseq`.
char GenePosToBase(int64_t genepos, const std::string* refseqp, const Annotation_t& annotation);

}  // namespace mervick
