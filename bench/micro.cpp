// Micro-benchmarks of the hot paths: line splitting, SAM fields, CIGAR walk,
// tally, table rows, gene look-up and the read-group walk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Mervick/GeneIndex.h"
#include "Quellin/Options.h"
#include "Quellin/QuerySites.h"
#include "Quellin/ReadGroup.h"
#include "Tolvane/AlignmentTally.h"
#include "Tolvane/AverageFormat.h"
#include "Tolvane/DenseSums.h"
#include "Tolvane/ExpectedSlots.h"
#include "Tolvane/Writers.h"
#include "common/Fields.h"
#include "common/LineReader.h"
#include "common/Sam.h"

namespace {
// Draws from the caller's engine by reference, so the order of the calls decides which letters
// come out. The engines here have fixed seeds, so repeated runs of a benchmark measure the same
// data.
std::string RandomBases(std::mt19937& random, size_t n) {
  static const char kBases[] = "ACGT";
  std::string s(n, 'A');
  for (char& c : s) c = kBases[random() % 4];
  return s;
}

// Base qualities as a sequencer's look to the walk: one in fourteen at or
// below the default threshold, at random, so that the branch predictor
// cannot learn which bases pass.
std::string RandomQualities(std::mt19937& random, size_t n) {
  std::string s(n, 'F');
  for (char& c : s) {
    // Two draws are made for each base: one picks the class, the next the value within it.
    const bool low = random() % 14 == 0;
    // With the offset of 33, low qualities are 2 to 20 (characters '#' to '5') and the others 30
    // to 40 ('?' to 'I').
    c = static_cast<char>(33 + (low ? 2 + random() % 19 : 30 + random() % 11));
  }
  return s;
}

// Builds `count` lines of 150-base reads on the reference "ref". `refLength` must be above 200, or
// the modulus below is zero or wraps round to a huge number.
std::vector<std::string> SamLines(size_t count, int64_t refLength) {
  std::mt19937 random(7);
  std::vector<std::string> lines;
  for (size_t i = 0; i < count; ++i) {
    // Keeps the read inside the reference: for a length of 50000 the position is 1 to 49800, so
    // the last base lies at 49949 at most.
    int64_t pos = 1 + static_cast<int64_t>(random() % static_cast<uint32_t>(refLength - 200));
    lines.push_back("read" + std::to_string(i) + "\t99\tref\t" + std::to_string(pos) +
                    "\t60\t150M\t=\t100\t300\t" + RandomBases(random, 150) + "\t" +
                    RandomQualities(random, 150) + "\tNM:i:0");
  }
  return lines;
}

void BM_SplitFieldViews(benchmark::State& state) {
  std::vector<std::string> lines = SamLines(1000, 50000);
  // Declared outside the loop so that the storage it has grown is kept from line to line.
  std::vector<std::string_view> fields;
  for (auto _ : state)
    for (const std::string& line : lines)
      benchmark::DoNotOptimize(common::SplitFieldViews(line, '\t', fields));
  // 1000 is the number of lines made above and must change with it; 360 is a nominal line length,
  // so the byte rate is approximate.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1000 * 360);
}
BENCHMARK(BM_SplitFieldViews);

void BM_SplitSamLine(benchmark::State& state) {
  std::vector<std::string> lines = SamLines(1000, 50000);
  common::SamLineView view;
  for (auto _ : state)
    for (const std::string& line : lines)
      benchmark::DoNotOptimize(common::SplitSamLine(line, view));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_SplitSamLine);

void BM_ParseCigarAndWalk(benchmark::State& state) {
  std::vector<common::CigarOp> ops;
  // The S and M lengths of each string add up to 150, the read length passed to the walk; N takes
  // no read bases, as in 70 + 80 around 200N.
  const char* cigars[] = {"150M", "5S145M", "70M200N80M", "3S100M47S"};
  for (auto _ : state) {
    for (const char* cigar : cigars) {
      common::ParseCigar(cigar, ops);
      // Summing what the walk hands over gives it a result that is used, so the compiler cannot
      // drop the work.
      int64_t total = 0;
      common::ForEachAlignedRun(ops, 150, 1000,
                                [&](int64_t, int64_t ref, int64_t n) { total += ref + n; });
      benchmark::DoNotOptimize(total);
    }
  }
}
BENCHMARK(BM_ParseCigarAndWalk);

// A tally over an all-A reference of `refLength` bases, with its scratch.
struct TallyBench {
  // Members are initialized in the order of their declaration, before this body runs, so names and
  // sequences are filled when the tally is set up from them.
  explicit TallyBench(int64_t refLength)
      : sequences{std::string(static_cast<size_t>(refLength), 'A')} {
    tolvane::InitializePositionTally(names, sequences, tally);
  }
  // Must match the third field of the generated SAM lines.
  std::vector<std::string> names{"ref"};
  std::vector<std::string> sequences;
  tolvane::PositionTally tally;
  tolvane::TallyScratch scratch;
  const tolvane::Settings settings;
  int64_t indels = 0;
};

void BM_TallySAMLine(benchmark::State& state) {
  std::vector<std::string> lines = SamLines(10000, state.range(0));
  // Takes the same length as SamLines, so each read fits the reference. The tally is not reset
  // between iterations: its counts keep growing over the same positions.
  TallyBench t(state.range(0));
  for (auto _ : state)
    for (const std::string& line : lines)
      benchmark::DoNotOptimize(
          tolvane::TallySAMLine(line, t.settings, t.tally, t.indels, t.scratch));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
}
BENCHMARK(BM_TallySAMLine)->Arg(50000)->Arg(5000000);

// A block of SAM text as the workers take it, over a phage-sized and a
// bacterium-sized reference.
void BM_TallySAMText(benchmark::State& state) {
  std::string text;
  // Each line gets its line end here, since SamLines returns them without one.
  for (const std::string& line : SamLines(10000, state.range(0))) text += line + "\n";
  TallyBench t(state.range(0));
  uint64_t lines = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        tolvane::TallySAMText(text, t.settings, t.tally, t.indels, t.scratch, lines));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
}
BENCHMARK(BM_TallySAMText)->Arg(50000)->Arg(5000000);

