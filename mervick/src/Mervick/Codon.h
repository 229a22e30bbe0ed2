// The standard genetic code.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/ByteTable.h"

namespace mervick {

// The standard genetic code over T, C, A, G: entry 16i + 4j + k is the amino
// acid of the codon BASES[i] BASES[j] BASES[k].
struct CodonTable {
  char AminoAcid[64] = {};
};

extern const char BASES[4];  // T, C, A, G

// The index of a character in BASES, or -1.
inline constexpr auto kBaseIndex = common::MakeByteTable<int8_t>([](unsigned char c) -> int8_t {
  switch (c) {
    case 'T':
      return 0;
    case 'C':
      return 1;
    case 'A':
      return 2;
    case 'G':
      return 3;
    default:
      return -1;
  }
});

void InitializeCodonTable(CodonTable* codontable);

// The amino acid of a codon; 'X' for anything but three of the letters
// T, C, A and G (upper case). Inline: every variant translates six codons.
inline char TranslateCodon(std::string_view codonseq, const CodonTable* codontable) {
  if (codonseq.size() != 3) return 'X';
  const int first = kBaseIndex[static_cast<unsigned char>(codonseq[0])];
  const int second = kBaseIndex[static_cast<unsigned char>(codonseq[1])];
  const int third = kBaseIndex[static_cast<unsigned char>(codonseq[2])];
  if ((first | second | third) < 0) return 'X';
  return codontable->AminoAcid[16 * first + 4 * second + third];
}

}  // namespace mervick
