// A BAM record walked as decoded counts exactly what its SAM line counts,
// also for records whose text does not read back as the record (names
// starting with '@', tabs and line ends in names or qualities, unusual CIGAR
// letters, positions at the 32-bit limits, a single base of Phred 9).
#include <gtest/gtest.h>
#include <htslib/sam.h>

#include <cstring>
#include <random>

#include "SamText.h"
#include "Tolvane/Options.h"
#include "Tolvane/TallySAMLine.h"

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
    scratch.CountCigarErrors = true;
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
    if (IsSkippedSamLine(line)) continue;
    run.status = TallySAMLine(line, settings, run.tally, run.indels, run.scratch);
  }
}

// Three references; the third name holds a tab, which no SAM header can
// carry but a BAM header can.
sam_hdr_t* MakeHeader() {
  const char text[] = "@SQ\tSN:ref\tLN:400\n@SQ\tSN:other\tLN:50\n@SQ\tSN:tab\tLN:10\n";
  sam_hdr_t* header = sam_hdr_parse(sizeof text - 1, text);
  if (header && header->n_targets == 3) {
    free(header->target_name[2]);
    header->target_name[2] = strdup("t\tab");
  }
  return header;
}
}  // namespace

TEST(RecordTally, MatchesTheSamTextOfEveryRecord) {
  const std::vector<std::string> names{"ref", "other"};
  std::mt19937 rng(7);
  std::string sequence;
  for (int i = 0; i < 400; ++i) sequence += "ACGT"[rng() % 4];
  const std::vector<std::string> sequences{sequence, sequence.substr(0, 50)};
  sam_hdr_t* header = MakeHeader();
  ASSERT_TRUE(header && header->n_targets == 3);
  bam1_t* record = bam_init1();
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

  for (int round = 0; round < 3000; ++round) {
    Settings settings;
    settings.BASEQTHRESHOLD = pick(12);
    settings.MAPQTHRESHOLD = pick(3) - 1;
    settings.LEFTTRIM = pick(3);
    settings.RIGHTTRIM = pick(3);
    settings.INDELS = pick(2) ? "1" : "0";

    const int length = pick(6) == 0 ? pick(3) : 1 + pick(40);
    std::vector<uint32_t> cigar;
    int left = length;
    while (left > 0 || cigar.empty()) {
      static const int kOps[] = {BAM_CMATCH, BAM_CMATCH, BAM_CINS, BAM_CDEL, BAM_CSOFT_CLIP,
                                 BAM_CREF_SKIP, BAM_CEQUAL, BAM_CDIFF, BAM_CPAD, BAM_CHARD_CLIP,
                                 BAM_CBACK};
      const int op = kOps[pick(pick(20) == 0 ? 11 : 10)];
      const int n = pick(8) == 0 ? 0 : 1 + pick(left > 0 ? left : 3);
      cigar.push_back(bam_cigar_gen(static_cast<uint32_t>(n), static_cast<uint32_t>(op)));
      if (bam_cigar_type(op) & 1) left -= n;
      if (pick(10) == 0) break;  // CIGARs that do not fit the read
    }
    if (pick(15) == 0) cigar.clear();
    std::string seq, qual;
    for (int i = 0; i < length; ++i) {
      seq += "ACGTNRY="[pick(pick(5) == 0 ? 8 : 5)];
      qual += static_cast<char>(pick(20) == 0 ? 200 + pick(56) : pick(45));
    }
    if (length > 0 && pick(10) == 0) qual[0] = static_cast<char>(0xff);
    if (length == 1 && pick(2) == 0) qual[0] = 9;
    std::string name = "read" + std::to_string(round);
    if (pick(20) == 0) name = "@" + name;
    if (pick(30) == 0) name.insert(2, pick(2) ? "\t" : "\n");
    const int tid = pick(12) == 0 ? -1 : pick(10) == 0 ? 2 : pick(4) == 0 ? 1 : 0;
    hts_pos_t pos = pick(430) - 5;
    if (pick(50) == 0) pos = INT32_MAX - pick(3);
    const int mapq = pick(6) == 0 ? 255 : pick(5);

    // bam_set1 takes only CIGARs that fit the read: the record gets one that
    // does, then the CIGAR drawn.
    std::vector<uint32_t> fitting(cigar.size(), bam_cigar_gen(0, BAM_CMATCH));
    if (!fitting.empty()) fitting[0] = bam_cigar_gen(static_cast<uint32_t>(length), BAM_CMATCH);
    const uint16_t flag = cigar.empty() ? BAM_FUNMAP : 0;  // htslib wants no CIGAR unmapped
    ASSERT_GE(bam_set1(record, name.size(), name.c_str(), flag, tid, pos, static_cast<uint8_t>(mapq),
                       fitting.size(), fitting.data(), -1, -1, 0, seq.size(),
                       length > 0 ? seq.c_str() : nullptr, length > 0 ? qual.c_str() : nullptr, 0),
              0);
    if (!cigar.empty()) std::memcpy(bam_get_cigar(record), cigar.data(), cigar.size() * 4);
    if (length > 0 && static_cast<unsigned char>(qual[0]) == 0xff) bam_get_qual(record)[0] = 0xff;

    Walk direct(names, sequences), text(names, sequences);
    testing::internal::CaptureStdout();
    direct.status =
        TallyRecord(header, record, settings, direct.tally, direct.indels, direct.scratch, direct.lines);
    std::string line(SamLineBound(header, record), '\0');
    line.resize(static_cast<size_t>(FormatSamLine(header, record, line.data()) - line.data()));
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