// A block of reads of a random reference, one base in a hundred not its
// letter, counted through dense sums as a run counts a small store.
void BM_TallySAMTextDenseSums(benchmark::State& state) {
  std::mt19937 random(11);
  TallyBench t(state.range(0));
  // The new sequence has the length the tally was initialized with. It must be in place before the
  // reads are cut from it and before `expected` is built from it.
  t.sequences[0] = RandomBases(random, t.sequences[0].size());
  std::string text;
  for (int i = 0; i < 10000; ++i) {
    // Zero-based, hence the + 1 where the position is written into the SAM line.
    const size_t pos = random() % (t.sequences[0].size() - 200);
    std::string bases = t.sequences[0].substr(pos, 150);
    // A redraw picks among all four letters, so one in four gives the old letter back: about 0.75
    // bases in a hundred really differ.
    for (char& c : bases)
      if (random() % 100 == 0) c = "ACGT"[random() % 4];
    text += "read" + std::to_string(i) + "\t99\tref\t" + std::to_string(pos + 1) +
            "\t60\t150M\t=\t100\t300\t" + bases + "\t" + RandomQualities(random, 150) +
            "\tNM:i:0\n";
  }
  const tolvane::ExpectedSlots expected(t.tally, t.names, t.sequences);
  tolvane::DenseSums sums(t.tally, expected);
  // The scratch only points at `sums`, which must therefore live as long as the scratch is used
  // for tallying.
  t.scratch.Sums = &sums;
  uint64_t lines = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        tolvane::TallySAMText(text, t.settings, t.tally, t.indels, t.scratch, lines));
    // Flushing inside the loop makes its cost part of the measured time.
    sums.Flush();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
}
BENCHMARK(BM_TallySAMTextDenseSums)->Arg(50000);

