// Reading SAM text and BAM/CRAM records as one kind of alignment.
#include "common/AlignmentInput.h"

#include "common/HtsInput.h"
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
  recordsEnded_ = replay_ = blocksOnWorkers_ = false;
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
  // The end is remembered: after it, or after a decode failure, the decoder is not asked again by
  // either Next or NextBlock.
  if (recordsEnded_ || !records_->ReadRecord(record)) {
    recordsEnded_ = true;
    return false;
  }
  ++recordsRead_;
  recordBytes_ += static_cast<uint64_t>(record->l_data);
  // The mask is zero once in 65536 records, so the first report comes at record 65536 and the next
  // at 131072.
  if (progress_.Active() && (recordsRead_ & 0xffff) == 0)
    progress_.Report(recordsRead_, recordBytes_, 0);
  return true;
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
  block.Deferred = block.Unreadable = false;
  // Deferred is true exactly when a range was marked out, and doubles as the result.
  if (blocksOnWorkers_) return block.Deferred = lines_.NextRange(bytes, block.Range);
  if (!records_) return lines_.NextLines(block.Text, bytes);
  while (block.Count < records) {
    // Records are allocated only when a block outgrows all earlier ones; later blocks decode into
    // the same ones.
    if (block.Count == block.Records.size()) block.Records.push_back(bam_init1());
    // Records decoded before an end or failure are still handed out; the next call then finds none
    // and returns false.
    if (!NextRecord(block.Records[block.Count])) break;
    ++block.Count;
  }
  return block.Count > 0;
}

void AlignmentInput::ReadBlockText(AlignmentBlock& block) const {
  if (!block.Deferred) return;
  if (!lines_.ReadRange(block.Range, block.Text)) {
    // Drops what was read before the error, so that no part of the block is taken for whole lines.
    block.Text.Clear();
    block.Unreadable = true;
  }
}

bool AlignmentInput::BlockRead(const AlignmentBlock& block) {
  if (!block.Unreadable) return true;
  // The worker only marked its block; the failure reaches lines_ here, when the block's turn
  // comes.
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
