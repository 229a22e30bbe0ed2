// Runs put aside and counted a reference window at a time, and runs counted
// through dense sums, give exactly the counts of the walk that adds each
// read where it lands.
#include <gtest/gtest.h>
#include <htslib/hts_log.h>
#include <htslib/sam.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Tolvane/AlignmentTally.h"
#include "Tolvane/DenseSums.h"
#include "Tolvane/Options.h"
#include "Tolvane/PendingRuns.h"
#include "common/AlignmentInput.h"

using namespace tolvane;

namespace {
const std::vector<std::string> kNames{"long", "short"};
// Three windows and a part, and one short reference.
const std::vector<std::string> kSequences{std::string(3 * 16384 + 500, 'A'),
                                          std::string(3000, 'C')};

// With `extras`, a store that keeps strands, deletions and insertions.
struct Walk {
  PositionTally tally;
  int64_t indels = 0;
  TallyScratch scratch;
  explicit Walk(bool extras = false) { InitializePositionTally(kNames, kSequences, tally, extras); }
};

// A read of up to 400 bases anywhere on either reference (a little past its
// ends too), with clips, indels and skips, letters beyond ACGTN and
// qualities from "!" to `highest`, and a few past "~".
std::string RandomLine(std::mt19937& rng, char highest) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::string cigar, seq, qual;
  const int ops = 1 + pick(5);
  for (int k = 0; k < ops; ++k) {
    const char op = "MMMSIDN=X"[pick(9)];
    const int n = 1 + pick(120);
    cigar += std::to_string(n) + op;
    if (op == 'D' || op == 'N') continue;
    for (int i = 0; i < n; ++i) {
      seq += "ACGTNacgtRY"[pick(pick(10) == 0 ? 11 : 5)];
      qual += static_cast<char>(pick(30) == 0 ? 128 + pick(100) : '!' + pick(highest - '!' + 1));
    }
  }
  if (seq.empty()) seq = qual = "*";
  const bool onLong = pick(4) != 0;
  const int length = static_cast<int>(kSequences[onLong ? 0 : 1].size());
  const int pos = pick(length + 100) - 50;
  return "r\t" + std::to_string(pick(8) == 0 ? 16 : 0) + "\t" + kNames[onLong ? 0 : 1] + "\t" +
         std::to_string(pos) + "\t60\t" + cigar + "\t*\t0\t0\t" + seq + "\t" + qual;
}

// A walk whose runs go into one worker's buckets, counted when they fill,
// which expect the reference "long" to have `letters`.
struct BucketedWalk : Walk {
  Settings settings;
  RunArena arena;
  PendingRuns pending{arena};
  explicit BucketedWalk(const std::string& letters = "")
      : arena(tally, ExpectedSlots(tally, {kNames[0]}, {letters}), true, settings.BASEQTHRESHOLD,
              80 * RunArena::kChunkUnits) {
    scratch.Pending = &pending;
  }
  int Line(const std::string& line) { return TallySAMLine(line, settings, tally, indels, scratch); }
};

void ExpectSameCounts(const PositionTally& a, const PositionTally& b) {
  for (size_t r = 0; r < kSequences.size(); ++r)
    for (size_t p = 0; p < kSequences[r].size(); ++p)
      for (int slot = 0; slot < kNumSlots; ++slot) {
        const PositionBase_t x = a.References[r].Entry(p, slot);
        const PositionBase_t y = b.References[r].Entry(p, slot);
        ASSERT_EQ(x.Count, y.Count) << r << ":" << p << " slot " << slot;
        ASSERT_EQ(x.TotalQuality, y.TotalQuality) << r << ":" << p << " slot " << slot;
        ASSERT_EQ(x.TotalReadPosition, y.TotalReadPosition) << r << ":" << p << " slot " << slot;
      }
}

