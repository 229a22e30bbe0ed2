// Runs put aside and counted a reference window at a time give exactly the
// counts of the walk that adds each read where it lands.
#include <gtest/gtest.h>
#include <htslib/hts_log.h>
#include <htslib/sam.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Tolvane/AlignmentTally.h"
#include "Tolvane/Options.h"
#include "Tolvane/PendingRuns.h"
#include "common/AlignmentInput.h"

using namespace tolvane;

namespace {
const std::vector<std::string> kNames{"long", "short"};
// Three windows and a part, and one short reference.
const std::vector<std::string> kSequences{std::string(3 * 16384 + 500, 'A'),
                                          std::string(3000, 'C')};

struct Walk {
  PositionTally tally;
  int64_t indels = 0;
  TallyScratch scratch;
  Walk() { InitializePositionTally(kNames, kSequences, tally); }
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
// nothing.
TEST(PendingRuns, CountWhatTheDirectWalkCounts) {
  std::mt19937 rng(5);
  const std::string headerText = "@SQ\tSN:long\tLN:" + std::to_string(kSequences[0].size()) +
                                 "\n@SQ\tSN:short\tLN:" + std::to_string(kSequences[1].size()) +
                                 "\n";
  hts_set_log_level(HTS_LOG_OFF);  // qualities past "~" are refused as records
  sam_hdr_t* header = sam_hdr_parse(headerText.size(), headerText.c_str());
  ASSERT_NE(header, nullptr);
  bam1_t* record = bam_init1();
  std::string text;
  // The line as a BAM record; false when htslib refuses it.
  auto RecordOf = [&](std::string line) {  // a copy: htslib splits it in place
    kstring_t ks = {line.size(), line.size() + 1, line.data()};
    return sam_parse1(&ks, header, record) >= 0;
  };
  int asRecords = 0;
  for (int round = 0; round < 6; ++round) {
    const char highest = round < 2 ? 'f' : '_';
    Settings settings;
    settings.BASEQTHRESHOLD = static_cast<int>(rng() % 30);
    settings.LEFTTRIM = static_cast<int>(rng() % 4);
    settings.RIGHTTRIM = static_cast<int>(rng() % 4);
    settings.INDELS.assign(1, '1');
    const int workers = round % 2 ? 3 : 1;
    Walk direct, put;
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
      if (read % 2 && RecordOf(line)) {
        common::AlignmentView view;
        ASSERT_TRUE(common::ViewRecordOrText(header, record, view, text));
        TallyAlignment(view, settings, direct.tally, direct.indels, direct.scratch);
        TallyAlignment(view, settings, put.tally, put.indels, put.scratch);
        ++asRecords;
      } else {
        ASSERT_EQ(TallySAMLine(line, settings, direct.tally, direct.indels, direct.scratch), 0);
        ASSERT_EQ(TallySAMLine(line, settings, put.tally, put.indels, put.scratch), 0);
      }
      if (workers > 1 && read % 1000 == 999) arena.CountAll(buckets, workers);
    }
    arena.CountAll(buckets, workers);
    EXPECT_EQ(direct.indels, put.indels);
    EXPECT_EQ(direct.scratch.CigarErrors, put.scratch.CigarErrors);
    ExpectSameCounts(direct.tally, put.tally);
  }
  EXPECT_GT(asRecords, 500);  // those without qualities past "~"
  bam_destroy1(record);
  sam_hdr_destroy(header);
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
