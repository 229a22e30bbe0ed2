#include <gtest/gtest.h>

#include "TestFiles.h"

#include <cstdio>
#include <fstream>

#include "Fasta.h"

namespace {
struct Parsed {
  FastaResult result;
  std::vector<std::string> names, sequences;
};

Parsed Parse(std::string_view text) {
  Parsed parsed;
  LineReader reader;
  reader.OpenBuffer(text);
  parsed.result = ParseMultiFasta(reader, &parsed.names, &parsed.sequences);
  return parsed;
}
}  // namespace

TEST(ParseMultiFasta, WorkedExample) {
  Parsed p = Parse("ACGT\n>chr1 first segment\nACGT\nacgt\n\n>chr2\n>>chr3 x\nNN NN\n");
  EXPECT_EQ(p.result.Status, FastaStatus::Ok);
  EXPECT_EQ(p.names, (std::vector<std::string>{"chr1", "chr2", "chr3"}));
  EXPECT_EQ(p.sequences, (std::vector<std::string>{"ACGTacgt", "", "NN NN"}));
}

TEST(ParseMultiFasta, LineEndsAndNames) {
  Parsed crlf = Parse(">a\tdesc x\r\nAC\r\nGT");
  EXPECT_EQ(crlf.names, (std::vector<std::string>{"a\tdesc"}));  // a tab does not end the name
  EXPECT_EQ(crlf.sequences, (std::vector<std::string>{"ACGT"}));
  Parsed inner = Parse(">a>b\nA\tC\n");
  EXPECT_EQ(inner.names, (std::vector<std::string>{"a"}));
  EXPECT_EQ(inner.sequences, (std::vector<std::string>{"A\tC"}));
}

TEST(ParseMultiFasta, RejectsFilesWithoutUsableHeaders) {
  EXPECT_EQ(Parse("").result.Status, FastaStatus::NoHeader);
  EXPECT_EQ(Parse("ACGT\nACGT\n").result.Status, FastaStatus::NoHeader);
  for (const char* text : {">\nACGT\n", "> chr1\nACGT\n", ">>>\n", ">ok\nAC\n>\n"}) {
    Parsed p = Parse(text);
    EXPECT_EQ(p.result.Status, FastaStatus::EmptyName) << text;
    EXPECT_TRUE(p.names.empty());
  }
  EXPECT_EQ(Parse(">ok\nAC\n>\n").result.Line, 3u);
}

TEST(ReadMultiFasta, MissingFileLeavesListsUntouched) {
  std::vector<std::string> names{"keep"}, sequences{"AC"};
  EXPECT_EQ(ReadMultiFasta(TestPath("missing.fa"), &names, &sequences), 1);
  EXPECT_EQ(names, std::vector<std::string>{"keep"});
  std::string path = TestPath("read_multi_fasta.fa");
  std::ofstream(path) << ">x\nAC\n";
  EXPECT_EQ(ReadMultiFasta(path, &names, &sequences), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"keep", "x"}));
  EXPECT_EQ(sequences, (std::vector<std::string>{"AC", "AC"}));
  std::remove(path.c_str());
}
