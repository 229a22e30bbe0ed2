// Tests of the codon table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Mervick/Codon.h"

using namespace mervick;

namespace {
// Each test gets its own filled table by value.
CodonTable Table() {
  CodonTable table;
  InitializeCodonTable(&table);
  return table;
}
}  // namespace

// The standard code as a textbook lists it, amino acid by amino acid, so
// that the test does not restate the table's own order.
TEST(CodonTable, AllSixtyFourCodons) {
  const CodonTable table = Table();
  const std::vector<std::pair<char, std::vector<std::string>>> code = {
      {'F', {"TTT", "TTC"}},
      {'L', {"TTA", "TTG", "CTT", "CTC", "CTA", "CTG"}},
      {'I', {"ATT", "ATC", "ATA"}},
      {'M', {"ATG"}},
      {'V', {"GTT", "GTC", "GTA", "GTG"}},
      {'S', {"TCT", "TCC", "TCA", "TCG", "AGT", "AGC"}},
      {'P', {"CCT", "CCC", "CCA", "CCG"}},
      {'T', {"ACT", "ACC", "ACA", "ACG"}},
      {'A', {"GCT", "GCC", "GCA", "GCG"}},
      {'Y', {"TAT", "TAC"}},
      {'*', {"TAA", "TAG", "TGA"}},
      {'H', {"CAT", "CAC"}},
      {'Q', {"CAA", "CAG"}},
      {'N', {"AAT", "AAC"}},
      {'K', {"AAA", "AAG"}},
      {'D', {"GAT", "GAC"}},
      {'E', {"GAA", "GAG"}},
      {'C', {"TGT", "TGC"}},
      {'W', {"TGG"}},
      {'R', {"CGT", "CGC", "CGA", "CGG", "AGA", "AGG"}},
      {'G', {"GGT", "GGC", "GGA", "GGG"}},
  };
  // A set counts a repeated codon once, so reaching 64, which is 4 * 4 * 4, shows that the list
  // above leaves no codon out.
  std::set<std::string> named;
  for (const auto& [aminoAcid, codons] : code)
    for (const std::string& codon : codons) {
      EXPECT_EQ(TranslateCodon(codon, &table), aminoAcid) << codon;
      named.insert(codon);
    }
  EXPECT_EQ(named.size(), 64u);
}

TEST(CodonTable, OtherTextsGiveX) {
  const CodonTable table = Table();
  // The lookup takes exactly three upper-case bases: a wrong length, lower case or any other
  // letter gives X instead of an error.
  for (const char* codon : {"", "AT", "ATGA", "NNN", "atg", "A-G", "ANG"})
    EXPECT_EQ(TranslateCodon(codon, &table), 'X') << codon;
}

TEST(CodonTable, ExactlyTheEightFourfoldFamilies) {
  const CodonTable table = Table();
  std::vector<std::string> fourfold;
  for (char a : BASES)
    for (char b : BASES) {
      // The braces matter: with parentheses, the first letter would be taken as a repeat count for
      // the second.
      std::string prefix{a, b};
      // The codon ending in T is the yardstick for the other three. CT passes because all four
      // codons give L; TT fails because TTT gives F and TTA gives L.
      char first = TranslateCodon(prefix + 'T', &table);
      bool same = true;
      for (char c : BASES) same = same && TranslateCodon(prefix + c, &table) == first;
      if (same) fourfold.push_back(prefix);
    }
  // The comparison is ordered, so it also depends on BASES running T, C, A, G.
  EXPECT_EQ(fourfold, (std::vector<std::string>{"TC", "CT", "CC", "CG", "AC", "GT", "GC", "GG"}));
}
