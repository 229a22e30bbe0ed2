// The alignments of a SAM, BAM or CRAM input, one at a time or in blocks.
#pragma once
#include <htslib/sam.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Alignment.h"
#include "common/LineReader.h"
#include "common/ProgressLine.h"
#include "common/TextBuffer.h"

namespace common {

// What one step through an alignment input met.
enum class AlignmentStep {
  Alignment,  // a record
  Skipped,    // a header line or an empty line
  ShortLine,  // a line with fewer than eleven fields
  End,        // the end of the input (ReadFailed tells whether it was cut short)
};

// A SAM line's step: Skipped, ShortLine, or an Alignment with `view` filled.
[[nodiscard]] AlignmentStep ViewLine(std::string_view line, AlignmentView& view);

// The rule for a BAM or CRAM record: it is read as the SAM line it stands
// for. A record whose line reads back as the record (HasPlainSamLine) is
// viewed directly and true returned; any other is written into `text` as its
// SAM line(s), for the caller to read as SAM text, and false returned.
[[nodiscard]] bool ViewRecordOrText(const sam_hdr_t* header, const bam1_t* record,
                                    AlignmentView& view, std::string& text);

// Alignments handed to a worker together: whole SAM lines (each ended by LF
// but perhaps the input's last), BAM/CRAM records decoded by the reading
// thread into records that are reused from block to block, or a BAM's
// records as their bytes, each after its length, that the worker decodes.
struct AlignmentBlock {
  AlignmentBlock() = default;
  AlignmentBlock(const AlignmentBlock&) = delete;
  AlignmentBlock& operator=(const AlignmentBlock&) = delete;
  ~AlignmentBlock();

  TextBuffer Text;
  std::vector<bam1_t*> Records;
  size_t Count = 0;  // records in this block (0 for text)
  // The records are the bytes in Text, decoded one at a time by the thread
  // that reads the block; DecodeFailed once one of them could not be, where
  // the input ends.
  bool RecordBytes = false;
  bool DecodeFailed = false;
  // A block of text that a worker reads (AlignmentInput::ReadBlockText):
  // the bytes of the file it stands for, and whether reading them failed.
  bool Deferred = false;
  bool Unreadable = false;
  TextRange Range;
};

// Every alignment input is read through this: SAM text (plain, gzip or
// BGZF) line by line, BAM and CRAM as decoded records. Both come out as
// AlignmentView, and a record as the SAM line it stands for, so the
// programs read one format. The path "-" reads standard input.
struct AlignmentInput {
  // False when the input cannot be opened or is a directory. `cramReference`
  // is the FASTA that decodes a CRAM input (empty: htslib's local look-up).
  [[nodiscard]] bool Open(const std::string& path, const std::string& cramReference = {});
  // Reads SAM text from memory instead (the data must outlive the input).
  void OpenBuffer(std::string_view data) {
    Close();
    lines_.OpenBuffer(data);
  }
  void Close();
  // Decompression threads, as LineReader::ShareThreads; call before Open.
  void ShareThreads(int threads,
                    LineReader::RecordWork records = LineReader::RecordWork::OnWorkers) {
    lines_.ShareThreads(threads, records);
  }
  [[nodiscard]] int WorkerThreads() const { return lines_.WorkerThreads(); }
  // Shows a progress line on standard error while reading, when standard
  // error is a terminal (never otherwise); after Open.
  void ShowProgress(const char* label);

  [[nodiscard]] bool IsOpen() const { return lines_.IsOpen(); }
  [[nodiscard]] bool HoldsRecords() const { return records_ != nullptr; }
  // The header of a BAM or CRAM input (null for text), and its SAM text
  // (empty for text, whose header lines are read as lines).
  [[nodiscard]] const sam_hdr_t* Header() const;
  [[nodiscard]] std::string_view HeaderText() const;
  // The input could not be read to its end; why, for the decode message.
  [[nodiscard]] bool ReadFailed() const;
  [[nodiscard]] const std::string& FailureReason() const;
  // Lines so far: a record counts the lines of its SAM text (one, unless a
  // name or quality holds a line end).
  [[nodiscard]] uint64_t LineNumber() const;

