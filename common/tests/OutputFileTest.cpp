// Tests of writing an output file over one that exists.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <htslib/bgzf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "common/OutputFile.h"

namespace {
void WriteWholeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

std::string Decompressed(const std::string& path) {
  BGZF* in = bgzf_open(path.c_str(), "r");
  EXPECT_NE(in, nullptr) << path;
  if (!in) return {};
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = bgzf_read(in, buffer, sizeof buffer)) > 0) text.append(buffer, got);
  EXPECT_EQ(got, 0);
  bgzf_close(in);
  return text;
}
}  // namespace

// A longer file is emptied, not overwritten in part, and stays the same
// file: its other names and the links to it see the new text.
TEST(OutputFile, RewritesAnExistingFileInPlace) {
  const std::string path = TestPath("table.txt");
  const std::string hardLink = TestPath("hard.txt");
  const std::string symbolic = TestPath("symbolic.txt");
  WriteWholeFile(path, std::string(3 << 20, 'x') + "old tail\n");
  ASSERT_EQ(::link(path.c_str(), hardLink.c_str()), 0);
  std::filesystem::create_symlink(path, symbolic);
  ::chmod(path.c_str(), 0640);
  const ino_t inode = InodeOf(path);

  for (const std::string& target : {path, symbolic}) {
    common::OutputFile out;
    ASSERT_TRUE(out.Open(target));
    out.Write("new\n");
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(ReadWholeFile(path), "new\n");
    EXPECT_EQ(ReadWholeFile(hardLink), "new\n");
    EXPECT_EQ(InodeOf(path), inode);
    EXPECT_TRUE(std::filesystem::is_symlink(symbolic));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    WriteWholeFile(path, std::string(100000, 'y'));
  }

  // Empty, compressed, and a file that cannot be written.
  const std::string empty = TestPath("empty.txt");
  WriteWholeFile(empty, "");
  {
    common::OutputFile out;
    ASSERT_TRUE(out.Open(empty));
    out.Write("text\n");
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(ReadWholeFile(empty), "text\n");
  }
  const std::string gz = TestPath("table.txt.gz");
  WriteWholeFile(gz, std::string(1 << 20, 'z'));
  {
    common::OutputFile out;
    ASSERT_TRUE(out.Open(gz, 2));
    out.Write("compressed\n");
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(Decompressed(gz), "compressed\n");
  }
  if (::geteuid() != 0) {  // root writes any file
    const std::string readOnly = TestPath("read-only.txt");
    WriteWholeFile(readOnly, "kept\n");
    ::chmod(readOnly.c_str(), 0444);
    common::OutputFile out;
    EXPECT_FALSE(out.Open(readOnly));
    EXPECT_EQ(ReadWholeFile(readOnly), "kept\n");
  }
}

// A FIFO is written as it is, not truncated or opened twice: its reader
// sees the text and then the end.
TEST(OutputFile, WritesIntoAFifo) {
  const std::string fifo = TestPath("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    common::OutputFile out;
    ASSERT_TRUE(out.Open(fifo));
    out.Write("through\n");
    ASSERT_TRUE(out.Close());
  }
  char buffer[64];
  const ssize_t got = ::read(reader, buffer, sizeof buffer);
  ASSERT_EQ(got, 8);
  EXPECT_EQ(std::string(buffer, 8), "through\n");
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 0);  // every writer has closed
  ::close(reader);
}

// Small texts are buffered and long ones written from where they lie; the
// file holds them all in order, and Offset counts every byte handed over.
TEST(OutputFile, KeepsTheOrderOfShortAndLongTexts) {
  std::vector<std::string> texts;
  for (size_t length : {size_t{10}, size_t{64} << 10, size_t{3}, (size_t{64} << 10) - 1,
                        size_t{3} << 20, size_t{1}, size_t{900} << 10, size_t{200} << 10})
    texts.push_back(std::string(length, static_cast<char>('a' + texts.size())));
  for (const bool compressed : {false, true}) {
    const std::string name = compressed ? "mixed.txt.gz" : "mixed.txt";
    const std::string path = TestPath(name);
    common::OutputFile out;
    ASSERT_TRUE(out.Open(path, 2));
    std::string expected;
    for (const std::string& text : texts) {
      out.Write(text);
      out.Put('\n');
      expected += text + '\n';
      EXPECT_EQ(out.Offset(), expected.size());
    }
    ASSERT_TRUE(out.Close());
    EXPECT_TRUE((compressed ? Decompressed(path) : ReadWholeFile(path)) == expected) << name;
  }
}
