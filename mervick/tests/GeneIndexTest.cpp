// The genes found covering a position are those that cover it, in list
// order, whether the positions come in order (and the last answer is kept)
// or at random.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Mervick/GeneIndex.h"

namespace {
mervick::Annotation_t Gene(const char* chr, int32_t start, int32_t end) {
  mervick::Annotation_t gene;
  gene.Chr = chr;
  gene.ChrStart = start;
  gene.ChrEnd = end;
  return gene;
}
}  // namespace

TEST(GeneIndex, FindsTheGenesThatCoverEachPosition) {
  std::mt19937 rng(3);
  auto pick = [&](int64_t n) { return static_cast<int32_t>(rng() % static_cast<uint64_t>(n)); };
  std::vector<mervick::Annotation_t> genes;
  for (int g = 0; g < 400; ++g) {
    const int32_t start = pick(200000) - 100;  // a few start below 0
    const int32_t length = pick(10) == 0 ? pick(60000) : pick(3000);
    genes.push_back(Gene(g % 7 == 0 ? "other" : "chr", start, start + length));
  }
  genes.push_back(Gene("chr", 5, 5));  // covers nothing
  // Genes near the end of the 32-bit range, in sparse bins.
  for (int32_t start : {2147480000, 2147000000, 2147483000})
    genes.push_back(Gene("chr", start, start + 600));
  mervick::GeneIndex index;
  mervick::BuildGeneIndex(genes, index);

  std::vector<int64_t> positions;
  for (int i = 0; i < 20000; ++i) positions.push_back(pick(210000) - 200);
  for (int64_t pos : {int64_t{-1}, int64_t{0}, int64_t{4095}, int64_t{4096}, int64_t{2147480599},
                      int64_t{2147480600}, int64_t{2147483647}, INT64_MAX, INT64_MIN})
    positions.push_back(pos);
  for (const auto& gene : genes)
    for (int64_t pos : {int64_t{gene.ChrStart} - 1, int64_t{gene.ChrStart},
                        int64_t{gene.ChrEnd} - 1, int64_t{gene.ChrEnd}})
      positions.push_back(pos);
  std::vector<int64_t> sorted = positions;
  std::sort(sorted.begin(), sorted.end());
  auto expect = [&](const char* chr, int64_t pos, const mervick::CoveringGenes& found) {
    std::vector<size_t> expected;
    for (size_t i = 0; i < genes.size(); ++i)
      if (genes[i].Chr == chr && genes[i].ChrStart <= pos && pos < genes[i].ChrEnd)
        expected.push_back(i);
    ASSERT_EQ(found.ListIndexes, expected) << chr << " " << pos;
  };
  for (const std::vector<int64_t>* order : {&sorted, &positions}) {
    // One chromosome at a time, where the answer kept is taken most often.
    for (const char* chr : {"chr", "other"}) {
      mervick::CoveringGenes found;
      for (int64_t pos : *order) {
        mervick::FindCoveringGenes(mervick::FindChromosome(index, chr), pos, found);
        expect(chr, pos, found);
      }
    }
    // Chromosomes in turn, and one without genes.
    mervick::CoveringGenes found;
    for (int64_t pos : *order) {
      for (const char* chr : {"chr", "chr", "other", "none"}) {
        mervick::FindCoveringGenes(mervick::FindChromosome(index, chr), pos, found);
        expect(chr, pos, found);
      }
    }
  }
}