  // The next step. `view` is filled for an Alignment; `line` is the text of
  // a SAM line (empty for a record viewed directly). Both are valid until
  // the next call.
  [[nodiscard]] AlignmentStep Next(AlignmentView& view, std::string_view& line);
  // Makes Next return its last step again, with its line number (nothing
  // after the end). Only right after Next.
  void Unread();
  // The next block of about `bytes` of whole lines, or of up to `records`
  // records (as bytes, DecodeRecordsOnWorkers: the whole records of the
  // reads that reach `records`, or 1 MB); false when nothing was left.
  // Blocks follow what Next has returned: a line or a record given back by
  // Unread comes first, and so do the SAM text lines left of a record.
  [[nodiscard]] bool NextBlock(AlignmentBlock& block, size_t bytes, size_t records);
  // From now on, NextBlock only marks out a plain SAM file's blocks, and
  // the workers read them with ReadBlockText: the reading thread no longer
  // copies every byte while the workers wait. Nothing for other inputs.
  void ReadBlocksOnWorkers() { blocksOnWorkers_ = lines_.CanReadRanges(); }
  // True once ReadBlocksOnWorkers took effect: a plain file's blocks.
  [[nodiscard]] bool BlocksReadOnWorkers() const { return blocksOnWorkers_; }
  // From now on, NextBlock gives a BAM's records as their bytes, which the
  // workers decode (ForEachAlignment): the reading thread no longer decodes
  // every record while they wait. Only where the threads were shared for
  // it (ShareThreads with RecordWork::DecodedOnWorkers); nothing for other
  // inputs.
  void DecodeRecordsOnWorkers();
  // On a worker: reads the text of a block NextBlock marked out (nothing for
  // another block); a read error leaves the block empty and Unreadable.
  void ReadBlockText(AlignmentBlock& block) const;
  // On the thread that takes the blocks in order, after the alignments the
  // block gave: false for a block that could not be read or decoded to its
  // end, where the input ends as ReadFailed.
  [[nodiscard]] bool BlockRead(const AlignmentBlock& block);

 private:
  [[nodiscard]] AlignmentStep Read(AlignmentView& view, std::string_view& line);
  [[nodiscard]] bool NextRecord(bam1_t* record);
  [[nodiscard]] bool NextRecordBytes(AlignmentBlock& block, size_t records);
  // Puts what Next still holds into `block`, as Next would give it: true for
  // the SAM text lines of a record (the one Unread gave back first), a block
  // of their own; a record that Unread gave back becomes its first record.
  [[nodiscard]] bool TakeHeld(AlignmentBlock& block);
  void CountRecords(uint64_t records, uint64_t bytes);

  LineReader lines_;
  HtsInput* records_ = nullptr;  // the decoded records of a BAM or CRAM input
  bool recordsEnded_ = false;
  bool blocksOnWorkers_ = false;
  bool decodeOnWorkers_ = false;
  TextBuffer carried_;  // the start of a record whose bytes the last block cut off
  std::string text_;    // the SAM text of a record read through it
  size_t textAt_ = 0;
  uint64_t recordLines_ = 0;  // lines of the records' text given out by Next
  uint64_t recordsRead_ = 0;
  uint64_t recordBytes_ = 0;
  ProgressLine progress_;
  bool replay_ = false;  // a record's step given back by Unread
  AlignmentStep last_ = AlignmentStep::End;
  AlignmentView lastView_;
  std::string_view lastLine_;
};

// The next read of `input` as a SAMRead_t, header and empty lines skipped:
// 1 with `read` filled, 0 at the end, -1 at a line with fewer than eleven
// fields (its number is input.LineNumber()).
[[nodiscard]] int NextSAMRead(AlignmentInput& input, SAMRead_t& read);

// Calls visit(view) for each alignment of SAM text, in order, header and
// empty lines skipped; `lines` is advanced by every line. False at a line
// with fewer than eleven fields (counted; nothing after it is visited).
template <typename Visit>
[[nodiscard]] bool ForEachSamLine(std::string_view text, uint64_t& lines, Visit&& visit) {
  AlignmentView view;
  std::string_view line;
  for (size_t at = 0; NextTextLine(text, at, line);) {
    ++lines;
    const AlignmentStep step = ViewLine(line, view);
    if (step == AlignmentStep::ShortLine) return false;
    if (step == AlignmentStep::Alignment) visit(view);
  }
  return true;
}

// The record of a block given as bytes at `at`, decoded into a record of
// the calling thread's, valid until its next call (null when it cannot be:
// the block's DecodeFailed is set); `at` moves past it.
[[nodiscard]] const bam1_t* DecodeNextRecord(AlignmentBlock& block, const sam_hdr_t* header,
                                             size_t& at);

// The same for the alignments of a block (`text` is storage for the records
// read through their SAM text). A record that cannot be decoded ends the
// block, with DecodeFailed set.
template <typename Visit>
[[nodiscard]] bool ForEachAlignment(AlignmentBlock& block, const sam_hdr_t* header,
                                    std::string& text, uint64_t& lines, Visit&& visit) {
  if (block.Count == 0) return ForEachSamLine(block.Text.View(), lines, visit);
  AlignmentView view;
  size_t at = 0;
  for (size_t i = 0; i < block.Count; ++i) {
    const bam1_t* record =
        block.RecordBytes ? DecodeNextRecord(block, header, at) : block.Records[i];
    if (!record) break;
    if (ViewRecordOrText(header, record, view, text)) {
      ++lines;
      visit(view);
    } else if (!ForEachSamLine(text, lines, visit)) {
      return false;
    }
  }
  return true;
}

}  // namespace common
