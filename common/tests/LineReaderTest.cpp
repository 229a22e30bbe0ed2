// Tests of line reading.
#include <gtest/gtest.h>
#include <htslib/sam.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#include "TestFiles.h"
#include "common/AlignmentInput.h"
#include "common/LineReader.h"

namespace {
std::vector<std::string> Lines(std::string_view data) {
  common::LineReader reader;
  reader.OpenBuffer(data);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.NextLine(line)) lines.emplace_back(line);
  return lines;
}
}  // namespace

TEST(LineReader, LineEndRules) {
  using L = std::vector<std::string>;
  EXPECT_EQ(Lines("a\nb\n"), (L{"a", "b"}));
  EXPECT_EQ(Lines("a\r\nb\r\n"), (L{"a", "b"}));
  EXPECT_EQ(Lines("a\nb"), (L{"a", "b"}));
  EXPECT_EQ(Lines("a\n\nb\n"), (L{"a", "", "b"}));
  EXPECT_EQ(Lines(""), L{});
  EXPECT_EQ(Lines(std::string_view()), L{});  // no storage at all
  EXPECT_EQ(Lines("\n"), (L{""}));
  EXPECT_EQ(Lines("a\r\r\n"), (L{"a\r"}));  // only the CR before the LF goes
  EXPECT_EQ(Lines("x\rb\n"), (L{"x\rb"}));
  EXPECT_EQ(Lines("a\r\nb\r"), (L{"a", "b\r"}));  // no LF after the last CR
}

TEST(LineReader, ReadsFilesLongerThanItsBufferAndCountsLines) {
  std::string path = TestPath("line_reader_long.txt");
  std::string longLine(3 << 20, 'x');
  {
    std::ofstream out(path, std::ios::binary);
    out << "first\r\n" << longLine << "\nlast";
  }
  common::LineReader reader;
  ASSERT_TRUE(reader.Open(path));
  std::string_view line;
  ASSERT_TRUE(reader.NextLine(line));
  EXPECT_EQ(line, "first");
  ASSERT_TRUE(reader.NextLine(line));
  EXPECT_EQ(line, longLine);
  ASSERT_TRUE(reader.NextLine(line));
  EXPECT_EQ(line, "last");
  EXPECT_EQ(reader.LineNumber(), 3u);
  EXPECT_FALSE(reader.NextLine(line));
  std::remove(path.c_str());
}

TEST(LineReader, RefusesMissingFilesAndDirectories) {
  common::LineReader reader;
  EXPECT_FALSE(reader.Open(TestPath("no/such/file")));
  EXPECT_FALSE(reader.Open(testing::TempDir()));
  EXPECT_FALSE(reader.IsOpen());
}

