// Tests of the codon table and gene positions.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Mervick/Codon.h"

using namespace mervick;

namespace {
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
  for (const char* codon : {"", "AT", "ATGA", "NNN", "atg", "A-G", "ANG"})
    EXPECT_EQ(TranslateCodon(codon, &table), 'X') << codon;
}

TEST(CodonTable, ExactlyTheEightFourfoldFamilies) {
  const CodonTable table = Table();
  std::vector<std::string> fourfold;
  for (char a : BASES)
    for (char b : BASES) {
      std::string prefix{a, b};
      char first = TranslateCodon(prefix + 'T', &table);
      bool same = true;
      for (char c : BASES) same = same && TranslateCodon(prefix + c, &table) == first;
      if (same) fourfold.push_back(prefix);
    }
  EXPECT_EQ(fourfold, (std::vector<std::string>{"TC", "CT", "CC", "CG", "AC", "GT", "GC", "GG"}));
}

TEST(GenePosToChrPos, SplicedPositionsAndFallbacks) {
  Annotation_t gene;
  gene.ChrStart = 0;
  gene.NumExons = 2;
  gene.ExonSizes = {6, 9};
  gene.ExonStarts = {0, 9};
  for (int g = 0; g < 6; ++g) EXPECT_EQ(GenePosToChrPos(g, gene), g);
  for (int g = 6; g < 15; ++g) EXPECT_EQ(GenePosToChrPos(g, gene), g + 3);
  EXPECT_EQ(GenePosToChrPos(15, gene), 9);  // past the end: start of the last block

  Annotation_t single;
  single.ChrStart = 4;
  single.NumExons = 1;
  single.ExonSizes = {6};
  single.ExonStarts = {2};
  EXPECT_EQ(GenePosToChrPos(3, single), 9);

  Annotation_t noBlocks;
  noBlocks.ChrStart = 5;
  EXPECT_EQ(GenePosToChrPos(3, noBlocks), 0);

  // A minus-strand gene reads its blocks backwards from the last block's end.
  Annotation_t minus = gene;
  minus.MinusStrand = true;
  for (int g = 0; g < 9; ++g) EXPECT_EQ(GenePosToChrPos(g, minus), 17 - g);
  for (int g = 9; g < 15; ++g) EXPECT_EQ(GenePosToChrPos(g, minus), 14 - g);
  EXPECT_EQ(GenePosToChrPos(15, minus), 5);  // past the end: first base of the last block
}