// Averages of the kind the count table holds: as many as the branch
// predictor cannot learn (it learned 4,096 of them, which hid the cost of
// a branch on the rounding).
constexpr int kAverageValues = 1 << 20;
// Divides 1 to 4000 by 1 to 100, so the values run from 0.01 to 4000 and the divisor is never
// zero.
std::vector<float> AverageValues() {
  std::mt19937 random(3);
  std::vector<float> values;
  for (int i = 0; i < kAverageValues; ++i)
    values.push_back(static_cast<float>(random() % 4000 + 1) /
                     static_cast<float>(random() % 100 + 1));
  return values;
}

void BM_FormatAverage(benchmark::State& state) {
  const std::vector<float> values = AverageValues();
  char text[32];
  for (auto _ : state)
    for (float v : values) benchmark::DoNotOptimize(tolvane::FormatAverage(v, text));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAverageValues);
}
BENCHMARK(BM_FormatAverage);

// The same quotients eight at a time, as the table's rows of a position
// take them (those outside the range it takes through FormatAverage).
void BM_FormatLetterAverages(benchmark::State& state) {
  std::mt19937 random(3);
  // Each count serves two quotients: entry i of the first half of `sums` and entry i of the second
  // half are both divided by counts[i]. The number of counts is a multiple of four, so the steps
  // of four below stay in range.
  std::vector<uint32_t> counts(kAverageValues / 2), sums(kAverageValues);
  for (size_t i = 0; i < counts.size(); ++i) {
    sums[i] = random() % 4000 + 1;
    counts[i] = random() % 100 + 1;
    sums[counts.size() + i] = random() % 4000 + 1;
  }
  tolvane::EightAverages eight;
  char text[32];
  for (auto _ : state)
    for (size_t i = 0; i < counts.size(); i += 4) {
      const tolvane::LetterCounters letters{&counts[i], &sums[i], &sums[counts.size() + i]};
      tolvane::FormatLetterAverages(letters, nullptr, eight);
      // Visits the set bits from the lowest up, clearing one each round. With i = 8 and bits 2 and
      // 5 set, lane 2 takes sums[10] over counts[10], and lane 5 takes entry 9 of the second half
      // over counts[9].
      for (unsigned outside = eight.Outside; outside != 0; outside &= outside - 1) {
        const size_t lane = static_cast<size_t>(__builtin_ctz(outside));
        const size_t at = i + lane % 4;
        benchmark::DoNotOptimize(
            tolvane::FormatAverageOf(sums[lane < 4 ? at : counts.size() + at], counts[at], text));
      }
      benchmark::DoNotOptimize(eight);
    }
  // Counts quotients, two for each count, so the rate compares directly with BM_FormatAverage.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAverageValues);
}
BENCHMARK(BM_FormatLetterAverages);

// The library formatting that FormatAverage replaces, for comparison.
void BM_FormatAverageWithSnprintf(benchmark::State& state) {
  const std::vector<float> values = AverageValues();
  // Ample for %g: its six significant digits need at most nine characters for these values, as in
  // 0.0123457.
  char text[32];
  for (auto _ : state)
    for (float v : values)
      benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%g", static_cast<double>(v)));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAverageValues);
}
BENCHMARK(BM_FormatAverageWithSnprintf);

