// A BAM record walked as decoded counts exactly what its SAM line counts,
// also for records whose text does not read back as the record (names
// starting with '@', tabs and line ends in names or qualities, unusual CIGAR
// letters, positions at the 32-bit limits, a single base of Phred 9).
#include <gtest/gtest.h>
#include <htslib/sam.h>

#include <random>

#include "RandomRecords.h"
#include "Tolvane/AlignmentTally.h"
#include "Tolvane/Options.h"
#include "common/AlignmentInput.h"
#include "common/SamText.h"

using namespace tolvane;

namespace {
struct Walk {
  PositionTally tally;
  int64_t indels = 0;
  TallyScratch scratch;
  uint64_t lines = 0;
  int status = 0;
  Walk(const std::vector<std::string>& names, const std::vector<std::string>& sequences) {
    InitializePositionTally(names, sequences, tally);
  }
};

// The text path as the line reader and the tally read a SAM file.
void TallyText(std::string_view text, const Settings& settings, Walk& run) {
  for (size_t start = 0; start < text.size() && run.status == 0;) {
    const size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    ++run.lines;
    if (common::IsSkippedSamLine(line)) continue;
    run.status = TallySAMLine(line, settings, run.tally, run.indels, run.scratch);
  }
}

}  // namespace

TEST(RecordTally, MatchesTheSamTextOfEveryRecord) {
  const std::vector<std::string> names{"ref", "other"};
  std::mt19937 rng(7);
  std::string sequence;
  for (int i = 0; i < 400; ++i) sequence += "ACGT"[rng() % 4];
  const std::vector<std::string> sequences{sequence, sequence.substr(0, 50)};
  sam_hdr_t* header = MakeRandomRecordHeader();
  ASSERT_TRUE(header && header->n_targets == 3);
  bam1_t* record = bam_init1();
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

  for (int round = 0; round < 3000; ++round) {
    Settings settings;
    settings.BASEQTHRESHOLD = pick(12);
    settings.MAPQTHRESHOLD = pick(3) - 1;
    settings.LEFTTRIM = pick(3);
    settings.RIGHTTRIM = pick(3);
    settings.INDELS.assign(1, pick(2) ? '1' : '0');

    ASSERT_TRUE(MakeRandomRecord(rng, round, record));

    Walk direct(names, sequences), text(names, sequences);
    testing::internal::CaptureStdout();
    // The record as an input block hands it over.
    common::AlignmentBlock block;
    block.Records.push_back(bam_dup1(record));
    block.Count = 1;
    direct.status = common::ForEachAlignment(block, header, direct.scratch.Text, direct.lines,
                                             [&](const common::AlignmentView& view) {
                                               TallyAlignment(view, settings, direct.tally,
                                                              direct.indels, direct.scratch);
                                             })
                        ? 0
                        : 1;
    std::string line(common::SamLineBound(header, record), '\0');
    line.resize(
        static_cast<size_t>(common::FormatSamLine(header, record, line.data()) - line.data()));
    TallyText(line, settings, text);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    SCOPED_TRACE(line);
    ASSERT_EQ(direct.status, text.status);
    ASSERT_EQ(direct.lines, text.lines);
    ASSERT_EQ(direct.indels, text.indels);
    ASSERT_EQ(direct.scratch.CigarErrors, text.scratch.CigarErrors);
    for (size_t r = 0; r < names.size(); ++r)
      for (size_t p = 0; p < sequences[r].size(); ++p)
        for (int slot = 0; slot < 4; ++slot) {
          const PositionBase_t a = direct.tally.References[r].Entry(p, slot);
          const PositionBase_t b = text.tally.References[r].Entry(p, slot);
          ASSERT_EQ(a.Count, b.Count);
          ASSERT_EQ(a.TotalQuality, b.TotalQuality);
          ASSERT_EQ(a.TotalReadPosition, b.TotalReadPosition);
        }
  }
  bam_destroy1(record);
  sam_hdr_destroy(header);
}