// The same for the strands, deletions and insertions of stores that keep them.
void ExpectSameExtras(const PositionTally& a, const PositionTally& b) {
  for (size_t r = 0; r < kSequences.size(); ++r) {
    const ReferenceCounts& x = a.References[r];
    const ReferenceCounts& y = b.References[r];
    ASSERT_TRUE(x.HasExtras() && y.HasExtras());
    for (size_t p = 0; p < kSequences[r].size(); ++p) {
      for (int row = 0; row <= kRowIns; ++row)
        ASSERT_EQ(x.ReverseCount(p, row), y.ReverseCount(p, row)) << r << ":" << p << " " << row;
      for (const int row : {kRowDel, kRowIns}) {
        const PositionBase_t e = x.IndelEntry(p, row);
        const PositionBase_t f = y.IndelEntry(p, row);
        ASSERT_EQ(e.Count, f.Count) << r << ":" << p << " " << row;
        ASSERT_EQ(e.TotalQuality, f.TotalQuality) << r << ":" << p << " " << row;
        ASSERT_EQ(e.TotalReadPosition, f.TotalReadPosition) << r << ":" << p << " " << row;
      }
    }
    ASSERT_EQ(x.AllInsertions(), y.AllInsertions()) << r;
  }
}

// The test's lines as BAM records, under a header of both references.
struct Records {
  sam_hdr_t* Header;
  bam1_t* Record = bam_init1();
  std::string Text;
  Records() {
    const std::string text = "@SQ\tSN:long\tLN:" + std::to_string(kSequences[0].size()) +
                             "\n@SQ\tSN:short\tLN:" + std::to_string(kSequences[1].size()) + "\n";
    hts_set_log_level(HTS_LOG_OFF);  // qualities past "~" are refused as records
    Header = sam_hdr_parse(text.size(), text.c_str());
  }
  ~Records() {
    bam_destroy1(Record);
    sam_hdr_destroy(Header);
  }
  // Views the line as a record; false when htslib refuses it.
  bool View(std::string line, common::AlignmentView& view) {  // a copy: htslib splits it
    kstring_t ks = {line.size(), line.size() + 1, line.data()};
    if (sam_parse1(&ks, Header, Record) < 0) return false;
    EXPECT_TRUE(common::ViewRecordOrText(Header, Record, view, Text));
    return true;
  }
};

// Tallies the line on both walks: as a BAM record when `asRecord` and
// htslib takes it (true then), else as text.
bool TallyOnBoth(Records& records, const std::string& line, bool asRecord, const Settings& settings,
                 Walk& a, Walk& b) {
  common::AlignmentView view;
  if (asRecord && records.View(line, view)) {
    TallyAlignment(view, settings, a.tally, a.indels, a.scratch);
    TallyAlignment(view, settings, b.tally, b.indels, b.scratch);
    return true;
  }
  EXPECT_EQ(TallySAMLine(line, settings, a.tally, a.indels, a.scratch), 0);
  EXPECT_EQ(TallySAMLine(line, settings, b.tally, b.indels, b.scratch), 0);
  return false;
}

// A base-quality threshold below `thresholds`, trims of up to 3 bases and
// reads with indels counted.
Settings RandomSettings(std::mt19937& rng, unsigned thresholds) {
  Settings settings;
  settings.BASEQTHRESHOLD = static_cast<int>(rng() % thresholds);
  settings.LEFTTRIM = static_cast<int>(rng() % 4);
  settings.RIGHTTRIM = static_cast<int>(rng() % 4);
  settings.INDELS.assign(1, '1');
  return settings;
}

}  // namespace

// Letters a reference might have, soft-masked ones and gaps too.
std::string RandomLetters(std::mt19937& rng, size_t length) {
  std::string letters(length, 'A');
  for (char& c : letters) c = "ACGTACGTACGTNacgtRY-"[rng() % 20];
  return letters;
}