// A BAM is read by the line reader as the SAM lines of its records, and by
// the alignment input as records: viewed directly where a record reads back
// as its line, through its line otherwise (a name starting with '@' makes a
// header line, which is skipped), one at a time or in blocks.
TEST(AlignmentInput, ReadsRecordsAsTheLinesTheyStandFor) {
  const std::string path = TestPath("records.bam");
  {
    samFile* out = sam_open(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const char text[] = "@SQ\tSN:ref\tLN:100\n";
    sam_hdr_t* header = sam_hdr_parse(sizeof text - 1, text);
    ASSERT_EQ(sam_hdr_write(out, header), 0);
    bam1_t* record = bam_init1();
    for (const char* name : {"first", "@x", "second"}) {
      const uint32_t cigar = bam_cigar_gen(4, BAM_CMATCH);
      ASSERT_GE(bam_set1(record, strlen(name), name, 0, 0, 9, 60, 1, &cigar, -1, -1, 0, 4, "ACGT",
                         "((((", 0),  // Phred 40
                0);
      ASSERT_GE(sam_write1(out, header, record), 0);
    }
    bam_destroy1(record);
    sam_hdr_destroy(header);
    ASSERT_EQ(sam_close(out), 0);
  }
  common::LineReader lines;
  ASSERT_TRUE(lines.Open(path));
  ASSERT_NE(lines.Decoder(), nullptr);
  std::string_view line;
  ASSERT_TRUE(lines.NextLine(line));
  EXPECT_EQ(line, "first\t0\tref\t10\t60\t4M\t*\t0\t0\tACGT\tIIII");
  ASSERT_TRUE(lines.NextLine(line));
  EXPECT_EQ(line.substr(0, 3), "@x\t");
  ASSERT_TRUE(lines.NextLine(line));
  EXPECT_EQ(line.substr(0, 7), "second\t");
  EXPECT_FALSE(lines.NextLine(line));

  common::AlignmentInput input;
  ASSERT_TRUE(input.Open(path));
  ASSERT_TRUE(input.HoldsRecords());
  EXPECT_EQ(input.HeaderText(), "@SQ\tSN:ref\tLN:100\n");
  common::AlignmentView view;
  ASSERT_EQ(input.Next(view, line), common::AlignmentStep::Alignment);
  EXPECT_EQ(view.QName, "first");
  EXPECT_NE(view.Record, nullptr);
  EXPECT_EQ(view.Pos, 10);
  EXPECT_EQ(input.LineNumber(), 1u);
  input.Unread();
  EXPECT_EQ(input.LineNumber(), 0u);
  ASSERT_EQ(input.Next(view, line), common::AlignmentStep::Alignment);
  EXPECT_EQ(view.QName, "first");
  ASSERT_EQ(input.Next(view, line), common::AlignmentStep::Skipped);
  EXPECT_EQ(line.substr(0, 3), "@x\t");
  ASSERT_EQ(input.Next(view, line), common::AlignmentStep::Alignment);
  EXPECT_EQ(view.QName, "second");
  EXPECT_EQ(input.Next(view, line), common::AlignmentStep::End);
  input.Unread();  // nothing to give back at the end
  EXPECT_EQ(input.Next(view, line), common::AlignmentStep::End);
  EXPECT_FALSE(input.ReadFailed());
  EXPECT_EQ(input.LineNumber(), 3u);

  // SAM text the same way, a header line and a short line in it.
  common::AlignmentInput sam;
  sam.OpenBuffer("@HD\tVN:1.6\nshort\tline\n");
  ASSERT_EQ(sam.Next(view, line), common::AlignmentStep::Skipped);
  ASSERT_EQ(sam.Next(view, line), common::AlignmentStep::ShortLine);
  EXPECT_EQ(line, "short\tline");
  sam.Unread();
  ASSERT_EQ(sam.Next(view, line), common::AlignmentStep::ShortLine);
  EXPECT_EQ(sam.LineNumber(), 2u);
  EXPECT_EQ(sam.Next(view, line), common::AlignmentStep::End);
  sam.Unread();
  EXPECT_EQ(sam.Next(view, line), common::AlignmentStep::End);
  EXPECT_EQ(sam.LineNumber(), 2u);

  ASSERT_TRUE(input.Open(path));
  common::AlignmentBlock block;
  ASSERT_TRUE(input.NextBlock(block, 1 << 20, 2));
  ASSERT_EQ(block.Count, 2u);
  std::string text;
  uint64_t counted = 0;
  std::vector<std::string> names;
  ASSERT_TRUE(common::ForEachAlignment(
      block, input.Header(), text, counted,
      [&](const common::AlignmentView& v) { names.emplace_back(v.QName); }));
  ASSERT_TRUE(input.NextBlock(block, 1 << 20, 2));
  ASSERT_TRUE(common::ForEachAlignment(
      block, input.Header(), text, counted,
      [&](const common::AlignmentView& v) { names.emplace_back(v.QName); }));
  EXPECT_FALSE(input.NextBlock(block, 1 << 20, 2));
  EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(counted, 3u);

  // Blocks after Unread start with the step given back: the record itself
  // (then records), or the line of a record read as SAM text (a block of
  // text), as Next would give them.
  for (const bool textFirst : {false, true}) {
    SCOPED_TRACE(textFirst ? "text first" : "record first");
    ASSERT_TRUE(input.Open(path));
    ASSERT_EQ(input.Next(view, line), common::AlignmentStep::Alignment);
    if (textFirst) {
      ASSERT_EQ(input.Next(view, line), common::AlignmentStep::Skipped);
    }
    input.Unread();
    names.clear();
    counted = 0;
    std::vector<size_t> counts;
    while (input.NextBlock(block, 1 << 20, 5)) {
      counts.push_back(block.Count);
      ASSERT_TRUE(common::ForEachAlignment(
          block, input.Header(), text, counted,
          [&](const common::AlignmentView& v) { names.emplace_back(v.QName); }));
    }
    const std::vector<size_t> expectedCounts =
        textFirst ? std::vector<size_t>{0, 1} : std::vector<size_t>{3};
    const std::vector<std::string> expectedNames =
        textFirst ? std::vector<std::string>{"second"}
                  : std::vector<std::string>{"first", "second"};
    EXPECT_EQ(counts, expectedCounts);
    EXPECT_EQ(names, expectedNames);
    EXPECT_EQ(counted, textFirst ? 2u : 3u);
  }
}

// Blocks of whole lines put together give the input back byte for byte,
// from a file and from memory, with long lines, CRs and no last LF.
TEST(LineReader, BlocksOfLinesKeepEveryByte) {
  std::mt19937 rng(5);
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    text.append(rng() % 50 == 0 ? 300000 : rng() % 200, static_cast<char>('a' + rng() % 26));
    if (rng() % 5 == 0) text += '\r';
    text += '\n';
  }
  text += "last line without end";
  const std::string path = TestPath("blocks.txt");
  std::ofstream(path, std::ios::binary) << text;
  for (size_t bytes : {size_t{1}, size_t{1000}, size_t{1} << 20}) {
    for (bool fromFile : {true, false}) {
      common::LineReader reader;
      if (fromFile) {
        ASSERT_TRUE(reader.Open(path));
      } else {
        reader.OpenBuffer(text);
      }
      std::string joined;
      common::TextBuffer block;
      while (reader.NextLines(block, bytes)) {
        const std::string_view got = block.View();
        ASSERT_TRUE(got.back() == '\n' || joined.size() + got.size() == text.size());
        joined.append(got);
        block.Size = 0;
      }
      EXPECT_EQ(joined, text) << bytes << (fromFile ? " file" : " memory");
    }
  }
}

