// Name-grouped SAM text judged in blocks, on one thread or several, gives the lines,
// counts, messages and status of judging it record by record.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Quellin/HaplotypeCounts.h"
#include "Quellin/NameGroups.h"
#include "Quellin/Options.h"
#include "Quellin/QuerySites.h"
#include "TestFiles.h"
#include "common/AlignmentInput.h"
#include "common/OutputFile.h"

using namespace quellin;

namespace {
struct Outcome {
  int Status;
  std::string Written;
  std::string Printed;
  uint64_t Counted;
  bool operator==(const Outcome&) const = default;
};

// Runs one way over `sam`: threads 0 is record by record.
Outcome RunGroups(const std::string& sam, const QuerySites& sites, const Settings& settings,
                  int threads, size_t blockBytes, const std::string& name) {
  common::AlignmentInput fin;
  fin.OpenBuffer(sam);
  common::AlignmentView view;
  std::string_view line;
  common::AlignmentStep step;
  while ((step = fin.Next(view, line)) == common::AlignmentStep::Skipped) {
  }
  if (step != common::AlignmentStep::End) fin.Unread();
  const std::string path = TestPath(name);
  common::OutputFile out;
  EXPECT_TRUE(out.Open(path));
  HaplotypeCounts counts;
  HaplotypeSink sink{&out, &counts};
  testing::internal::CaptureStdout();
  const int status = threads == 0 ? GroupAdjacent(fin, settings, sites, sink)
                                  : GroupOnThreads(fin, threads, settings, sites, sink, blockBytes);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(out.Close());
  return {status, ReadWholeFile(path), printed, counts.Total};
}

// Groups of one to five records (names repeat only within a group), some
// vetoed, some with a CIGAR that does not fit, some skipped lines between
// them, and now and then a line with fewer than 11 fields.
std::string RandomSam(std::mt19937& rng, int groups, bool faults) {
  std::string sam = "@HD\tVN:1.6\tSO:unsorted\n";
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* letters = "ACGT";
  for (int g = 0; g < groups; ++g) {
    std::string name = "g";
    name += std::to_string(g);
    const int records = 1 + pick(5);
    for (int r = 0; r < records; ++r) {
      if (faults && pick(4000) == 0) sam += "short\tline\n";
      if (pick(50) == 0) sam += "\n";
      const int length = 20 + pick(40);
      std::string seq, qual;
      for (int i = 0; i < length; ++i) {
        seq += letters[pick(4)];
        qual += static_cast<char>('!' + pick(41));
      }
      const int pos = 1 + pick(200);
      std::string cigar = std::to_string(length) + "M";
      if (faults && pick(3000) == 0) cigar = std::to_string(length + 1) + "M";
      const int mapq = pick(10) == 0 ? 5 : 60;
      for (const std::string& field :
           {name, std::string(pick(20) == 0 ? "1024" : "99"), std::string("chr"),
            std::to_string(pos), std::to_string(mapq), cigar, std::string("="), std::string("1"),
            std::string("0"), seq}) {
        sam += field;
        sam += '\t';
      }
      sam += qual;
      sam += '\n';
    }
  }
  return sam;
}
}  // namespace

TEST(NameGroups, ThreadedBlocksMatchRecordByRecord) {
  QuerySites sites;
  common::LineReader siteReader;
  siteReader.OpenBuffer("5\n17\n40\n41\n90\n150\n230\n");
  ReadQuerySites(siteReader, sites);
  Settings settings;
  settings.CHR = "chr";
  std::mt19937 rng(7);
  int stoppedRuns = 0;
  for (int round = 0; round < 40; ++round) {
    const std::string sam = RandomSam(rng, 200 + round * 20, round % 2 == 1);
    const Outcome serial = RunGroups(sam, sites, settings, 0, 0, "serial");
    stoppedRuns += serial.Status != 0;
    for (const auto& [threads, blockBytes] : std::vector<std::pair<int, size_t>>{
             {1, 97}, {1, 4096}, {2, 97}, {3, 1000}, {4, 4096}, {2, 1 << 20}}) {
      const Outcome threaded = RunGroups(sam, sites, settings, threads, blockBytes, "threaded");
      EXPECT_EQ(threaded, serial) << "round " << round << ", " << threads << " threads, blocks of "
                                  << blockBytes << "\n"
                                  << threaded.Printed << " / " << serial.Printed;
    }
  }
  // Some runs stopped on a short line or a CIGAR, and some went through.
  EXPECT_GT(stoppedRuns, 3);
  EXPECT_LT(stoppedRuns, 40);
}