// Buckets of 80 chunks fill many times over, in the middle of reads too:
// with one worker, which counts them then; with three, whose runs are then
// counted where they land, and whose buckets are counted on three threads.
// Qualities up to "f" put most runs aside as text or wide codes, qualities
// up to "_" (Phred 62) all of them as a byte a base. The letters the buckets
// expect (none, or random ones, shorter than the reference for one) change
// nothing. The last rounds keep strands, deletions and insertions (the
// extended table, then the consensus with indels too): the bases go into
// the buckets of their strand.
TEST(PendingRuns, CountWhatTheDirectWalkCounts) {
  std::mt19937 rng(5);
  Records records;
  ASSERT_NE(records.Header, nullptr);
  int asRecords = 0;
  for (int round = 0; round < 10; ++round) {
    const char highest = round < 2 || round == 6 ? 'f' : '_';
    Settings settings = RandomSettings(rng, 30);
    const bool extras = round >= 6;
    if (extras) settings.EXTENDED = "1";
    if (round >= 8) settings.CONSENSUSINDELS = "1";
    const int workers = round % 2 ? 3 : 1;
    Walk direct(extras), put(extras);
    ExpectedSlots expected = round % 3 == 0
                                 ? ExpectedSlots(put.tally)
                                 : ExpectedSlots(put.tally, kNames,
                                                 {RandomLetters(rng, kSequences[0].size()),
                                                  RandomLetters(rng, kSequences[1].size() / 2)});
    RunArena arena(put.tally, std::move(expected), workers == 1, settings.BASEQTHRESHOLD,
                   80 * RunArena::kChunkUnits);
    std::vector<std::unique_ptr<PendingRuns>> pending;
    std::vector<PendingRuns*> buckets;
    for (int w = 0; w < workers; ++w) {
      pending.push_back(std::make_unique<PendingRuns>(arena));
      buckets.push_back(pending.back().get());
    }
    for (int read = 0; read < 3000; ++read) {
      const std::string line = RandomLine(rng, highest);
      put.scratch.Pending = buckets[static_cast<size_t>(read / 100 % workers)];
      // Every other read as a BAM record, whose bases are put aside as codes
      // (text is copied as it is): both sides count the record.
      asRecords += TallyOnBoth(records, line, read % 2, settings, direct, put);
      if (workers > 1 && read % 1000 == 999) arena.CountAll(buckets, workers);
    }
    arena.CountAll(buckets, workers);
    EXPECT_EQ(direct.indels, put.indels);
    EXPECT_EQ(direct.scratch.CigarErrors, put.scratch.CigarErrors);
    ExpectSameCounts(direct.tally, put.tally);
    if (extras) ExpectSameExtras(direct.tally, put.tally);
  }
  EXPECT_GT(asRecords, 500);  // those without qualities past "~"
}

// Reads in coordinate order are counted where they land; reads that land
// anywhere are put aside.
TEST(PendingRuns, KeptOnlyForReadsOutOfOrder) {
  BucketedWalk put;
  auto read = [&](int pos) {
    ASSERT_EQ(put.Line("r\t0\tlong\t" + std::to_string(pos) + "\t60\t4M\t*\t0\t0\tACGT\tIIII"), 0);
  };
  for (int pos = 1; pos < 40000; pos += 50) read(pos);
  put.pending.Decide();
  EXPECT_FALSE(put.pending.Active());
  for (int k = 0; k < 400; ++k) read(1 + (k * 7919) % 49000);
  put.pending.Decide();
  EXPECT_TRUE(put.pending.Active());
  put.arena.CountAll({&put.pending});
  EXPECT_EQ(put.tally.References[0].Entry(0, 0).Count, 2);  // the first read of each phase
}

// Counters close to 32 bits: the runs put aside switch to tested additions
// as the direct walk does, and the totals stay exact, whether the bases are
// the letter expected there or not.
TEST(PendingRuns, CarryPast32Bits) {
  for (const char* letters : {"", "A", "C"}) {
    BucketedWalk put(letters);
    ReferenceCounts& counts = put.tally.References[0];
    const uint32_t start = UINT32_MAX - 200;
    ASSERT_TRUE(counts.TakeHeadroom(0, 1, start));
    PositionCounts& at = counts[0];
    at.Count[0] = at.TotalQuality[0] = at.TotalReadPosition[0] = start;
    for (int read = 0; read < 300; ++read)
      ASSERT_EQ(put.Line("r\t0\tlong\t1\t60\t1M\t*\t0\t0\tA\tI"), 0);
    put.arena.CountAll({&put.pending});
    const PositionBase_t e = counts.Entry(0, 0);
    EXPECT_EQ(e.Count, int64_t{start} + 300);
    EXPECT_EQ(e.TotalQuality, int64_t{start} + 300 * 40);
    EXPECT_EQ(e.TotalReadPosition, int64_t{start} + 300);
  }
}

