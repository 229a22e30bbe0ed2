// Opening inputs through htslib and telling how each format failed.
#include "common/HtsInput.h"

#include <htslib/hts_log.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "common/CramCheck.h"
#include "common/CramDecoder.h"
#include "common/SamText.h"

namespace common {

namespace {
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

// A BGZF stream whose last block read was not the end-of-file block.
bool EndsWithoutEofBlock(const BGZF* file) {
  return file->is_compressed && !file->is_gzip && !file->last_block_eof;
}

}  // namespace

HtsInput::HtsInput() = default;

HtsInput::~HtsInput() {
  if (Record) bam_destroy1(Record);
  if (Header) sam_hdr_destroy(Header);
  if (Alignments) hts_close(Alignments);
  if (Text) bgzf_close(Text);
  if (variantCalls_) hclose_abruptly(variantCalls_);
}

bool HtsInput::Open(const std::string& path, int fd, const std::string& cramReference,
                    int threads) {
  // htslib reports through standard error, which the programs keep silent;
  // every failure is reported by the programs' own messages instead.
  hts_set_log_level(HTS_LOG_OFF);
  struct stat st;
  checkedAtOpen_ = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  hFILE* file = fd >= 0 ? hdopen(fd, "r") : hopen("-", "r");
  if (!file) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  htsFormat format;
  if (hts_detect_format(file, &format) != 0) {
    hclose_abruptly(file);
    return false;
  }
  if (format.format == bcf) {
    // Held for a reader of variant calls; a reader of text reads the
    // decompressed bytes, opened at its first read.
    Type = Kind::VariantCalls;
    variantCalls_ = file;
    return true;
  }
  if (format.format == cram) {
    if (!cramReference.empty() && IsPlainGzip(cramReference)) {
      hclose_abruptly(file);
      Unreadable = true;
      Reason = "its reference " + cramReference +
               " is compressed with plain gzip: CRAM needs the reference uncompressed or "
               "compressed with bgzip";
      return true;
    }
    KeepReferenceLookupLocal();
    // A file whose code tables cannot fit is corrupt; decoding it would first
    // allocate what its header declares. Streams are left to htslib.
    if (checkedAtOpen_ && !CramCodeTablesFit(fd)) Unreadable = true;
  }
  if (format.format == cram && !Unreadable) {
    Type = Kind::Alignments;
    cram_ = std::make_unique<CramDecoder>();
    if (!cram_->Start(file, path, cramReference, threads)) return false;
    Header = cram_->ReadHeader();
    Record = bam_init1();
    if (!Header) Unreadable = true;
    return true;
  }
  if (format.format == bam || format.format == cram) {
    Type = Kind::Alignments;
    Alignments = hts_hopen(file, path.c_str(), "r");
    if (!Alignments) {
      hclose_abruptly(file);
      return false;
    }
    Header = sam_hdr_read(Alignments);
    Record = bam_init1();
    // A header that cannot be read is a corrupt input.
    if (!Header) Unreadable = true;
    // A file is checked for its end-of-file block at once; a stream at its end.
    if (format.format == bam && checkedAtOpen_ && bgzf_check_EOF(Alignments->fp.bgzf) != 1)
      Unreadable = true;
    return true;
  }
  Type = Kind::Text;
  if (!OpenText(file)) return false;
  // A gzip file cut inside its first block is too short for htslib to take
  // as compressed; its bytes are no text.
  if (format.compression != no_compression && !Text->is_compressed) Unreadable = true;
  return true;
}

bool HtsInput::OpenText(hFILE* file) {
  Text = bgzf_hopen(file, "r");
  if (!Text) {
    hclose_abruptly(file);
    return false;
  }
  // BGZF text without the end-of-file block at its end is either cut short
  // or followed by other gzip members (bgzip output with gzip output
  // appended, which gzip reads as one): it is read as a stream is, on one
  // thread, and judged by what its last block turns out to be.
  if (checkedAtOpen_ && Text->is_compressed && !Text->is_gzip && bgzf_check_EOF(Text) != 1)
    checkedAtOpen_ = false;
  return true;
}

ssize_t HtsInput::ReadText(char* buffer, size_t room) {
  NeededRoom = 0;
  if (Type == Kind::Alignments) return FormatRecords(buffer, room);
  if (!Text && variantCalls_ && !OpenText(std::exchange(variantCalls_, nullptr))) Failed = true;
  if (!Text) return 0;
  const ssize_t got = bgzf_read(Text, buffer, room);
  if (firstRead_ && got >= 2 && Text->is_compressed &&
      static_cast<unsigned char>(buffer[0]) == 0x1f &&
      static_cast<unsigned char>(buffer[1]) == 0x8b) {
    // What comes out of the decompression is compressed again: a BAM or a
    // gzip file given one more gzip layer, which reads as no text at all.
    Failed = true;
    Reason =
        "compressed twice, such as a BAM or gzip file compressed again with gzip: "
        "decompress it once with gunzip";
    return 0;
  }
  firstRead_ = false;
  if (got > 0) return got;
  if (got < 0 || EndsWithoutEofBlock(Text)) Failed = true;
  return 0;
}

// Writes the SAM lines of the next records while they fit, keeping the
// buffer nearly full; a record whose line does not fit waits for the next
// call, which needs NeededRoom when it is the first.
ssize_t HtsInput::FormatRecords(char* buffer, size_t room) {
  size_t used = 0;
  while (true) {
    if (!textRecordPending_) {
      if (textEnded_ || !NextRecord()) {
        textEnded_ = true;  // nothing is read after the end or an error
        return static_cast<ssize_t>(used);
      }
      textRecordPending_ = true;
    }
    const size_t bound = SamLineBound(Header, Record);
    if (bound > room - used) {
      if (used == 0) NeededRoom = bound;
      return static_cast<ssize_t>(used);
    }
    used = static_cast<size_t>(FormatSamLine(Header, Record, buffer + used) - buffer);
    textRecordPending_ = false;
    if (room - used < 4096) return static_cast<ssize_t>(used);
  }
}

bool HtsInput::ReadRecord(bam1_t* into) {
  if (cram_) {
    const int got = cram_->Next(into);
    if (got < 0) Failed = true;
    return got > 0;
  }
  const int status = sam_read1(Alignments, Header, into);
  if (status >= 0) return true;
  const bool bgzf = Alignments->format.format == bam;
  if (status < -1 || (bgzf && EndsWithoutEofBlock(Alignments->fp.bgzf))) Failed = true;
  return false;
}

bool HtsInput::GivesRecordBytes() const {
  return !cram_ && Alignments && Alignments->format.format == bam;
}

size_t HtsInput::ReadRecordBytes(char* into, size_t room) {
  BGZF* file = Alignments->fp.bgzf;
  // Where the block is used up, one byte reads the next one in.
  const int left = file->block_length - file->block_offset;
  const size_t want = left > 0 ? std::min(room, static_cast<size_t>(left)) : 1;
  const ssize_t got = bgzf_read(file, into, want);
  if (got > 0) return static_cast<size_t>(got);
  if (got < 0 || EndsWithoutEofBlock(file)) Failed = true;
  return 0;
}

int HtsInput::UseThreads(int threads) {
  // htslib's threaded reader does not tell whether the last block was the
  // end-of-file block, so only a file, whose end was checked when it was
  // opened, is decompressed on several threads; a stream is read on one.
  if (threads < 1) return 0;
  if (cram_) return checkedAtOpen_ ? threads : 0;
  if (!checkedAtOpen_) return 0;
  if (Alignments && hts_set_threads(Alignments, threads) == 0) return threads;
  if (Text && Text->is_compressed && !Text->is_gzip && bgzf_mt(Text, threads, 256) == 0)
    return threads;
  return 0;
}

htsFile* HtsInput::TakeVariantCalls(const std::string& path) {
  if (!variantCalls_) return nullptr;
  htsFile* file = hts_hopen(variantCalls_, path.c_str(), "r");
  if (!file) hclose_abruptly(variantCalls_);
  variantCalls_ = nullptr;
  return file;
}

}  // namespace common
