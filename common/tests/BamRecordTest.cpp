// A BAM record decoded from its bytes on a worker is the record htslib's
// reader gives, or refused where the reader refuses it; a BAM read as record
// bytes gives the alignments, and ends, as one read record by record.
#include <gtest/gtest.h>
#include <htslib/bgzf.h>
#include <htslib/sam.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "RandomRecords.h"
#include "TestFiles.h"
#include "common/AlignmentInput.h"
#include "common/BamRecord.h"
#include "common/SamText.h"

namespace {
void Put32(std::string& bytes, uint32_t value) { bytes.append(reinterpret_cast<char*>(&value), 4); }

// A record's bytes as a BAM file stores them after its length: the fixed
// fields, the name without its padding, and the rest of its data.
std::string StoredBytes(const bam1_t* record, uint32_t nCigar, std::string_view afterName) {
  const bam1_core_t& c = record->core;
  std::string bytes;
  Put32(bytes, static_cast<uint32_t>(c.tid));
  Put32(bytes, static_cast<uint32_t>(c.pos));
  Put32(bytes, uint32_t{c.bin} << 16 | uint32_t{c.qual} << 8 | (c.l_qname - c.l_extranul));
  Put32(bytes, uint32_t{c.flag} << 16 | nCigar);
  Put32(bytes, static_cast<uint32_t>(c.l_qseq));
  Put32(bytes, static_cast<uint32_t>(c.mtid));
  Put32(bytes, static_cast<uint32_t>(c.mpos));
  Put32(bytes, static_cast<uint32_t>(c.isize));
  bytes.append(reinterpret_cast<const char*>(record->data), c.l_qname - c.l_extranul);
  bytes += afterName;
  return bytes;
}

// The bytes of round `round`: a random record, perhaps with its CIGAR in a
// CG tag, then perhaps damaged.
std::string RandomRecordBytes(std::mt19937& rng, int round, bam1_t* record) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  EXPECT_TRUE(MakeRandomRecord(rng, round, record));
  const bam1_core_t& c = record->core;
  const char* data = reinterpret_cast<const char*>(record->data);
  std::string afterName(data + c.l_qname, static_cast<size_t>(record->l_data - c.l_qname));
  uint32_t nCigar = c.n_cigar;
  if (pick(3) == 0 && c.l_qseq > 0 && c.n_cigar > 0) {
    // The long-read form: "<l_qseq>S<span>N", the real CIGAR in CG:B:I.
    const uint32_t fake[] = {bam_cigar_gen(static_cast<uint32_t>(c.l_qseq), BAM_CSOFT_CLIP),
                             bam_cigar_gen(static_cast<uint32_t>(pick(50)), BAM_CREF_SKIP)};
    const size_t cigarBytes = 4 * c.n_cigar;
    std::string tag = "CGB";
    tag += pick(4) == 0 ? 'i' : pick(8) == 0 ? 'S' : 'I';
    Put32(tag, pick(10) == 0 ? 1u : c.n_cigar);
    tag.append(afterName, 0, cigarBytes);
    afterName.replace(0, cigarBytes, reinterpret_cast<const char*>(fake), sizeof fake);
    afterName += tag;
    nCigar = 2;
  }
  std::string bytes = StoredBytes(record, nCigar, afterName);
  switch (pick(6)) {
    case 0:  // a few bytes anywhere
      for (int k = 1 + pick(3); k > 0; --k)
        bytes[static_cast<size_t>(pick(static_cast<int>(bytes.size())))] =
            static_cast<char>(pick(256));
      break;
    case 1:  // a name without its NUL
      bytes[common::kBamFixedBytes + (c.l_qname - c.l_extranul) - 1] = 'x';
      break;
    case 2:  // shorter or longer than its fields
      if (pick(2) && bytes.size() > 40)
        bytes.resize(bytes.size() - static_cast<size_t>(1 + pick(8)));
      else
        bytes.append(static_cast<size_t>(1 + pick(8)), 'A');
      break;
    default:
      break;
  }
  return bytes;
}
}  // namespace

TEST(BamRecord, DecodesAsHtslibReads) {
  sam_hdr_t* header = MakeRandomRecordHeader();
  ASSERT_NE(header, nullptr);
  const std::string path = TestPath("record.bam");
  bam1_t* record = bam_init1();
  bam1_t* theirs = bam_init1();
  bam1_t* ours = bam_init1();
  std::mt19937 rng(29);
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string bytes = RandomRecordBytes(rng, round, record);
    {
      samFile* out = sam_open(path.c_str(), "wb1");
      ASSERT_NE(out, nullptr);
      ASSERT_EQ(sam_hdr_write(out, header), 0);
      std::string stored;
      Put32(stored, static_cast<uint32_t>(bytes.size()));
      stored += bytes;
      ASSERT_EQ(bgzf_write(out->fp.bgzf, stored.data(), stored.size()),
                static_cast<ssize_t>(stored.size()));
      ASSERT_EQ(sam_close(out), 0);
    }
    samFile* in = sam_open(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    sam_hdr_t* readHeader = sam_hdr_read(in);
    ASSERT_NE(readHeader, nullptr);
    const bool read = sam_read1(in, readHeader, theirs) >= 0;
    const bool decoded =
        common::DecodeBamRecord(bytes.data(), static_cast<int32_t>(bytes.size()), readHeader, ours);
    SCOPED_TRACE(round);
    ASSERT_EQ(decoded, read);
    refused += !read;
    if (read) {
      const bam1_core_t &a = ours->core, &b = theirs->core;
      EXPECT_EQ(a.tid, b.tid);
      EXPECT_EQ(a.pos, b.pos);
      EXPECT_EQ(a.bin, b.bin);
      EXPECT_EQ(a.qual, b.qual);
      EXPECT_EQ(a.l_extranul, b.l_extranul);
      EXPECT_EQ(a.flag, b.flag);
      EXPECT_EQ(a.l_qname, b.l_qname);
      EXPECT_EQ(a.n_cigar, b.n_cigar);
      EXPECT_EQ(a.l_qseq, b.l_qseq);
      EXPECT_EQ(a.mtid, b.mtid);
      EXPECT_EQ(a.mpos, b.mpos);
      EXPECT_EQ(a.isize, b.isize);
      ASSERT_EQ(ours->l_data, theirs->l_data);
      EXPECT_EQ(std::memcmp(ours->data, theirs->data, static_cast<size_t>(ours->l_data)), 0);
    }
    sam_hdr_destroy(readHeader);
    sam_close(in);
  }
  // Both kinds are met often.
  EXPECT_GT(refused, 300);
  EXPECT_LT(refused, 2700);
  bam_destroy1(ours);
  bam_destroy1(theirs);
  bam_destroy1(record);
  sam_hdr_destroy(header);
}

