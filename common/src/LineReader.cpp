#include "LineReader.h"

#include <fcntl.h>
#include <htslib/bgzf.h>
#include <htslib/hfile.h>
#include <htslib/hts.h>
#include <htslib/hts_log.h>
#include <htslib/sam.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t kInitialBuffer = size_t{1} << 20;
constexpr const char* kDecodeFailure =
    "truncated, corrupt, or a CRAM file whose reference cannot be found";

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// True for content that htslib must decode: gzip/BGZF (compressed text or
// BAM) or CRAM.
bool NeedsHtslib(const unsigned char* magic, ssize_t n) {
  if (n >= 2 && magic[0] == 0x1f && magic[1] == 0x8b) return true;
  return n >= 4 && std::memcmp(magic, "CRAM", 4) == 0;
}

// True for a file compressed by plain gzip rather than BGZF: htslib cannot
// index such a reference, so it cannot decode a CRAM with it.
bool IsPlainGzip(const std::string& path) {
  BGZF* file = bgzf_open(path.c_str(), "r");
  if (!file) return false;
  const bool plain = file->is_compressed && file->is_gzip;
  bgzf_close(file);
  return plain;
}

// Without REF_PATH, htslib looks a CRAM's reference up on a remote server by
// its checksum, and caches it under the home directory. The programs never
// reach the network on their own: an unset or empty REF_PATH becomes a local
// path that holds nothing, so a missing reference is a decode error. A
// REF_PATH that the user set, remote or not, is kept.
void KeepReferenceLookupLocal() {
  const char* refPath = std::getenv("REF_PATH");
  if (!refPath || !*refPath) setenv("REF_PATH", "/dev/null/%s", 1);
}
}  // namespace

// An input decoded by htslib: text through BGZF (which also passes plain
// gzip and uncompressed bytes), or BAM/CRAM records formatted as SAM lines.
struct HtsSource {
  BGZF* text = nullptr;
  htsFile* alignments = nullptr;
  sam_hdr_t* header = nullptr;
  bam1_t* record = nullptr;
  bool pending = false;  // `record` did not fit the buffer yet

  ~HtsSource() {
    if (record) bam_destroy1(record);
    if (header) sam_hdr_destroy(header);
    if (alignments) hts_close(alignments);
    if (text) bgzf_close(text);
  }
};

namespace {
const char* ReferenceName(const sam_hdr_t* header, int32_t tid) {
  return tid >= 0 && tid < header->n_targets ? header->target_name[tid] : "*";
}

char* PutText(char* p, const char* text) {
  size_t n = std::strlen(text);
  std::memcpy(p, text, n);
  return p + n;
}

template <typename Number>
char* PutNumber(char* p, Number value) {
  return std::to_chars(p, p + 24, value).ptr;
}

// Room for the SAM line of a record: every variable part plus 24 bytes for
// each number and separator.
size_t SamLineBound(const sam_hdr_t* header, const bam1_t* record) {
  const bam1_core_t& core = record->core;
  return core.l_qname + 2 * static_cast<size_t>(core.l_qseq) + 12 * core.n_cigar +
         std::strlen(ReferenceName(header, core.tid)) +
         std::strlen(ReferenceName(header, core.mtid)) + 11 * 24;
}

// The eleven mandatory SAM fields of a record and a line end, as htslib's own
// formatter writes them. Optional fields are left out: nothing reads them.
char* FormatSamLine(const sam_hdr_t* header, const bam1_t* record, char* p) {
  const bam1_core_t& core = record->core;
  p = PutText(p, bam_get_qname(record));
  *p++ = '\t';
  p = PutNumber(p, core.flag);
  *p++ = '\t';
  p = PutText(p, ReferenceName(header, core.tid));
  *p++ = '\t';
  p = PutNumber(p, core.pos + 1);
  *p++ = '\t';
  p = PutNumber(p, core.qual);
  *p++ = '\t';
  if (core.n_cigar == 0) {
    *p++ = '*';
  } else {
    const uint32_t* cigar = bam_get_cigar(record);
    for (uint32_t i = 0; i < core.n_cigar; ++i) {
      p = PutNumber(p, bam_cigar_oplen(cigar[i]));
      *p++ = bam_cigar_opchr(cigar[i]);
    }
  }
  *p++ = '\t';
  if (core.mtid < 0) {
    *p++ = '*';
  } else if (core.mtid == core.tid) {
    *p++ = '=';
  } else {
    p = PutText(p, ReferenceName(header, core.mtid));
  }
  *p++ = '\t';
  p = PutNumber(p, core.mpos + 1);
  *p++ = '\t';
  p = PutNumber(p, core.isize);
  *p++ = '\t';
  const int32_t length = core.l_qseq;
  if (length == 0) {
    *p++ = '*';
  } else {
    const uint8_t* seq = bam_get_seq(record);
    for (int32_t i = 0; i < length; ++i) *p++ = seq_nt16_str[bam_seqi(seq, i)];
  }
  *p++ = '\t';
  const uint8_t* qual = bam_get_qual(record);
  if (length == 0 || qual[0] == 0xff) {
    *p++ = '*';
  } else {
    for (int32_t i = 0; i < length; ++i) *p++ = static_cast<char>(qual[i] + 33);
  }
  *p++ = '\n';
  return p;
}
}  // namespace