// Arg 0: six reads on one letter a position. Arg 1: as in a deep sample
// (about 120x with 1% errors), 120 reads on one letter and one read on
// another at half the positions.
void BM_WriteCountTable(benchmark::State& state) {
  std::mt19937 random(5);
  std::vector<std::string> names{"ref"}, sequences{RandomBases(random, 100000)};
  tolvane::PositionTally tally;
  tolvane::InitializePositionTally(names, sequences, tally);
  const bool deep = state.range(0) == 1;
  for (auto& at : tally.References[0]) {
    int b = static_cast<int>(random() % 4);
    at.Count[b] = deep ? 120 : 6;
    // Gives a mean quality of 35 (210 / 6), or 35 to just under 36 in the deep case.
    at.TotalQuality[b] = deep ? 4200 + random() % 100 : 210;
    // The limits are 150 times the count (120 * 150 and 6 * 150), which keeps the mean read
    // position below 150.
    at.TotalReadPosition[b] = static_cast<uint32_t>(random() % (deep ? 18000 : 900));
    if (deep && random() % 2) {
      // Steps one to three letters on, so the single read never lands on the main letter and
      // overwrites its counters: b = 3 with a step of 2 gives 1.
      b = (b + 1 + static_cast<int>(random() % 3)) % 4;
      at.Count[b] = 1;
      at.TotalQuality[b] = 2 + random() % 39;
      at.TotalReadPosition[b] = 1 + random() % 150;
    }
  }
  for (auto _ : state) {
    // Opening and closing are timed with the writing; /dev/null discards the bytes, so no disk
    // speed enters the result.
    common::OutputFile out;
    if (!out.Open("/dev/null")) state.SkipWithError("cannot open /dev/null");
    tolvane::WriteCountTable(out, names, sequences, tally);
    benchmark::DoNotOptimize(out.Close());
  }
  // 100000 positions times four letters.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 400000);
}
BENCHMARK(BM_WriteCountTable)->Arg(0)->Arg(1);

void BM_FindCoveringGenes(benchmark::State& state) {
  std::vector<mervick::Annotation_t> genes;
  // Genes start every 1000 bases and span 900, so about nine in ten of the random positions below
  // fall within one.
  for (int g = 0; g < 5000; ++g) {
    mervick::Annotation_t gene;
    gene.Chr = "chromosome";
    gene.ChrStart = g * 1000;
    gene.ChrEnd = g * 1000 + 900;
    gene.NumExons = 1;
    gene.ExonSizes = {900};
    gene.ExonStarts = {0};
    genes.push_back(gene);
  }
  mervick::GeneIndex index;
  mervick::BuildGeneIndex(genes, index);
  mervick::CoveringGenes found;
  std::mt19937 random(9);
  for (auto _ : state) {
    // The chromosome is looked up by name in every iteration, so the time covers both look-ups and
    // the random draw.
    mervick::FindCoveringGenes(mervick::FindChromosome(index, "chromosome"), random() % 5000000,
                               found);
    benchmark::DoNotOptimize(found.ListIndexes.data());
  }
}
BENCHMARK(BM_FindCoveringGenes);

void BM_EvaluateReadPair(benchmark::State& state) {
  quellin::Settings settings;
  settings.CHR = "ref";
  std::string siteText;
  // Sites lie 49 bases apart from 50 to 49001, so a 150-base read among them covers three or four.
  for (int s = 0; s < 1000; ++s) siteText += std::to_string(50 + s * 49) + "\n";
  common::LineReader reader;
  // The reader keeps a view of the text, not a copy, so `siteText` must stay unchanged until the
  // sites are read.
  reader.OpenBuffer(siteText);
  quellin::QuerySites sites;
  quellin::ReadQuerySites(reader, sites);
  std::vector<std::string> lines = SamLines(2000, 50000);
  std::vector<common::SAMRead_t> group(2);
  quellin::PairScratch scratch;
  std::string_view haplotype;
  for (auto _ : state) {
    // Neighbouring lines serve as a pair, though their names differ and their positions are drawn
    // independently.
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
      // Both reads are parsed anew for each pair into the same two records, so parsing is part of
      // the measured time.
      benchmark::DoNotOptimize(common::ReadSAMInto(lines[i], group[0]));
      benchmark::DoNotOptimize(common::ReadSAMInto(lines[i + 1], group[1]));
      quellin::EvaluateReadPair(group, 2, settings, sites, scratch, haplotype);
      benchmark::DoNotOptimize(haplotype.data());
    }
  }
  // Counts pairs: 2000 lines make 1000.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_EvaluateReadPair);
}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
