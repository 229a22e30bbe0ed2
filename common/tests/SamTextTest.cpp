// A record viewed as decoded gives the same fields, CIGAR operations, bases
// and qualities as its SAM line does, and
// the records that would not read back as themselves are told apart.
#include <gtest/gtest.h>

#include "RandomRecords.h"
#include "common/Alignment.h"
#include "common/Sam.h"
#include "common/SamText.h"

TEST(SamText, RecordsReadAsTheirLines) {
  sam_hdr_t* header = MakeRandomRecordHeader();
  ASSERT_TRUE(header && header->n_targets == 3);
  bam1_t* record = bam_init1();
  std::mt19937 rng(11);
  int plain = 0;
  for (int round = 0; round < 5000; ++round) {
    ASSERT_TRUE(MakeRandomRecord(rng, round, record));
    std::string text(common::SamLineBound(header, record), '\0');
    text.resize(
        static_cast<size_t>(common::FormatSamLine(header, record, text.data()) - text.data()));
    std::string_view line(text);
    line.remove_suffix(1);  // the LF
    SCOPED_TRACE(text);
    common::SAMRead_t fromLine, fromRecord;
    const bool isOneLine = line.find_first_of("\n") == std::string_view::npos;
    const bool complete = common::ReadSAMInto(line, fromLine);
    if (!common::HasPlainSamLine(header, record)) continue;
    ++plain;
    // A plain record is one line, no header line, and all eleven fields.
    ASSERT_TRUE(isOneLine && complete && !common::IsSkippedSamLine(line));
    common::AlignmentView recordView, lineView;
    common::ViewRecord(header, record, recordView);
    ASSERT_TRUE(common::ViewSamLine(line, lineView));
    EXPECT_EQ(recordView.QName, lineView.QName);
    EXPECT_EQ(recordView.Chr, lineView.Chr);
    EXPECT_EQ(recordView.Flag, lineView.Flag);
    EXPECT_EQ(recordView.Pos, lineView.Pos);
    EXPECT_EQ(recordView.MapQ, lineView.MapQ);
    std::vector<common::CigarOp> recordOps, lineOps;
    EXPECT_EQ(common::ReadCigarOps(recordView, recordOps), common::ReadCigarOps(lineView, lineOps));
    ASSERT_EQ(recordOps.size(), lineOps.size());
    for (size_t i = 0; i < recordOps.size(); ++i) {
      EXPECT_EQ(recordOps[i].Op, lineOps[i].Op);
      EXPECT_EQ(recordOps[i].Length, lineOps[i].Length);
    }
    const common::BaseCounts recordBases = common::CountBases(recordView),
                             lineBases = common::CountBases(lineView);
    EXPECT_EQ(recordBases.NoSequence, lineBases.NoSequence);
    EXPECT_EQ(recordBases.ReadLength, lineBases.ReadLength);
    EXPECT_EQ(recordBases.QualityLength, lineBases.QualityLength);
    const common::PackedBases packed{bam_get_seq(record), bam_get_qual(record)};
    const common::TextBases fromText{lineView.Seq, lineView.Quality};
    for (int64_t i = 0; i < recordBases.QualityLength; ++i) {
      EXPECT_EQ(packed.Base(static_cast<size_t>(i)), fromText.Base(static_cast<size_t>(i)));
      EXPECT_EQ(packed.Quality(static_cast<size_t>(i)), fromText.Quality(static_cast<size_t>(i)));
    }
    common::FillSAMRead(recordView, fromRecord);
    EXPECT_EQ(fromRecord.QName, fromLine.QName);
    EXPECT_EQ(fromRecord.Flag, fromLine.Flag);
    EXPECT_EQ(fromRecord.Chr, fromLine.Chr);
    EXPECT_EQ(fromRecord.Pos, fromLine.Pos);
    EXPECT_EQ(fromRecord.MapQ, fromLine.MapQ);
    EXPECT_EQ(fromRecord.Cigar, fromLine.Cigar);
    EXPECT_EQ(fromRecord.TLen, fromLine.TLen);
    EXPECT_EQ(fromRecord.Seq, fromLine.Seq);
    // Both of those decode the bases two at a time: against htslib's own.
    std::string bases;
    for (int32_t i = 0; i < record->core.l_qseq; ++i)
      bases += seq_nt16_str[bam_seqi(bam_get_seq(record), i)];
    if (!bases.empty()) {
      EXPECT_EQ(fromRecord.Seq, bases);
    }
    EXPECT_EQ(fromRecord.Quality, fromLine.Quality);
  }
  EXPECT_GT(plain, 2500);  // most records are plain; the rest take the text path
  bam_destroy1(record);
  sam_hdr_destroy(header);
}

// Every 4-bit code, at every place in a byte, and sequences of odd length.
TEST(SamText, BasesDecodeAsHtslibWritesThem) {
  std::mt19937 rng(5);
  std::vector<uint8_t> packed(40);
  for (int round = 0; round < 300; ++round) {
    for (uint8_t& byte : packed) byte = static_cast<uint8_t>(round < 256 ? round : rng());
    const size_t length = static_cast<size_t>(round % 80);
    std::string expected, decoded(length, '?');
    for (size_t i = 0; i < length; ++i) expected += seq_nt16_str[bam_seqi(packed.data(), i)];
    common::DecodeBases(packed.data(), length, decoded.data());
    EXPECT_EQ(decoded, expected) << "round " << round;
  }
}
