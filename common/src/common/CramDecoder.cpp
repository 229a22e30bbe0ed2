// The CRAM decoder child and the reading of its records.
#include "common/CramDecoder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/ProgramStart.h"

namespace common {

namespace {
constexpr size_t kPipeBuffer = size_t{1} << 20;
// Exit statuses of the child.
constexpr int kDecodedAll = 0;
constexpr int kDecodeFailed = 3;

// Buffered writing to the pipe; the child ends at the first failed write
// (the parent stopped reading).
struct PipeWriter {
  int Fd;
  std::unique_ptr<char[]> Buffer{new char[kPipeBuffer]};
  size_t Used = 0;

  void Flush() {
    for (size_t done = 0; done < Used;) {
      const ssize_t n = ::write(Fd, Buffer.get() + done, Used - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(kDecodeFailed);
      done += static_cast<size_t>(n);
    }
    Used = 0;
  }
  void Write(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      if (Used == kPipeBuffer) Flush();
      const size_t part = std::min(size, kPipeBuffer - Used);
      std::memcpy(Buffer.get() + Used, bytes, part);
      Used += part;
      bytes += part;
      size -= part;
    }
  }
};

// The child: decodes the CRAM open as `file` and writes its header text,
// then each record (its data length, its fixed fields, its data), to `out`.
[[noreturn]] void DecodeInChild(hFILE* file, const std::string& path, const std::string& reference,
                                int threads, int out) {
  // What the parent printed is the parent's to flush, and a crash here
  // leaves no core file and no text: the parent reports the corrupt input.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) ::dup2(null, STDERR_FILENO);
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  htsFile* in = hts_hopen(file, path.c_str(), "r");
  if (!in) _exit(kDecodeFailed);
  if (!reference.empty()) hts_set_opt(in, CRAM_OPT_REFERENCE, reference.c_str());
  // Only the fields the programs read (no mate fields, no tags).
  hts_set_opt(
      in, CRAM_OPT_REQUIRED_FIELDS,
      SAM_QNAME | SAM_FLAG | SAM_RNAME | SAM_POS | SAM_MAPQ | SAM_CIGAR | SAM_SEQ | SAM_QUAL);
  if (threads > 1) hts_set_threads(in, threads);
  sam_hdr_t* header = sam_hdr_read(in);
  if (!header) _exit(kDecodeFailed);
  PipeWriter pipe{out};
  const uint64_t textLength = sam_hdr_length(header);
  pipe.Write(&textLength, sizeof textLength);
  pipe.Write(sam_hdr_str(header), textLength);
  bam1_t* record = bam_init1();
  int status;
  while ((status = sam_read1(in, header, record)) >= 0) {
    const uint32_t length = static_cast<uint32_t>(record->l_data);
    pipe.Write(&length, sizeof length);
    pipe.Write(&record->core, sizeof record->core);
    pipe.Write(record->data, length);
  }
  pipe.Flush();
  _exit(status == -1 ? kDecodedAll : kDecodeFailed);
}
}  // namespace

bool CramDecoder::Start(hFILE* file, const std::string& path, const std::string& reference,
                        int threads) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    hclose_abruptly(file);
    return false;
  }
  // A larger pipe lets the child decode ahead instead of waiting for every
  // 64 KB to be read (where the system allows it; the default works too).
  ::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(kPipeBuffer));
  std::fflush(stdout);
  child_ = ::fork();
  if (child_ == 0) {
    ::close(ends[0]);
    DecodeInChild(file, path, reference, threads, ends[1]);
  }
  ::close(ends[1]);
  // The child has the CRAM input, and what was already read of it.
  hclose_abruptly(file);
  if (child_ < 0) {
    ::close(ends[0]);
    return false;
  }
  pipe_ = ends[0];
  reader_ = std::make_unique<BinaryReader>(pipe_);
  return true;
}

CramDecoder::~CramDecoder() {
  if (pipe_ >= 0) ::close(pipe_);
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    (void)Finished();  // only reaps the child: the input was given up
  }
}

bool CramDecoder::Finished() {
  if (child_ <= 0) return false;
  int status = 0;
  pid_t done;
  while ((done = ::waitpid(child_, &status, 0)) < 0 && errno == EINTR) {
  }
  child_ = -1;
  return done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == kDecodedAll;
}

sam_hdr_t* CramDecoder::ReadHeader() {
  uint64_t length = 0;
  if (!reader_->Read(&length, sizeof length)) return nullptr;
  // A header is never larger than the CRAM block that held it; this bound
  // only keeps a broken pipe from asking for more.
  if (length > (uint64_t{1} << 32)) return nullptr;
  std::string text(length, '\0');
  if (!reader_->Read(text.data(), text.size())) return nullptr;
  sam_hdr_t* header = sam_hdr_parse(text.size(), text.c_str());
  if (header) references_ = sam_hdr_nref(header);
  return header;
}

int CramDecoder::Next(bam1_t* record) {
  uint32_t length = 0;
  if (!reader_->Read(&length, sizeof length)) {
    // The end of the records: complete only when the child says so.
    const bool complete = !reader_->Partial() && Finished();
    return complete ? 0 : -1;
  }
  if (!reader_->Read(&record->core, sizeof record->core)) return -1;
  if (length > (uint32_t{1} << 31) - 1) return -1;
  if (record->m_data < length) {
    // Sized as htslib sizes a record's data, which it owns (bam_init1).
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(record->data, length));
    if (!grown) OutOfMemory();
    record->data = grown;
    record->m_data = length;
  }
  record->l_data = static_cast<int>(length);
  if (!reader_->Read(record->data, length)) return -1;
  return Fits(*record) ? 1 : -1;
}

bool CramDecoder::Fits(const bam1_t& record) const {
  // A child whose heap was corrupted may write anything: each record must
  // hold what its fixed fields say, as htslib's BAM reader demands.
  const bam1_core_t& core = record.core;
  if (core.l_qname < 1 || core.l_qseq < 0 || core.tid < -1 || core.tid >= references_ ||
      core.mtid < -1 || core.mtid >= references_)
    return false;
  const uint64_t need = uint64_t{core.l_qname} + uint64_t{core.n_cigar} * 4 +
                        (static_cast<uint64_t>(core.l_qseq) + 1) / 2 +
                        static_cast<uint64_t>(core.l_qseq);
  return need <= static_cast<uint64_t>(record.l_data) && record.data[core.l_qname - 1] == '\0';
}

}  // namespace common
