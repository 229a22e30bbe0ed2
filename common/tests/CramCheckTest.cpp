// Tests of the look at CRAM compression headers, on hand-built files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "common/CramCheck.h"

namespace {
using Bytes = std::vector<uint8_t>;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// ITF8 of small values (one byte) and of any 32-bit value (five bytes).
Bytes Small(uint8_t value) { return {value}; }
Bytes Five(uint32_t value) {
  return {static_cast<uint8_t>(0xf0 | (value >> 28)), static_cast<uint8_t>(value >> 20),
          static_cast<uint8_t>(value >> 12), static_cast<uint8_t>(value >> 4),
          static_cast<uint8_t>(value & 0x0f)};
}
Bytes Sized(const Bytes& content) {
  return Join({Small(static_cast<uint8_t>(content.size())), content});
}

Bytes Encoding(uint8_t codec, const Bytes& params) { return Join({Small(codec), Sized(params)}); }
Bytes Huffman(const Bytes& codes) { return Encoding(3, codes); }

// A CRAM file of the given major version with one data container whose raw
// compression header encodes data series "BF" as given.
Bytes CramWith(const Bytes& encoding, uint8_t major = 3) {
  Bytes definition = {'C', 'R', 'A', 'M', major, 0};
  definition.resize(26, 0);
  const Bytes seriesMap = Sized(Join({Small(1), {'B', 'F'}, encoding}));
  const Bytes content = Join({Sized({0}), seriesMap, Sized({0})});
  // Raw: the compressed size is the raw size. The block CRC is not looked at.
  const Bytes block = Join({{0, 1},
                            Small(0),
                            Small(static_cast<uint8_t>(content.size())),
                            Small(static_cast<uint8_t>(content.size())),
                            content,
                            {0, 0, 0, 0}});
  const uint32_t length = static_cast<uint32_t>(block.size());
  // Reference, start, span, records, record counter, bases, blocks, no
  // landmarks, CRC.
  const Bytes header =
      Join({{static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), 0, 0},
            Small(0),
            Small(1),
            Small(10),
            Small(1),
            Small(0),
            Small(10),
            Small(1),
            Small(0),
            {0, 0, 0, 0}});
  return Join({definition, header, block});
}

bool Check(const Bytes& file) {
  const std::string path = TestPath("input.cram");
  FILE* out = fopen(path.c_str(), "wb");
  if (!out) {
    ADD_FAILURE() << "cannot write " << path;
    return true;
  }
  if (!file.empty()) {
    EXPECT_EQ(fwrite(file.data(), 1, file.size(), out), file.size());
  }
  EXPECT_EQ(fclose(out), 0);
  const int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  const bool fits = common::CramCodeTablesFit(fd);
  ::close(fd);
  return fits;
}
}  // namespace

TEST(CramCheck, HuffmanTablesMustFitTheirBytes) {
  const Bytes oneCode = Huffman({1, 0, 1, 0});  // one symbol, one length
  const Bytes tooManyCodes = Huffman(Join({Five(0x7fffffff), {0, 1, 0}}));
  const Bytes tooManyLengths = Huffman(Join({Small(1), Small(0), Five(100000)}));
  struct Case {
    const char* Name;
    Bytes File;
    bool Fits;
  } cases[] = {
      {"one code", CramWith(oneCode), true},
      {"external", CramWith(Encoding(1, {5})), true},
      {"codes beyond the bytes", CramWith(tooManyCodes), false},
      {"lengths beyond the bytes", CramWith(tooManyLengths), false},
      {"inside byte-array-length", CramWith(Encoding(4, Join({oneCode, tooManyCodes}))), false},
      {"byte-array-length that fits", CramWith(Encoding(4, Join({oneCode, oneCode}))), true},
      {"another major version", CramWith(tooManyCodes, 2), true},
  };
  for (const Case& c : cases) EXPECT_EQ(Check(c.File), c.Fits) << c.Name;
  // Cut anywhere, a file with a table that fits never counts as corrupt.
  const Bytes good = CramWith(oneCode);
  for (size_t size = 0; size < good.size(); ++size)
    EXPECT_TRUE(Check(Bytes(good.begin(), good.begin() + static_cast<long>(size)))) << size;
}
