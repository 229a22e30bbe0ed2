// Walking a CRAM 3 file's containers and their compression headers.
#include "common/CramCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace common {

namespace {
// Bounded reading of CRAM's integers; `ok` turns false past the end.
struct Cursor {
  const uint8_t* At;
  const uint8_t* End;
  bool Ok = true;

  uint8_t Byte() {
    if (At >= End) return Ok = false, 0;
    return *At++;
  }
  // ITF8: up to five bytes, the count of leading 1 bits giving the length.
  int64_t Itf8() {
    const uint8_t first = Byte();
    int extra = 0;
    while (extra < 4 && (first & (0x80 >> extra))) ++extra;
    if (extra == 4) {
      uint32_t value = first & 0x0f;
      for (int k = 0; k < 3; ++k) value = (value << 8) | Byte();
      value = (value << 4) | (Byte() & 0x0f);
      return static_cast<int32_t>(value);
    }
    int64_t value = first & (0xff >> (extra + 1));
    for (int k = 0; k < extra; ++k) value = (value << 8) | Byte();
    return value;
  }
  // LTF8: the same scheme over up to nine bytes.
  void SkipLtf8() {
    const uint8_t first = Byte();
    int extra = 0;
    while (extra < 8 && (first & (0x80 >> extra))) ++extra;
    for (int k = 0; k < extra; ++k) Byte();
  }
  // Moves `count` bytes on; false (and not ok) when they are not there.
  bool Skip(int64_t count) {
    if (count < 0 || count > End - At) return Ok = false;
    At += count;
    return true;
  }
};

constexpr int64_t kHuffman = 3;
constexpr int64_t kByteArrayLength = 4;

// One encoding: its codec and parameters. False for a Huffman table whose
// code and length counts exceed the parameter bytes (each entry takes at
// least one); `ok` of the cursor tells whether the rest could be read.
bool EncodingFits(Cursor& in, int depth) {
  const int64_t codec = in.Itf8();
  const int64_t length = in.Itf8();
  if (!in.Ok || length < 0 || length > in.End - in.At) return in.Ok = false, true;
  Cursor params{in.At, in.At + length};
  in.At += length;
  if (codec == kHuffman) {
    const int64_t codes = params.Itf8();
    if (codes > params.End - params.At) return false;
    for (int64_t k = 0; k < codes && params.Ok; ++k) params.Itf8();
    const int64_t lengths = params.Itf8();
    if (params.Ok && lengths > params.End - params.At) return false;
  } else if (codec == kByteArrayLength && depth < 4) {
    // Two nested encodings: the lengths', then the values'.
    if (!EncodingFits(params, depth + 1) || !EncodingFits(params, depth + 1)) return false;
  }
  return true;
}

// A map of encodings (data series or tags): its size, its count, then each
// key and encoding.
bool MapFits(Cursor& in, int keyBytes) {
  const int64_t size = in.Itf8();
  if (!in.Ok || size < 0 || size > in.End - in.At) return in.Ok = false, true;
  Cursor map{in.At, in.At + size};
  in.At += size;
  const int64_t count = map.Itf8();
  for (int64_t k = 0; k < count && map.Ok; ++k) {
    if (keyBytes > 0) {
      map.Skip(keyBytes);
    } else {
      map.Itf8();
    }
    if (map.Ok && !EncodingFits(map, 0)) return false;
  }
  return true;
}

bool ReadAt(int fd, uint64_t offset, size_t size, std::vector<uint8_t>& into) {
  into.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t got =
        ::pread(fd, into.data() + done, size - done, static_cast<off_t>(offset + done));
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}
}  // namespace

bool CramCodeTablesFit(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return true;
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  std::vector<uint8_t> bytes;
  // The file definition: "CRAM", the major and minor version, a 20-byte id.
  if (!ReadAt(fd, 0, 26, bytes) || bytes[4] != 3) return true;
  constexpr uint64_t kHeaderRead = 1024;      // a container header, with room
  constexpr uint64_t kLargestLook = 1 << 24;  // compression headers are small
  uint64_t offset = 26;
  while (offset + 4 < fileSize) {
    if (!ReadAt(fd, offset, std::min(kHeaderRead, fileSize - offset), bytes)) return true;
    Cursor header{bytes.data() + 4, bytes.data() + bytes.size()};
    const int32_t length = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                                static_cast<uint32_t>(bytes[3]) << 24);
    for (int k = 0; k < 4; ++k) header.Itf8();  // reference, start, span, records
    header.SkipLtf8();                          // record counter
    header.SkipLtf8();                          // bases
    header.Itf8();                              // blocks
    const int64_t landmarks = header.Itf8();
    for (int64_t k = 0; k < landmarks && header.Ok; ++k) header.Itf8();
    header.Skip(4);  // CRC32
    if (!header.Ok || length < 0) return true;
    const uint64_t blocks = offset + static_cast<uint64_t>(header.At - bytes.data());
    if (blocks + static_cast<uint64_t>(length) > fileSize) return true;
    // The first block: a compression header (content type 1), when raw.
    // Only its header is read first, then its data: never the whole container.
    const uint64_t containerEnd = blocks + static_cast<uint64_t>(length);
    if (!ReadAt(fd, blocks, std::min<uint64_t>(length, 17), bytes)) return true;
    Cursor block{bytes.data(), bytes.data() + bytes.size()};
    const uint8_t method = block.Byte();
    const uint8_t contentType = block.Byte();
    block.Itf8();  // content id
    const int64_t compressedSize = block.Itf8();
    block.Itf8();  // raw size
    const uint64_t data = blocks + static_cast<uint64_t>(block.At - bytes.data());
    if (block.Ok && method == 0 && contentType == 1 && compressedSize >= 0 &&
        static_cast<uint64_t>(compressedSize) <= kLargestLook &&
        data + static_cast<uint64_t>(compressedSize) <= containerEnd &&
        ReadAt(fd, data, static_cast<size_t>(compressedSize), bytes)) {
      Cursor content{bytes.data(), bytes.data() + bytes.size()};
      const int64_t preservation = content.Itf8();
      content.Skip(preservation);
      if (content.Ok && !MapFits(content, 2)) return false;  // data series
      if (content.Ok && !MapFits(content, 0)) return false;  // tags
    }
    offset = containerEnd;
  }
  return true;
}

}  // namespace common