// Runs counted through dense sums: qualities up to "f" and past "~" (left
// to the other bases), letters beyond ACGTN, every other read as a BAM
// record, with the letters expected (none, or random ones, shorter than the
// reference for one) and sums added to the store in the middle too. The
// sums of every window are kept, or of two of the five, with reads in
// coordinate order (windows left behind for good) or anywhere (runs that
// find no room counted directly, sums added to the store when a run needs
// their room and they are not recent). The last rounds keep strands,
// deletions and insertions (the extended table, then the consensus with
// indels too): the bases go into the sums of their strand.
TEST(DenseSums, CountWhatTheDirectWalkCounts) {
  std::mt19937 rng(9);
  Records records;
  ASSERT_NE(records.Header, nullptr);
  int asRecords = 0;
  for (int round = 0; round < 10; ++round) {
    Settings settings = RandomSettings(rng, 41);
    const bool extras = round >= 6;
    if (extras) settings.EXTENDED = "1";
    if (round >= 8) settings.CONSENSUSINDELS = "1";
    Walk direct(extras), summed(extras);
    const ExpectedSlots expected =
        round % 3 == 0
            ? ExpectedSlots(summed.tally)
            : ExpectedSlots(summed.tally, kNames,
                            {round == 1 ? kSequences[0] : RandomLetters(rng, kSequences[0].size()),
                             RandomLetters(rng, kSequences[1].size() / 2)});
    const bool everyWindow = round < 2 || round == 6 || round == 8;
    DenseSums sums(summed.tally, expected, everyWindow ? SIZE_MAX : 2);
    ASSERT_TRUE(sums.Ready());
    summed.scratch.Sums = &sums;
    std::vector<std::pair<std::pair<std::string, int>, std::string>> lines;
    for (int read = 0; read < 3000; ++read) {
      std::string line = RandomLine(rng, 'f');
      const size_t chr = line.find('\t', 2) + 1;
      const size_t pos = line.find('\t', chr) + 1;
      lines.push_back({{line.substr(chr, pos - 1 - chr), std::stoi(line.substr(pos))}, line});
    }
    if (round % 2) std::sort(lines.begin(), lines.end());
    for (size_t read = 0; read < lines.size(); ++read) {
      asRecords += TallyOnBoth(records, lines[read].second, read % 2, settings, direct, summed);
      if (read == 1500) sums.Flush();
    }
    sums.Flush();
    EXPECT_EQ(direct.indels, summed.indels);
    EXPECT_EQ(direct.scratch.CigarErrors, summed.scratch.CigarErrors);
    ExpectSameCounts(direct.tally, summed.tally);
    if (extras) ExpectSameExtras(direct.tally, summed.tally);
  }
  EXPECT_GT(asRecords, 500);
}

// Counters close to 32 bits: the sums and the other bases are added with
// carries, whether the bases are the letter expected there or not, and on
// the reverse strand's counts of a store that keeps the strands.
TEST(DenseSums, CarryPast32Bits) {
  for (const bool reverse : {false, true}) {
    for (const char* letters : {"", "A", "C"}) {
      Walk summed(reverse);
      const ExpectedSlots expected(summed.tally, {kNames[0]}, {letters});
      DenseSums sums(summed.tally, expected);
      summed.scratch.Sums = &sums;
      ReferenceCounts& counts = summed.tally.References[0];
      const uint32_t start = UINT32_MAX - 200;
      ASSERT_TRUE(counts.TakeHeadroom(0, 1, start));
      int base;
      PositionCounts& at = counts.StrandData(reverse, base)[0];
      at.Count[0] = at.TotalQuality[0] = at.TotalReadPosition[0] = start;
      Settings settings;
      if (reverse) settings.EXTENDED = "1";
      const std::string line =
          std::string("r\t") + (reverse ? "16" : "0") + "\tlong\t1\t60\t1M\t*\t0\t0\tA\tI";
      for (int read = 0; read < 300; ++read)
        ASSERT_EQ(TallySAMLine(line, settings, summed.tally, summed.indels, summed.scratch), 0);
      sums.Flush();
      const PositionBase_t e = counts.Entry(0, 0);
      EXPECT_EQ(e.Count, int64_t{start} + 300) << reverse << letters;
      EXPECT_EQ(e.TotalQuality, int64_t{start} + 300 * 40) << reverse << letters;
      EXPECT_EQ(e.TotalReadPosition, int64_t{start} + 300) << reverse << letters;
      if (reverse) {
        EXPECT_EQ(counts.ReverseCount(0, 0), int64_t{start} + 300) << letters;
      }
    }
  }
}
