// Line buffering over plain files, memory and htslib inputs.
#include "common/LineReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/Cores.h"
#include "common/HtsInput.h"

namespace common {

namespace {
constexpr size_t kInitialBuffer = size_t{1} << 20;
constexpr const char* kDecodeFailure =
    "truncated, corrupt, or a CRAM file whose reference cannot be found";

// True for content that htslib must decode: gzip/BGZF (compressed text or
// BAM) or CRAM.
bool NeedsHtslib(const unsigned char* magic, ssize_t n) {
  if (n >= 2 && magic[0] == 0x1f && magic[1] == 0x8b) return true;
  return n >= 4 && std::memcmp(magic, "CRAM", 4) == 0;
}
}  // namespace

LineReader::LineReader() = default;
LineReader::~LineReader() { Close(); }

void LineReader::StartBuffer() {
  capacity_ = kInitialBuffer;
  owned_.reset(new char[capacity_]);
  data_ = owned_.get();
}

bool LineReader::OpenDescriptor(int fd, const std::string& name) {
  Close();
  return OpenFrom(fd, name, {});
}

bool LineReader::Open(const std::string& path, const std::string& cramReference) {
  Close();
  if (path == "-") return OpenFrom(-1, path, cramReference);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  return OpenFrom(fd, path, cramReference);
}

bool LineReader::OpenFrom(int fd, const std::string& path, const std::string& cramReference) {
  workerThreads_ = std::max(1, threads_);
  int inputFd = -1;  // for htslib: the file opened here, or standard input
  if (fd >= 0) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      return false;
    }
    unsigned char magic[16];
    ssize_t n = S_ISREG(st.st_mode) ? ::pread(fd, magic, sizeof magic, 0) : 0;
    if (!NeedsHtslib(magic, n) && S_ISREG(st.st_mode)) {
      // Plain text files are read directly, the fastest way.
      fd_ = fd;
      fileSize_ = static_cast<uint64_t>(st.st_size);
      StartBuffer();
      return true;
    }
    // htslib reads the descriptor already open: opening a FIFO a second time
    // would lose its writer.
    inputFd = fd;
  }
  auto input = std::make_unique<HtsInput>();
  const int shared = shareThreads_ ? DecompressionThreads(threads_) : threads_;
  const bool recordsOnWorkers = shareThreads_ && recordWork_ != RecordWork::OnReadingThread;
  const int forRecords = recordsOnWorkers ? shared : threads_;
  // Only a CRAM, records, uses the count given at opening.
  if (!input->Open(path, inputFd, cramReference, forRecords)) return false;
  if (input->Unreadable) {
    // Open, but the first read ends it with the decode message.
    readFailed_ = eof_ = true;
    if (!input->Reason.empty()) failureReason_ = input->Reason;
  }
  hts_ = std::move(input);
  if (threads_ > 1) {
    int decompression = hts_->Type == HtsInput::Kind::Alignments ? forRecords : shared;
    if (RecordsDecodedOnWorkers() && hts_->GivesRecordBytes())
      decompression = DecompressionThreadsBesideDecoding(threads_);
    workerThreads_ = std::max(1, threads_ - hts_->UseThreads(decompression));
  }
  StartBuffer();
  return true;
}

void LineReader::UseThreads(int threads) {
  threads_ = threads;
  shareThreads_ = false;
}

void LineReader::ShareThreads(int threads, RecordWork records) {
  threads_ = threads;
  shareThreads_ = true;
  recordWork_ = records;
}

void LineReader::OpenBuffer(std::string_view data) {
  Close();
  memory_ = true;
  eof_ = true;
  data_ = data.data();
  end_ = data.size();
}

void LineReader::Close() {
  progress_.Clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  hts_.reset();
  memory_ = false;
  eof_ = false;
  readFailed_ = false;
  failureReason_ = kDecodeFailure;
  lineNumber_ = 0;
  bytesRead_ = fileSize_ = 0;
  ranged_ = false;
  rangeEnd_ = 0;
  owned_.reset();
  data_ = nullptr;
  capacity_ = begin_ = end_ = 0;
}

// Doubles the buffer until `room` more bytes fit after what it holds.
char* LineReader::GrowBuffer(size_t room) {
  size_t grown = capacity_;
  while (room > grown - end_) grown *= 2;
  std::unique_ptr<char[]> bigger(new char[grown]);
  std::memcpy(bigger.get(), owned_.get(), end_);
  owned_ = std::move(bigger);
  data_ = owned_.get();
  capacity_ = grown;
  return owned_.get();
}

