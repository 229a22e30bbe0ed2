// Reading SAM text and BAM/CRAM records as one kind of alignment.
#include "common/AlignmentInput.h"

#include <cstring>
#include <utility>

#include "common/BamRecord.h"
#include "common/HtsInput.h"
#include "common/ProgramStart.h"
#include "common/SamText.h"

namespace common {

// Gives SAM text and decoded records to the caller as the same steps. Text lines come from lines_;
// a record is viewed directly or, without a plain line, written to text_, whose lines Read gives
// out before it decodes another record. Next remembers its last step so that Unread can bring it
// back. NextBlock instead collects many lines or records for a worker, and a deferred block passes
// from there to ReadBlockText and then BlockRead.
AlignmentStep ViewLine(std::string_view line, AlignmentView& view) {
  if (IsSkippedSamLine(line)) return AlignmentStep::Skipped;
  return ViewSamLine(line, view) ? AlignmentStep::Alignment : AlignmentStep::ShortLine;
}

bool ViewRecordOrText(const sam_hdr_t* header, const bam1_t* record, AlignmentView& view,
                      std::string& text) {
  if (HasPlainSamLine(header, record)) {
    ViewRecord(header, record, view);
    return true;
  }
  FormatSamText(header, record, text);
  return false;
}

AlignmentBlock::~AlignmentBlock() {
  // Covers the whole vector, not just Count, since an earlier block may have held more records
  // than the last.
  for (bam1_t* record : Records) bam_destroy1(record);
}

namespace {
// The record each thread decodes into: its own, not the block's. The blocks
// go from worker to worker, and a worker's reads of a record it had just
// copied into memory that another core held waited for every line to come
// over (deep bacterial sorted BAM at eight threads: the quality scan after
// the copy took 7% of the samples, against 0.6%).
struct DecodedRecord {
  bam1_t* Record = bam_init1();
  ~DecodedRecord() {
    if (Record) bam_destroy1(Record);
  }
};
}  // namespace

const bam1_t* DecodeNextRecord(AlignmentBlock& block, const sam_hdr_t* header, size_t& at) {
  thread_local DecodedRecord decoded;
  if (!decoded.Record) OutOfMemory();
  const char* bytes = block.Text.Data.get() + at;
  int32_t length;
  std::memcpy(&length, bytes, sizeof length);
  at += sizeof length + static_cast<size_t>(length);
  if (DecodeBamRecord(bytes + sizeof length, length, header, decoded.Record)) return decoded.Record;
  block.DecodeFailed = true;
  return nullptr;
}

bool AlignmentInput::Open(const std::string& path, const std::string& cramReference) {
  // Drops all state of an earlier input, including blocksOnWorkers_, so ReadBlocksOnWorkers has to
  // be called after Open.
  Close();
  if (!lines_.Open(path, cramReference)) return false;
  HtsInput* decoder = lines_.Decoder();
  // A decoder of another kind leaves records_ null, and the input is then read line by line
  // through lines_.
  records_ = decoder && decoder->Type == HtsInput::Kind::Alignments ? decoder : nullptr;
  // An input known to be unreadable at opening gives no record.
  recordsEnded_ = lines_.ReadFailed();
  return true;
}

void AlignmentInput::Close() {
  progress_.Clear();
  lines_.Close();
  records_ = nullptr;
  recordsEnded_ = replay_ = blocksOnWorkers_ = decodeOnWorkers_ = false;
  carried_.Clear();
  last_ = AlignmentStep::End;
  text_.clear();
  textAt_ = 0;
  recordLines_ = recordsRead_ = recordBytes_ = 0;
}

void AlignmentInput::ShowProgress(const char* label) {
  if (records_) {
    progress_.Start(label);
  } else {
    lines_.ShowProgress(label);
  }
}

const sam_hdr_t* AlignmentInput::Header() const { return records_ ? records_->Header : nullptr; }

std::string_view AlignmentInput::HeaderText() const {
  sam_hdr_t* header = records_ ? records_->Header : nullptr;
  if (!header) return {};
  const char* text = sam_hdr_str(header);
  return text ? std::string_view(text, sam_hdr_length(header)) : std::string_view();
}

bool AlignmentInput::ReadFailed() const {
  return lines_.ReadFailed() || (records_ && records_->Failed);
}

const std::string& AlignmentInput::FailureReason() const {
  if (records_ && records_->Failed && !records_->Reason.empty()) return records_->Reason;
  return lines_.FailureReason();
}

uint64_t AlignmentInput::LineNumber() const {
  return records_ ? recordLines_ : lines_.LineNumber();
}

// The next record; false at the end or at a decode failure.
bool AlignmentInput::NextRecord(bam1_t* record) {
  if (recordsEnded_ || !records_->ReadRecord(record)) {
    recordsEnded_ = true;
    return false;
  }
  CountRecords(1, static_cast<uint64_t>(record->l_data));
  return true;
}

void AlignmentInput::CountRecords(uint64_t records, uint64_t bytes) {
  const uint64_t before = recordsRead_;
  recordsRead_ += records;
  recordBytes_ += bytes;
  if (progress_.Active() && (before >> 16) != (recordsRead_ >> 16))
    progress_.Report(recordsRead_, recordBytes_, 0);
}

// A block of record bytes ends at the first whole record from this size on.
constexpr size_t kRecordBytesBlock = size_t{1} << 20;

// Cuts the BAM stream into whole records, checking only each one's length
// as htslib does before it reads the rest; the workers decode them.
bool AlignmentInput::NextRecordBytes(AlignmentBlock& block, size_t records) {
  if (recordsEnded_) return false;
  block.RecordBytes = true;
  block.Text.Write(carried_.View());
  carried_.Clear();
  size_t whole = 0;  // the bytes of the block's whole records
  for (;;) {
    const char* data = block.Text.Data.get();
    while (block.Text.Size - whole >= sizeof(int32_t)) {
      int32_t length;
      std::memcpy(&length, data + whole, sizeof length);
      if (length < kBamFixedBytes) {
        // Shorter than its fixed fields: htslib stops at it.
        records_->Failed = recordsEnded_ = true;
        break;
      }
      if (block.Text.Size - whole - sizeof length < static_cast<uint32_t>(length)) break;
      whole += sizeof length + static_cast<size_t>(length);
      ++block.Count;
    }
    if (recordsEnded_ || block.Count >= records || whole >= kRecordBytesBlock) break;
    char* into = block.Text.Reserve(size_t{1} << 16);
    const size_t got = records_->ReadRecordBytes(into, block.Text.Capacity - block.Text.Size);
    if (got == 0) {
      // The end, or an error: a record begun and not ended was cut short.
      recordsEnded_ = true;
      if (block.Text.Size > whole) records_->Failed = true;
      break;
    }
    block.Text.Size += got;
  }
  if (!recordsEnded_) carried_.Write(block.Text.View().substr(whole));
  block.Text.Size = whole;
  CountRecords(block.Count, whole);
  return block.Count > 0;
}

AlignmentStep AlignmentInput::Read(AlignmentView& view, std::string_view& line) {
  if (!records_) {
    if (!lines_.NextLine(line)) return AlignmentStep::End;
    return ViewLine(line, view);
  }
  for (;;) {
    // Lines still waiting from the last record come first; decoding earlier would lose them. A
    // record whose text has two lines thus gives two steps.
    if (NextTextLine(text_, textAt_, line)) {
      ++recordLines_;
      return ViewLine(line, view);
    }
    if (!NextRecord(records_->Record)) return AlignmentStep::End;
    line = {};
    text_.clear();
    textAt_ = 0;
    if (ViewRecordOrText(Header(), records_->Record, view, text_)) {
      // Leaves no text behind, so the next call goes straight on to the next record.
      text_.clear();
      ++recordLines_;
      return AlignmentStep::Alignment;
    }
  }
}

AlignmentStep AlignmentInput::Next(AlignmentView& view, std::string_view& line) {
  if (replay_) {
    replay_ = false;
    ++recordLines_;
    view = lastView_;
    line = lastLine_;
    return last_;
  }
  last_ = Read(view, line);
  lastView_ = view;
  lastLine_ = line;
  return last_;
}

void AlignmentInput::Unread() {
  if (last_ == AlignmentStep::End) return;  // nothing to give back
  // A text line goes back into lines_ itself, where NextBlock finds it too; a record's step is
  // replayed by Next alone.
  if (!records_) {
    lines_.UnreadLine();
    return;
  }
  replay_ = true;
  --recordLines_;
}

bool AlignmentInput::NextBlock(AlignmentBlock& block, size_t bytes, size_t records) {
  block.Text.Clear();
  block.Count = 0;
  block.Deferred = block.Unreadable = block.RecordBytes = block.DecodeFailed = false;
  if (blocksOnWorkers_) return block.Deferred = lines_.NextRange(bytes, block.Range);
  if (!records_) return lines_.NextLines(block.Text, bytes);
  if (TakeHeld(block)) return true;
  // A record given back leads records decoded here.
  if (block.Count == 0 && decodeOnWorkers_) return NextRecordBytes(block, records);
  while (block.Count < records) {
    if (block.Count == block.Records.size()) block.Records.push_back(bam_init1());
    if (!NextRecord(block.Records[block.Count])) break;
    ++block.Count;
  }
  return block.Count > 0;
}

bool AlignmentInput::TakeHeld(AlignmentBlock& block) {
  const bool replayed = std::exchange(replay_, false);
  if (replayed && lastLine_.empty()) {
    // A record viewed directly (Unread gives back nothing after the end).
    if (last_ == AlignmentStep::Alignment) {
      if (block.Records.empty()) block.Records.push_back(bam_init1());
      if (!block.Records[0] || !bam_copy1(block.Records[0], records_->Record)) OutOfMemory();
      block.Count = 1;
    }
    return false;
  }
  if (!replayed && textAt_ >= text_.size()) return false;
  // The lines of a record's SAM text still to come, the one given back first.
  if (replayed) {
    block.Text.Write(lastLine_);
    block.Text.Write("\n");
  }
  block.Text.Write(std::string_view(text_).substr(textAt_));
  textAt_ = text_.size();
  return true;
}

void AlignmentInput::ReadBlockText(AlignmentBlock& block) const {
  if (!block.Deferred) return;
  if (!lines_.ReadRange(block.Range, block.Text)) {
    // Drops what was read before the error, so that no part of the block is taken for whole lines.
    block.Text.Clear();
    block.Unreadable = true;
  }
}

void AlignmentInput::DecodeRecordsOnWorkers() {
  decodeOnWorkers_ = records_ && records_->GivesRecordBytes() && lines_.RecordsDecodedOnWorkers();
}

bool AlignmentInput::BlockRead(const AlignmentBlock& block) {
  if (block.DecodeFailed) {
    // The records after it are not read.
    records_->Failed = recordsEnded_ = true;
    return false;
  }
  if (!block.Unreadable) return true;
  lines_.NoteReadFailure();
  return false;
}

int NextSAMRead(AlignmentInput& input, SAMRead_t& read) {
  AlignmentView view;
  std::string_view line;
  for (;;) {
    switch (input.Next(view, line)) {
      case AlignmentStep::Alignment:
        FillSAMRead(view, read);
        return 1;
      case AlignmentStep::Skipped:
        continue;
      case AlignmentStep::ShortLine:
        return -1;
      case AlignmentStep::End:
        return 0;
    }
  }
}

}  // namespace common
