// The NCBI genetic codes, by their table number.
#pragma once
#include "Codon.h"

namespace mervick {

// One translation table: the amino acid of each codon (in the order of
// CodonTable) and which codons may start a protein.
struct GeneticCode {
  int Number = 0;
  CodonTable Codons;
  bool Start[64] = {};
};

// The table of an NCBI number (1 to 6, 9 to 16, 21 to 33), or nullptr.
const GeneticCode* FindGeneticCode(int number);

// The codon's place in CodonTable, or -1 for anything but three of the
// letters T, C, A and G.
inline int CodonIndex(const char* codon) {
  const int first = kBaseIndex[static_cast<unsigned char>(codon[0])];
  const int second = kBaseIndex[static_cast<unsigned char>(codon[1])];
  const int third = kBaseIndex[static_cast<unsigned char>(codon[2])];
  return (first | second | third) < 0 ? -1 : 16 * first + 4 * second + third;
}

}  // namespace mervick
