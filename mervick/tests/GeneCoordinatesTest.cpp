// Tests of positions in spliced genes.
#include <gtest/gtest.h>

#include "Mervick/GeneCoordinates.h"

using namespace mervick;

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