void LineReader::EndOfInput(bool failed) {
  eof_ = true;
  if (!failed) return;
  readFailed_ = true;
  if (hts_ && !hts_->Reason.empty()) failureReason_ = hts_->Reason;
}

HtsInput* LineReader::Decoder() { return hts_.get(); }

// Reads decompressed text, or the SAM lines of BAM/CRAM records, until there
// is something new (growing the buffer for a record's long line). False at
// the end.
bool LineReader::FillFromHts(char* buffer) {
  for (;;) {
    const ssize_t got = hts_->ReadText(buffer + end_, capacity_ - end_);
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      bytesRead_ += static_cast<uint64_t>(got);
      return true;
    }
    if (hts_->NeededRoom == 0) {
      EndOfInput(hts_->Failed);
      return false;
    }
    buffer = GrowBuffer(hts_->NeededRoom);
  }
}

// Moves the unread rest to the front, grows the buffer when a single line
// fills it, and reads more. Returns false when nothing more can be read.
bool LineReader::Fill() {
  if (eof_) return false;
  char* buffer = owned_.get();
  if (begin_ > 0) {
    std::memmove(buffer, buffer + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_) buffer = GrowBuffer(1);
  if (progress_.Active()) progress_.Report(lineNumber_, bytesRead_, fileSize_);
  if (hts_) return FillFromHts(buffer);
  for (;;) {
    ssize_t got = ::read(fd_, buffer + end_, capacity_ - end_);
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      bytesRead_ += static_cast<uint64_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    EndOfInput(got < 0);
    return false;
  }
}

bool LineReader::NextLines(TextBuffer& out, size_t bytes) {
  if (!IsOpen()) return false;
  const size_t start = out.Size;
  if (fd_ >= 0 && !eof_) {
    // A plain file is read straight into `out`, and what follows its last
    // LF goes back into the buffer: one copy less.
    out.Write(std::string_view(data_ + begin_, end_ - begin_));
    begin_ = end_ = 0;
    const size_t room = std::max(start + bytes + (size_t{1} << 16), out.Size) - out.Size;
    out.Reserve(room);
    char* const data = out.Data.get();
    const size_t limit = out.Size + room;
    size_t filled = out.Size;
    while (filled < limit) {
      const ssize_t got = ::read(fd_, data + filled, limit - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        EndOfInput(got < 0);
        break;
      }
      filled += static_cast<size_t>(got);
      bytesRead_ += static_cast<uint64_t>(got);
      if (filled - start >= bytes) break;
    }
    out.Size = filled;
    if (progress_.Active()) progress_.Report(lineNumber_, bytesRead_, fileSize_);
    if (eof_) return out.Size > start;
    const void* last = filled > start ? memrchr(data + start, '\n', filled - start) : nullptr;
    const size_t through =
        last ? static_cast<size_t>(static_cast<const char*>(last) - data) + 1 : start;
    // The unfinished line waits in the buffer for the next call.
    const size_t rest = filled - through;
    if (rest > capacity_) GrowBuffer(rest);
    std::memcpy(owned_.get(), data + through, rest);
    end_ = rest;
    out.Size = through;
    if (through > start) return true;
  }
  while (out.Size - start < bytes) {
    const void* last = begin_ < end_ ? memrchr(data_ + begin_, '\n', end_ - begin_) : nullptr;
    if (last) {
      const size_t through = static_cast<size_t>(static_cast<const char*>(last) - data_) + 1;
      out.Write(std::string_view(data_ + begin_, through - begin_));
      begin_ = through;
      continue;
    }
    if (!Fill()) {
      // The end: a last line without LF.
      out.Write(std::string_view(data_ + begin_, end_ - begin_));
      begin_ = end_;
      break;
    }
  }
  return out.Size > start;
}

bool LineReader::NextRange(uint64_t bytes, TextRange& range) {
  if (!CanReadRanges()) return false;
  range.StartsLine = !ranged_;
  if (!ranged_) {
    // The first range starts at the first byte not yet given out, a line's
    // start; what the buffer holds is read again from the file.
    ranged_ = true;
    rangeEnd_ = bytesRead_ - (end_ - begin_);
    begin_ = end_ = 0;
  }
  if (rangeEnd_ >= fileSize_) {
    // A file that grew is read on, as a read to its end would.
    struct stat st;
    if (::fstat(fd_, &st) == 0 && static_cast<uint64_t>(st.st_size) > fileSize_)
      fileSize_ = static_cast<uint64_t>(st.st_size);
    if (rangeEnd_ >= fileSize_) {
      eof_ = true;
      return false;
    }
  }
  range.Begin = rangeEnd_;
  range.End = std::min(fileSize_, rangeEnd_ + std::max<uint64_t>(bytes, 1));
  rangeEnd_ = range.End;
  bytesRead_ = range.End;
  if (progress_.Active()) progress_.Report(lineNumber_, bytesRead_, fileSize_);
  return true;
}

namespace {
// Reads up to `size` bytes at `offset`; the bytes read (fewer only at the end
// of the file), or -1 on a read error.
ssize_t ReadAt(int fd, char* data, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}
}  // namespace

bool LineReader::ReadRange(const TextRange& range, TextBuffer& out) const {
  out.Clear();
  constexpr size_t kStep = size_t{1} << 16;
  // The first line that starts in the range: at Begin, or after the first
  // LF at or after Begin - 1 (a line before it belongs to the range before).
  uint64_t first = range.Begin;
  if (!range.StartsLine && range.Begin > 0) {
    // Only bytes before End matter: a range of a long line's middle is
    // empty, and the file is probed once at most.
    char probe[4096];
    for (uint64_t at = range.Begin - 1;; at += sizeof probe) {
      if (at >= range.End) return true;  // no line starts in the range
      const size_t size = static_cast<size_t>(std::min<uint64_t>(sizeof probe, range.End - at));
      const ssize_t got = ReadAt(fd_, probe, size, at);
      if (got < 0) return false;
      const void* lf = std::memchr(probe, '\n', static_cast<size_t>(got));
      if (lf) {
        first = at + static_cast<uint64_t>(static_cast<const char*>(lf) - probe) + 1;
        break;
      }
      if (static_cast<size_t>(got) < size) return true;  // the end of the file
    }
  }
  if (first >= range.End) return true;
  // Its bytes to End, then on to the LF that ends the line holding its last
  // byte, the first at or after that byte.
  const uint64_t lastByte = range.End - 1;
  size_t want = static_cast<size_t>(range.End - first);
  // Room for the end of the last line too, so that the buffer does not grow
  // and copy the range once more to read it.
  out.Reserve(want + kStep);
  for (uint64_t at = first;;) {
    char* data = out.Reserve(want);
    const ssize_t got = ReadAt(fd_, data, want, at);
    if (got < 0) return false;
    const size_t scanFrom = at < lastByte ? static_cast<size_t>(lastByte - at) : 0;
    const void* lf = scanFrom < static_cast<size_t>(got)
                         ? std::memchr(data + scanFrom, '\n', static_cast<size_t>(got) - scanFrom)
                         : nullptr;
    if (lf) {
      out.Commit(static_cast<const char*>(lf) + 1);
      return true;
    }
    out.Commit(data + got);
    if (static_cast<size_t>(got) < want) return true;  // the end of the file
    at += static_cast<uint64_t>(got);
    want = kStep;
  }
}

bool LineReader::NextLine(std::string_view& line) {
  if (!IsOpen()) return false;
  size_t scanned = begin_;
  for (;;) {
    const void* hit = scanned < end_ ? std::memchr(data_ + scanned, '\n', end_ - scanned) : nullptr;
    if (hit) {
      size_t lineEnd = static_cast<size_t>(static_cast<const char*>(hit) - data_);
      size_t length = lineEnd - begin_;
      if (length > 0 && data_[lineEnd - 1] == '\r') --length;
      line = std::string_view(data_ + begin_, length);
      lineBegin_ = begin_;
      begin_ = lineEnd + 1;
      ++lineNumber_;
      return true;
    }
    size_t already = end_ - begin_;
    if (!Fill()) break;
    scanned = begin_ + already;
  }
  if (begin_ == end_) return false;
  // A last line without a line end; with no LF, a CR at its end is kept.
  line = std::string_view(data_ + begin_, end_ - begin_);
  lineBegin_ = begin_;
  begin_ = end_;
  ++lineNumber_;
  return true;
}

void LineReader::UnreadLine() {
  begin_ = lineBegin_;
  --lineNumber_;
}

}  // namespace common