LineReader::LineReader() = default;
LineReader::~LineReader() { Close(); }

bool LineReader::Open(const std::string& path, const std::string& cramReference) {
  return OpenInput(path, cramReference, false);
}

bool LineReader::OpenVariants(const std::string& path) { return OpenInput(path, {}, true); }

htsFile* LineReader::TakeVariantCalls(const std::string& path) {
  if (!variantCalls_) return nullptr;
  htsFile* file = hts_hopen(variantCalls_, path.c_str(), "r");
  if (!file) hclose_abruptly(variantCalls_);
  variantCalls_ = nullptr;
  return file;
}

bool LineReader::OpenInput(const std::string& path, const std::string& cramReference,
                           bool acceptVariantCalls) {
  Close();
  const bool standardInput = path == "-";
  if (!standardInput) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      return false;
    }
    unsigned char magic[16];
    ssize_t n = S_ISREG(st.st_mode) ? ::pread(fd, magic, sizeof magic, 0) : 0;
    const bool variantCallText =
        acceptVariantCalls && n == 16 && std::memcmp(magic, "##fileformat=VCF", 16) == 0;
    if (!NeedsHtslib(magic, n) && !variantCallText && S_ISREG(st.st_mode)) {
      // Plain text files are read directly, the fastest way.
      fd_ = fd;
      fileSize_ = static_cast<uint64_t>(st.st_size);
      capacity_ = kInitialBuffer;
      owned_.reset(new char[capacity_]);
      data_ = owned_.get();
      return true;
    }
    ::close(fd);
  }

  // htslib reports through standard error, which the programs keep silent;
  // every failure is reported by the programs' own messages instead.
  hts_set_log_level(HTS_LOG_OFF);
  hFILE* file = hopen(standardInput ? "-" : path.c_str(), "r");
  if (!file) return false;
  htsFormat format;
  if (hts_detect_format(file, &format) != 0) {
    hclose_abruptly(file);
    return false;
  }
  if (acceptVariantCalls && (format.format == vcf || format.format == bcf)) {
    variantCalls_ = file;  // read by the caller through htslib's VCF reader
    return true;
  }
  auto source = std::make_unique<HtsSource>();
  if (format.format == cram) {
    if (!cramReference.empty() && IsPlainGzip(cramReference)) {
      hclose_abruptly(file);
      FailFromStart("its reference " + cramReference +
                    " is compressed with plain gzip: CRAM needs the reference uncompressed or "
                    "compressed with bgzip");
      return true;
    }
    KeepReferenceLookupLocal();
  }
  if (format.format == bam || format.format == cram) {
    source->alignments = hts_hopen(file, path.c_str(), "r");
    if (!source->alignments) {
      hclose_abruptly(file);
      return false;
    }
    if (format.format == cram && !cramReference.empty())
      hts_set_opt(source->alignments, CRAM_OPT_REFERENCE, cramReference.c_str());
    source->header = sam_hdr_read(source->alignments);
    source->record = bam_init1();
    // A header that cannot be read is a corrupt input: the first read fails.
    if (!source->header) readFailed_ = true;
    if (!standardInput && format.format == bam &&
        bgzf_check_EOF(source->alignments->fp.bgzf) == 0)
      readFailed_ = true;  // cut off before its end-of-file block
  } else {
    source->text = bgzf_hopen(file, "r");
    if (!source->text) {
      hclose_abruptly(file);
      return false;
    }
    if (!standardInput && source->text->is_compressed && !source->text->is_gzip &&
        bgzf_check_EOF(source->text) == 0)
      readFailed_ = true;
    // A gzip file cut inside its first block is too short for htslib to take
    // as compressed; its bytes are no text.
    if (format.compression != no_compression && !source->text->is_compressed) readFailed_ = true;
  }
  hts_ = std::move(source);
  capacity_ = kInitialBuffer;
  owned_.reset(new char[capacity_]);
  data_ = owned_.get();
  if (readFailed_) eof_ = true;
  return true;
}

// An input that is open but known to be unreadable: the first read ends it,
// and the caller reports `reason` with the decode message.
void LineReader::FailFromStart(std::string reason) {
  readFailed_ = eof_ = true;
  failureReason_ = std::move(reason);
  if (!hts_ && fd_ < 0) memory_ = true;  // open, with nothing to read
}

std::string_view LineReader::HeaderText() const {
  if (!hts_ || !hts_->header) return {};
  const char* text = sam_hdr_str(hts_->header);
  return text ? std::string_view(text, sam_hdr_length(hts_->header)) : std::string_view();
}