// Ranges read in any order (as workers read them) give the same lines as
// reading on, from where NextLine stopped: each range holds the lines that
// start in it, whole, and the ranges together every byte.
TEST(LineReader, RangesReadOnWorkersKeepEveryByte) {
  // Lines longer than the ranges, for ranges of a few bytes and of 1 MB.
  auto makeText = [](int lines, size_t longLine) {
    std::mt19937 rng(9);
    std::string text = "@HD\tVN:1.6\n";
    for (int i = 0; i < lines; ++i) {
      text.append(rng() % 60 == 0 ? longLine : rng() % 300, static_cast<char>('a' + rng() % 26));
      if (rng() % 5 == 0) text += '\r';
      if (rng() % 40 == 0) text += '\n';  // an empty line
      text += '\n';
    }
    return text;
  };
  const std::string shortText = makeText(300, 2000);
  const std::string longText = makeText(2000, 200000);
  const std::string path = TestPath("ranges.txt");
  for (uint64_t bytes : {uint64_t{1}, uint64_t{7}, uint64_t{1000}, uint64_t{1} << 20})
    for (bool lastLF : {true, false}) {
      const std::string& text = bytes < 1000 ? shortText : longText;
      const std::string data = lastLF ? text : text + "last line without end";
      std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
      common::LineReader reader;
      ASSERT_TRUE(reader.Open(path));
      ASSERT_TRUE(reader.CanReadRanges());
      // The header line is read, the next line looked at and given back;
      // or, with 1 MB ranges, the ranges start at the file's start.
      const bool fromStart = bytes == uint64_t{1} << 20;
      std::string_view line;
      if (!fromStart) {
        ASSERT_TRUE(reader.NextLine(line) && reader.NextLine(line));
        reader.UnreadLine();
      }
      std::vector<common::TextRange> ranges;
      for (common::TextRange range; reader.NextRange(bytes, range);) ranges.push_back(range);
      std::vector<std::string> blocks(ranges.size());
      for (size_t k = ranges.size(); k-- > 0;) {
        common::TextBuffer block;
        ASSERT_TRUE(reader.ReadRange(ranges[k], block));
        blocks[k] = block.View();
      }
      // Only the last line may lack its LF: no line follows it.
      std::string joined;
      for (const std::string& block : blocks) {
        ASSERT_TRUE(joined.empty() || joined.back() == '\n' || block.empty());
        joined += block;
      }
      EXPECT_EQ(joined, fromStart ? data : data.substr(data.find('\n') + 1))
          << bytes << " " << lastLF;
    }
}

// A memory buffer or a compressed input is read on the reading thread.
TEST(LineReader, RangesOnlyForPlainFiles) {
  common::LineReader reader;
  reader.OpenBuffer("a\nb\n");
  common::TextRange range;
  EXPECT_FALSE(reader.CanReadRanges());
  EXPECT_FALSE(reader.NextRange(1, range));
}
