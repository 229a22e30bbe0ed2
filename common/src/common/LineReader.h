// Line-by-line reading of every input into one reused buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/ProgressLine.h"
#include "common/TextBuffer.h"

struct htsFile;

namespace common {

struct HtsInput;

// Bytes [Begin, End) of a plain file, whose lines (those that start there)
// a worker reads; StartsLine when a line starts at Begin.
struct TextRange {
  uint64_t Begin = 0;
  uint64_t End = 0;
  bool StartsLine = false;
};

// Every text input is read through this reader: a line ends at LF, one CR
// directly before the LF is dropped, and a last line without a line end is
// read like any other. Lines are views into a reused buffer, valid until the
// next call, so reading allocates nothing per line.
//
// Plain files are read directly; gzip or BGZF text, BAM and CRAM go through
// htslib (HtsInput), told apart by their content, and BAM and CRAM records
// come out as the SAM lines they stand for (without the header), so the
// programs see one format. The path "-" reads standard input.
struct LineReader {
  LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  // Opens a file for reading; false when it cannot be opened or is a directory.
  // `cramReference` is the FASTA that decodes a CRAM input (empty: htslib's
  // local look-up).
  [[nodiscard]] bool Open(const std::string& path, const std::string& cramReference = {});
  // Reads the file open on `fd` (taken over; read from its start, for a
  // regular file), named `name` in messages; false when it cannot be read.
  [[nodiscard]] bool OpenDescriptor(int fd, const std::string& name);
  // Reads lines from memory instead of a file (the data must outlive the reader).
  void OpenBuffer(std::string_view data);
  // The next line without its line end; false at the end of the input. A read
  // error ends the input as if the file had ended there, and sets ReadFailed.
  [[nodiscard]] bool NextLine(std::string_view& line);
  // Gives the line NextLine returned last back to the reader: the next call
  // returns it again (with its line number). Only right after NextLine, as
  // a look at a file's first line that decides how to read it.
  void UnreadLine();
  // Appends whole lines to `out`, each with its LF (and a CR before it, if
  // any), until `out` holds at least `bytes` or the input ends; a last line
  // without LF comes last as it is. False when nothing was left. The lines
  // are not counted: LineNumber() is left as it was.
  [[nodiscard]] bool NextLines(TextBuffer& out, size_t bytes);
  // The same read on the workers, for a plain file (CanReadRanges): NextRange
  // hands out the next `bytes` of the file, from where NextLine or NextLines
  // stopped, without reading them; ReadRange reads the whole lines that
  // start in a range, on any thread and several at once. The ranges' lines,
  // taken in order, are those NextLines gives. False at the end of the file.
  [[nodiscard]] bool CanReadRanges() const { return fd_ >= 0 && !readFailed_; }
  [[nodiscard]] bool NextRange(uint64_t bytes, TextRange& range);
  // False on a read error, which the caller reports with NoteReadFailure
  // when it reaches the range: the input ends there.
  [[nodiscard]] bool ReadRange(const TextRange& range, TextBuffer& out) const;
  void NoteReadFailure() { EndOfInput(true); }
  void Close();

  // The htslib input behind the reader (null for a plain file or memory),
  // for the readers that take BAM or CRAM records (AlignmentInput) or BCF
  // (TakeBcf) from it instead of their lines. Either those or lines are
  // read from one input, never both.
  HtsInput* Decoder();

  [[nodiscard]] bool IsOpen() const { return fd_ >= 0 || memory_ || hts_; }
  // The input could not be read to its end: a read error, or a compressed,
  // BAM or CRAM input that is truncated, corrupt or cannot be decoded.
  [[nodiscard]] bool ReadFailed() const { return readFailed_; }
  // Why the input could not be read to its end, for the decode message.
  const std::string& FailureReason() const { return failureReason_; }
  // Decompresses the BGZF, BAM or CRAM inputs opened after this call on
  // `threads` threads of htslib's pool (nothing for 1 or fewer, or a plain
  // file); the lines are the same.
  void UseThreads(int threads);
  // Who takes a BAM or CRAM input's records, for ShareThreads.
  enum class RecordWork {
    OnReadingThread,   // the caller, alone: every thread decompresses
    OnWorkers,         // workers, which the reading thread decodes them for
    DecodedOnWorkers,  // workers, which decode a BAM's records themselves
  };
  // The same with `threads` threads in all for the reading and the caller's
  // workers: a BGZF, BAM or CRAM file is decompressed on some of them and
  // WorkerThreads() are left for the workers, as `records` needs.
  void ShareThreads(int threads, RecordWork records = RecordWork::OnWorkers);
  // The threads left for the caller's workers by the input open: all of
  // them for an input read on the reading thread (plain text, a stream).
  int WorkerThreads() const { return workerThreads_; }
  // True when the threads were shared for workers that decode a BAM's
  // records themselves (RecordWork::DecodedOnWorkers).
  bool RecordsDecodedOnWorkers() const {
    return shareThreads_ && recordWork_ == RecordWork::DecodedOnWorkers;
  }
  // Shows a progress line on standard error while reading, when standard
  // error is a terminal (never otherwise).
  void ShowProgress(const char* label) { progress_.Start(label); }
  // 1-based number of the line last returned.
  uint64_t LineNumber() const { return lineNumber_; }
  // The size of a plain file read directly, as it was opened; 0 for any
  // other input.
  uint64_t PlainFileSize() const { return fd_ >= 0 ? fileSize_ : 0; }

 private:
  [[nodiscard]] bool OpenFrom(int fd, const std::string& path, const std::string& cramReference);
  void StartBuffer();
  [[nodiscard]] bool Fill();
  [[nodiscard]] bool FillFromHts(char* buffer);
  void EndOfInput(bool failed);
  char* GrowBuffer(size_t room);

  int fd_ = -1;
  int threads_ = 1;
  bool shareThreads_ = false;
  RecordWork recordWork_ = RecordWork::OnWorkers;
  int workerThreads_ = 1;
  std::unique_ptr<HtsInput> hts_;
  ProgressLine progress_;
  uint64_t bytesRead_ = 0;
  uint64_t fileSize_ = 0;
  bool ranged_ = false;  // NextRange has handed out the file up to rangeEnd_
  uint64_t rangeEnd_ = 0;
  bool memory_ = false;
  bool eof_ = false;
  bool readFailed_ = false;
  std::string failureReason_;
  uint64_t lineNumber_ = 0;
  size_t lineBegin_ = 0;  // where the line NextLine returned last starts
  std::unique_ptr<char[]> owned_;
  const char* data_ = nullptr;
  size_t capacity_ = 0;
  size_t begin_ = 0;
  size_t end_ = 0;
};

// The reader's line rule on text in memory: the line that starts at `at`
// (an LF ends it, one CR directly before the LF is dropped, a last line may
// lack its LF), with `at` moved past it; false when `at` is at the end.
[[nodiscard]] inline bool NextTextLine(std::string_view text, size_t& at, std::string_view& line) {
  if (at >= text.size()) return false;
  const size_t end = text.find('\n', at);
  if (end == std::string_view::npos) {
    line = text.substr(at);
    at = text.size();
    return true;
  }
  line = text.substr(at, end - at);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  at = end + 1;
  return true;
}

}  // namespace common