void LineReader::OpenBuffer(std::string_view data) {
  Close();
  memory_ = true;
  eof_ = true;
  data_ = data.data();
  end_ = data.size();
}

void LineReader::Close() {
  if (progressLabel_ && progressShown_ > 0) std::fputs("\r\033[K", stderr);
  progressLabel_ = nullptr;
  progressShown_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  hts_.reset();
  if (variantCalls_) hclose_abruptly(variantCalls_);
  variantCalls_ = nullptr;
  memory_ = false;
  eof_ = false;
  readFailed_ = false;
  failureReason_ = kDecodeFailure;
  lineNumber_ = 0;
  bytesRead_ = fileSize_ = 0;
  owned_.reset();
  data_ = nullptr;
  capacity_ = begin_ = end_ = 0;
}

void LineReader::ShowProgress(const char* label) {
  if (!isatty(STDERR_FILENO)) return;
  progressLabel_ = label;
  progressStart_ = progressShown_ = Now();
}

void LineReader::ReportProgress() {
  double now = Now();
  if (now - progressShown_ < 0.25) return;
  progressShown_ = now;
  double seconds = now - progressStart_;
  double rate = seconds > 0 ? static_cast<double>(lineNumber_) / seconds : 0;
  if (fileSize_ > 0) {
    std::fprintf(stderr, "\r%s: %llu records, %.0f%% of the input, %.0f records/s\033[K",
                 progressLabel_, static_cast<unsigned long long>(lineNumber_),
                 100.0 * static_cast<double>(bytesRead_) / static_cast<double>(fileSize_), rate);
  } else {
    std::fprintf(stderr, "\r%s: %llu records, %.1f MB, %.0f records/s\033[K", progressLabel_,
                 static_cast<unsigned long long>(lineNumber_),
                 static_cast<double>(bytesRead_) / 1e6, rate);
  }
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

// Formats BAM/CRAM records into the buffer as SAM lines, or reads
// decompressed text, until there is something new. False at the end.
bool LineReader::FillFromHts(char* buffer) {
  HtsSource& source = *hts_;
  if (source.text) {
    ssize_t got = bgzf_read(source.text, buffer + end_, capacity_ - end_);
    if (got >= 2 && bytesRead_ == 0 && source.text->is_compressed &&
        static_cast<unsigned char>(buffer[end_]) == 0x1f &&
        static_cast<unsigned char>(buffer[end_ + 1]) == 0x8b) {
      // What comes out of the decompression is compressed again: a BAM or a
      // gzip file given one more gzip layer, which reads as no text at all.
      FailFromStart(
          "compressed twice, such as a BAM or gzip file compressed again with gzip: "
          "decompress it once with gunzip");
      return false;
    }
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      bytesRead_ += static_cast<uint64_t>(got);
      return true;
    }
    // A BGZF input must end with its end-of-file block; without it the input
    // was cut short, even when it arrives through a pipe.
    if (got < 0 || (source.text->is_compressed && !source.text->is_gzip &&
                    !source.text->last_block_eof))
      readFailed_ = true;
    eof_ = true;
    return false;
  }
  bool added = false;
  while (true) {
    if (!source.pending) {
      int status = sam_read1(source.alignments, source.header, source.record);
      if (status < 0) {
        const BGZF* bgzf = source.alignments->format.format == bam ? source.alignments->fp.bgzf
                                                                   : nullptr;
        if (status < -1 || (bgzf && !bgzf->last_block_eof)) readFailed_ = true;
        eof_ = true;
        return added;
      }
      source.pending = true;
    }
    const size_t room = SamLineBound(source.header, source.record);
    if (room > capacity_ - end_) {
      if (added) return true;  // the record waits for the next fill
      buffer = GrowBuffer(room);
    }
    char* lineEnd = FormatSamLine(source.header, source.record, buffer + end_);
    bytesRead_ += static_cast<uint64_t>(lineEnd - (buffer + end_));
    end_ = static_cast<size_t>(lineEnd - buffer);
    source.pending = false;
    added = true;
    if (capacity_ - end_ < 4096) return true;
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
  if (progressLabel_) ReportProgress();
  if (hts_) return FillFromHts(buffer);
  for (;;) {
    ssize_t got = ::read(fd_, buffer + end_, capacity_ - end_);
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      bytesRead_ += static_cast<uint64_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) readFailed_ = true;
    eof_ = true;
    return false;
  }
}

bool LineReader::NextLine(std::string_view& line) {
  if (!IsOpen()) return false;
  size_t scanned = begin_;
  for (;;) {
    const void* hit =
        scanned < end_ ? std::memchr(data_ + scanned, '\n', end_ - scanned) : nullptr;
    if (hit) {
      size_t lineEnd = static_cast<size_t>(static_cast<const char*>(hit) - data_);
      size_t length = lineEnd - begin_;
      if (length > 0 && data_[lineEnd - 1] == '\r') --length;
      line = std::string_view(data_ + begin_, length);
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
  begin_ = end_;
  ++lineNumber_;
  return true;
}