namespace {
// What reading `path` in blocks gives: each alignment's name and position,
// then "failed" or "end".
std::vector<std::string> ReadInBlocks(const std::string& path, bool recordBytes, size_t records) {
  common::AlignmentInput input;
  if (recordBytes) input.ShareThreads(1, common::LineReader::RecordWork::DecodedOnWorkers);
  EXPECT_TRUE(input.Open(path));
  input.DecodeRecordsOnWorkers();  // only where the threads were shared for it
  std::vector<std::string> seen;
  common::AlignmentBlock block;
  std::string text;
  uint64_t lines = 0;
  while (input.NextBlock(block, 1 << 16, records)) {
    EXPECT_EQ(block.RecordBytes, recordBytes);
    if (!common::ForEachAlignment(
            block, input.Header(), text, lines, [&](const common::AlignmentView& view) {
              seen.push_back(std::string(view.QName) + ":" + std::to_string(view.Pos));
            })) {
      // A name with a line end reads as a short line, which ends the run.
      seen.push_back("short line " + std::to_string(lines));
      return seen;
    }
    if (!input.BlockRead(block)) break;
  }
  seen.push_back(input.ReadFailed() ? "failed" : "end");
  return seen;
}
}  // namespace

TEST(AlignmentInput, RecordBytesEndAsRecordsRead) {
  sam_hdr_t* header = MakeRandomRecordHeader();
  ASSERT_NE(header, nullptr);
  bam1_t* record = bam_init1();
  std::mt19937 rng(31);
  // Valid records (the stream of each, length first).
  std::vector<std::string> stored;
  for (int round = 0; stored.size() < 300; ++round) {
    ASSERT_TRUE(MakeRandomRecord(rng, round, record));
    // Records read through their SAM text may read as short lines, which
    // would end the run early.
    if (!common::HasPlainSamLine(header, record)) continue;
    const bam1_core_t& c = record->core;
    const char* data = reinterpret_cast<const char*>(record->data);
    const std::string bytes = StoredBytes(
        record, c.n_cigar,
        std::string_view(data + c.l_qname, static_cast<size_t>(record->l_data - c.l_qname)));
    if (!common::DecodeBamRecord(bytes.data(), static_cast<int32_t>(bytes.size()), header, record))
      continue;
    std::string one;
    Put32(one, static_cast<uint32_t>(bytes.size()));
    stored.push_back(one + bytes);
  }
  std::string refusedRecord = stored[150];
  refusedRecord[4 + 16] ^= 1;  // its read length no longer fits its CIGAR, or its bytes
  std::string tooShort = stored[150];
  tooShort[0] = 31;
  struct Case {
    const char* Name;
    std::string Middle;  // what stands in place of record 150
    size_t Cut;          // bytes cut off the end of the stream
    bool WithEnd;        // the end-of-file block is written
    size_t Alignments;   // the alignments read before the end
    const char* End;
  };
  const Case cases[] = {
      {"whole", stored[150], 0, true, 300, "end"},
      {"refused", refusedRecord, 0, true, 150, "failed"},
      {"too short", tooShort, 0, true, 150, "failed"},
      {"cut in a record", stored[150], stored.back().size() - 10, true, 299, "failed"},
      {"cut in a length", stored[150], stored.back().size() - 2, true, 299, "failed"},
      {"no end block", stored[150], 0, false, 0, "failed"},  // found when it is opened
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string stream;
    for (size_t r = 0; r < stored.size(); ++r) stream += r == 150 ? c.Middle : stored[r];
    stream.resize(stream.size() - c.Cut);
    const std::string path = TestPath("records.bam");
    {
      samFile* out = sam_open(path.c_str(), "wb1");
      ASSERT_NE(out, nullptr);
      ASSERT_EQ(sam_hdr_write(out, header), 0);
      ASSERT_EQ(bgzf_write(out->fp.bgzf, stream.data(), stream.size()),
                static_cast<ssize_t>(stream.size()));
      ASSERT_EQ(sam_close(out), 0);
    }
    // The end-of-file block is the file's last 28 bytes.
    if (!c.WithEnd) std::filesystem::resize_file(path, std::filesystem::file_size(path) - 28);
    const std::vector<std::string> decoded = ReadInBlocks(path, false, 64);
    ASSERT_EQ(decoded.size(), c.Alignments + 1) << decoded.back();
    EXPECT_EQ(decoded.back(), c.End);
    for (const size_t records : {1, 3, 64, 1000})
      EXPECT_EQ(ReadInBlocks(path, true, records), decoded) << records << " records a block";
  }
  bam_destroy1(record);
  sam_hdr_destroy(header);
}
