// Inputs decoded by htslib: compressed text, BAM, CRAM, and BCF held for its reader.
#pragma once
#include <htslib/bgzf.h>
#include <htslib/hfile.h>
#include <htslib/hts.h>
#include <htslib/sam.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

namespace common {

struct CramDecoder;

// An input decoded by htslib: gzip or BGZF text (BGZF also passes plain
// bytes), BAM or CRAM records, or BCF, which is held to be handed over to
// htslib's VCF reader. It knows how each format can fail: a BGZF input without its
// end-of-file block was cut short, whether it comes from a file or a pipe.
struct HtsInput {
  enum class Kind { Text, Alignments, VariantCalls };

  HtsInput();
  HtsInput(const HtsInput&) = delete;
  HtsInput& operator=(const HtsInput&) = delete;
  ~HtsInput();

  // Reads the open descriptor `fd` of `path` (taking it over), or standard
  // input for fd -1. False when it cannot be read at all. An input that
  // opens but cannot be read sets Unreadable, with the reason in Reason.
  // `cramReference` decodes a CRAM input (empty: htslib's local look-up
  // only), on `threads` threads.
  [[nodiscard]] bool Open(const std::string& path, int fd, const std::string& cramReference,
                          int threads);

  // Text: decompressed bytes into [buffer, buffer + room); the count, 0 at
  // the end. Sets Failed on a decode error or a missing end-of-file block.
  // Alignments read as text give the SAM lines of their records (without
  // the header), whole lines only: 0 with NeededRoom set when the next line
  // needs more room than `room`. BCF gives its decompressed bytes, unless
  // it was handed over.
  ssize_t ReadText(char* buffer, size_t room);
  size_t NeededRoom = 0;
  // Alignments: the next record into Record; false at the end (Failed set
  // when it ended by an error or was cut short).
  [[nodiscard]] bool NextRecord() { return ReadRecord(Record); }
  // The same into another record.
  [[nodiscard]] bool ReadRecord(bam1_t* into);
  // BAM: the next bytes of the decompressed records into [into, into +
  // room), room at least 1, never past the BGZF block they are in, so that
  // the bytes read before a broken block are all given out; the count, 0 at
  // the end (Failed set, as by ReadRecord, when it is an error or the input
  // was cut short). Not for a CRAM.
  [[nodiscard]] size_t ReadRecordBytes(char* into, size_t room);
  // True for a BAM, whose records ReadRecordBytes gives out.
  [[nodiscard]] bool GivesRecordBytes() const;
  // Decompression on `threads` threads of htslib's pool; the number it
  // started (0 for an input decompressed on the reading thread: a stream,
  // plain gzip, or plain bytes). A CRAM's threads were given to Open.
  [[nodiscard]] int UseThreads(int threads);
  // The VCF/BCF input, handed over to htslib's VCF reader (nullptr when
  // that fails); the caller closes it.
  htsFile* TakeVariantCalls(const std::string& path);

  Kind Type = Kind::Text;
  bool Unreadable = false;  // known unreadable from the start
  bool Failed = false;      // reading ended by an error
  std::string Reason;       // why, when the reason is not the usual decode failure
  BGZF* Text = nullptr;
  htsFile* Alignments = nullptr;
  sam_hdr_t* Header = nullptr;
  bam1_t* Record = nullptr;

 private:
  // A CRAM input's records, from the child process that decodes them.
  std::unique_ptr<CramDecoder> cram_;
  hFILE* variantCalls_ = nullptr;
  [[nodiscard]] bool OpenText(hFILE* file);
  bool textRecordPending_ = false;  // Record is decoded, its line not yet written
  bool textEnded_ = false;          // the records read as text have ended
  ssize_t FormatRecords(char* buffer, size_t room);
  bool checkedAtOpen_ = false;  // a regular file, whose end-of-file block was checked
  bool firstRead_ = true;
};

}  // namespace common
