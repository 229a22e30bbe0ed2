// Tests of FASTA parsing and the reference step.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "TestFiles.h"
#include "common/Fasta.h"

namespace {
// Feeds FASTA text to ParseMultiFasta from memory and FASTA files to LoadReference, and compares
// names, sequences, status and messages. Parsed holds one parse's result beside the two lists it
// filled, where entry i of names belongs to entry i of sequences. The LoadReference tests write
// their input to a test path first and capture what is printed.
struct Parsed {
  common::FastaResult result;
  std::vector<std::string> names, sequences;
};

Parsed Parse(std::string_view text) {
  Parsed parsed;
  common::LineReader reader;
  reader.OpenBuffer(text);
  parsed.result = common::ParseMultiFasta(reader, &parsed.names, &parsed.sequences);
  return parsed;
}
}  // namespace

TEST(ParseMultiFasta, WorkedExample) {
  // Bases before the first header are dropped, and the blank line adds nothing. chr2 has no bases
  // but keeps an empty sequence, so the lists stay in step. Both '>' of ">>chr3 x" go and the name
  // ends at the space, while the space inside "NN NN" stays.
  Parsed p = Parse("ACGT\n>chr1 first segment\nACGT\nacgt\n\n>chr2\n>>chr3 x\nNN NN\n");
  EXPECT_EQ(p.result.Status, common::FastaStatus::Ok);
  EXPECT_EQ(p.names, (std::vector<std::string>{"chr1", "chr2", "chr3"}));
  EXPECT_EQ(p.sequences, (std::vector<std::string>{"ACGTacgt", "", "NN NN"}));
}

TEST(ParseMultiFasta, LineEndsAndNames) {
  Parsed crlf = Parse(">a\tdesc x\r\nAC\r\nGT");
  EXPECT_EQ(crlf.names, (std::vector<std::string>{"a\tdesc"}));  // a tab does not end the name
  EXPECT_EQ(crlf.sequences, (std::vector<std::string>{"ACGT"}));
  // A second '>' ends the name, so "a>b" gives "a"; a tab among the bases is kept as it is.
  Parsed inner = Parse(">a>b\nA\tC\n");
  EXPECT_EQ(inner.names, (std::vector<std::string>{"a"}));
  EXPECT_EQ(inner.sequences, (std::vector<std::string>{"A\tC"}));
}

TEST(ParseMultiFasta, RejectsFilesWithoutUsableHeaders) {
  EXPECT_EQ(Parse("").result.Status, common::FastaStatus::NoHeader);
  EXPECT_EQ(Parse("ACGT\nACGT\n").result.Status, common::FastaStatus::NoHeader);
  // A space straight after '>' leaves the name empty. In the last text a good record comes first,
  // yet the names must still come back empty.
  for (const char* text : {">\nACGT\n", "> chr1\nACGT\n", ">>>\n", ">ok\nAC\n>\n"}) {
    Parsed p = Parse(text);
    EXPECT_EQ(p.result.Status, common::FastaStatus::EmptyName) << text;
    EXPECT_TRUE(p.names.empty());
  }
  EXPECT_EQ(Parse(">ok\nAC\n>\n").result.Line, 3u);
}

TEST(LoadReference, FilesAndTheirFailures) {
  // The gzip contents are built with explicit lengths because they hold zero bytes, at which a
  // plain literal would end.
  struct Case {
    std::string content;  // empty: no file at all
    const char* printed;
    int status;
  } cases[] = {
      {"", "Reading reference.\nError: reference sequence does not exist.\n", 1},
      {">x\nAC\n", "Reading reference.\n", 0},
      {"AC\n", "Reading reference.\nError: reference file has no FASTA header line.\n", 1},
      {">x\nA\n> y\n", "Reading reference.\nError: FASTA header on line 3 has no name.\n", 1},
      // A truncated gzip file is a decode failure, never success.
      {std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xb3\xab", 12),
       "Reading reference.\nError: cannot decode input file PATH (truncated, corrupt, or a CRAM "
       "file whose reference cannot be found).\n",
       1},
      {std::string("\x1f\x8b\x08\x00\x6b\x31\x29\x6b\x02\xff\xb3\xab\xe0\x72\x74\x76\x0f"
                   "\x21\x05\x73\xd9\x0d\x33\x3d\x00\x0a\xc7\x0f\x2e\x04",
                   30),
       "Reading reference.\nError: cannot decode input file PATH (truncated, corrupt, or a CRAM "
       "file whose reference cannot be found).\n",
       1},
  };
  for (const Case& c : cases) {
    std::string path = TestPath("reference.fa");
    // Every case uses the same path, so the file of the case before must go, or the case without a
    // file would find it.
    std::remove(path.c_str());
    if (!c.content.empty()) std::ofstream(path, std::ios::binary) << c.content;
    // The lists start with one entry, so a successful load shows as an append (two names) and a
    // failure as one name left.
    std::vector<std::string> names{"keep"}, sequences{"AC"};
    testing::internal::CaptureStdout();
    EXPECT_EQ(common::LoadReference(path, names, sequences), c.status) << c.content;
    std::string printed = testing::internal::GetCapturedStdout();
    std::string expected = c.printed;
    // The path is known only at run time, so it takes the place of the word PATH in the expected
    // message.
    if (size_t at = expected.find("PATH"); at != std::string::npos) expected.replace(at, 4, path);
    EXPECT_EQ(printed, expected);
    // A failure leaves the lists as they were.
    EXPECT_EQ(names.size(), c.status == 0 ? 2u : 1u);
    EXPECT_EQ(names.size(), sequences.size());
  }
}

// Read from a file, the first record gets room for the whole file: its
// bases and every later record's are those of the text, and a small first
// record does not keep the room.
TEST(LoadReference, RecordsReadFromAFile) {
  const std::string line(70, 'A');
  std::string big;
  // 3000 lines of 70 bases make a record of 210,000 bases.
  for (int i = 0; i < 3000; ++i) big += line;
  const std::vector<std::vector<std::string>> files = {{big}, {"ACGT", big, "GG"}, {big, "", "T"}};
  for (const std::vector<std::string>& records : files) {
    std::string text;
    for (size_t r = 0; r < records.size(); ++r) {
      text += ">r" + std::to_string(r) + "\n";
      // An empty record writes its header and no sequence line.
      for (size_t at = 0; at < records[r].size(); at += 70)
        text += records[r].substr(at, 70) + "\n";
    }
    const std::string path = TestPath("records.fa");
    std::ofstream(path, std::ios::binary) << text;
    std::vector<std::string> names, sequences;
    testing::internal::CaptureStdout();
    ASSERT_EQ(common::LoadReference(path, names, sequences), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sequences, records);
    // For the first record "ACGT" the limit is 2 * 4 + 8192 = 8200 bytes, far below the 210,000
    // bases of the file, so room kept for the whole file would fail here.
    EXPECT_LT(sequences[0].capacity(), 2 * sequences[0].size() + 8192);
  }
}
