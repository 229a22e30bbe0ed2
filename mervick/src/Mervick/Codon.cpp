// The standard codon table.
#include "Codon.h"

namespace mervick {

// Fills the codon table from a string in BASES order: ATG, for instance, is entry 16 * 2 + 4 * 0 +
// 3 = 35, an M.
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

}  // namespace mervick
