// Name-grouped input: the adjacent records of one read name form a group,
// judged one by one or, for SAM text, in blocks on several threads.
#include "NameGroups.h"

#include <utility>
#include <vector>

#include "ReadGroup.h"
#include "common/Console.h"
#include "common/OrderedWork.h"
#include "common/Sam.h"
#include "common/SamText.h"
#include "common/TextBuffer.h"

namespace quellin {

namespace {
// The reads of SAM text, one per line that is not a header or empty line.
struct LineReads {
  LineReader& Input;
  std::string_view Line;  // the first line, then each next one
  bool HaveLine = true;
  bool Taken = false;  // Line was read into a record

  // 1 with `read` filled, 0 at the end, -1 for a line with fewer than 11
  // fields (its number is LineNumber()). The next line is only read when the
  // next record is asked for.
  int Next(SAMRead_t& read) {
    if (Taken && HaveLine) HaveLine = Input.NextLine(Line);
    Taken = true;
    for (; HaveLine; HaveLine = Input.NextLine(Line)) {
      if (IsSkippedSamLine(Line)) continue;
      return ReadSAMInto(Line, read) ? 1 : -1;
    }
    return 0;
  }
  uint64_t LineNumber() const { return Input.LineNumber(); }
};

// The reads of BAM or CRAM records, each as decoded; a record whose SAM line
// would not read back as the record is read through its lines.
struct RecordReads {
  LineReader& Input;
  bam1_t* Record = bam_init1();
  std::string Text;    // the SAM line(s) of such a record
  size_t TextAt = 0;   // the next of those lines
  uint64_t Lines = 0;  // lines of the records' text so far

  explicit RecordReads(LineReader& input) : Input(input) {}
  RecordReads(const RecordReads&) = delete;
  RecordReads& operator=(const RecordReads&) = delete;
  ~RecordReads() { bam_destroy1(Record); }

  int Next(SAMRead_t& read) {
    const sam_hdr_t* header = Input.RecordHeader();
    for (;;) {
      std::string_view line;
      while (NextTextLine(Text, TextAt, line)) {
        ++Lines;
        if (IsSkippedSamLine(line)) continue;
        if (!ReadSAMInto(line, read)) return -1;
        return 1;
      }
      if (!Input.NextRecord(Record)) return 0;
      if (HasPlainSamLine(header, Record)) {
        ++Lines;
        ReadSAMFromRecord(header, Record, read);
        return 1;
      }
      FormatSamText(header, Record, Text);
      TextAt = 0;
    }
  }
  uint64_t LineNumber() const { return Lines; }
};

// Name-grouped input: the adjacent records of one read name form a group.
template <typename Reads>
int GroupAdjacent(LineReader& fin, Reads& reads, const Settings& settings, const QuerySites& sites,
                  HaplotypeSink& sink) {
  // Records [0, groupSize) form the open group; the slot after them takes the
  // next record, so record storage is reused from group to group.
  std::vector<SAMRead_t> readPair(2);
  size_t groupSize = 0;
  PairScratch scratch;
  std::string_view haplotype;
  for (;;) {
    if (readPair.size() <= groupSize) readPair.resize(groupSize + 1);
    SAMRead_t& newRead = readPair[groupSize];
    const int got = reads.Next(newRead);
    if (got == 0) break;
    if (got < 0) {
      PrintShortSamLine(reads.LineNumber());
      return 1;
    }
    if (groupSize > 0 && newRead.QName == readPair[0].QName) {
      ++groupSize;
      continue;
    }
    if (EvaluateReadPair(readPair, groupSize, settings, sites, scratch, haplotype) != 0) {
      PrintCigarError();
      return 1;
    }
    if (!haplotype.empty()) sink.Write(haplotype);
    std::swap(readPair[0], readPair[groupSize]);
    groupSize = 1;
  }
  if (fin.ReadFailed()) {
    // The group still open may be cut short: it is not evaluated.
    PrintReadFailure(settings.SAM, fin.FailureReason());
    return 1;
  }
  if (EvaluateReadPair(readPair, groupSize, settings, sites, scratch, haplotype) != 0) {
    PrintCigarError();
    return 1;
  }
  if (!haplotype.empty()) sink.Write(haplotype);
  return 0;
}

// One block of lines, parsed and judged by a worker.
struct GroupBlock {
  TextBuffer Text;
  std::vector<SAMRead_t> Records;  // storage reused from block to block
  size_t Count = 0;                // records parsed
  std::vector<size_t> Starts;      // each group's first record, then Count
  std::string Lines;               // the lines of the inner groups, in order
  bool CigarError = false;         // an inner group stopped the run: Lines holds those before it
  bool ShortLine = false;          // a line with fewer than 11 fields ended the records
  uint64_t ShortLineAt = 0;        // its 1-based line in the block
  uint64_t LineCount = 0;          // lines in the block
};

void ParseAndJudge(GroupBlock& block, const Settings& settings, const QuerySites& sites,
                   PairScratch& scratch) {
  block.Count = 0;
  block.Lines.clear();
  block.CigarError = block.ShortLine = false;
  const std::string_view text = block.Text.View();
  size_t at = 0;
  uint64_t lines = 0;
  std::string_view line;
  while (NextTextLine(text, at, line)) {
    ++lines;
    if (IsSkippedSamLine(line)) continue;
    if (block.Records.size() <= block.Count) block.Records.resize(block.Count + 1);
    if (!ReadSAMInto(line, block.Records[block.Count])) {
      block.ShortLine = true;
      block.ShortLineAt = lines;
      break;
    }
    ++block.Count;
  }
  block.LineCount = lines;
  block.Starts.clear();
  for (size_t r = 0; r < block.Count; ++r)
    if (r == 0 || block.Records[r].QName != block.Records[r - 1].QName) block.Starts.push_back(r);
  block.Starts.push_back(block.Count);
  // The first and the last group may go on in the neighbouring blocks.
  std::string_view haplotype;
  for (size_t g = 1; g + 2 < block.Starts.size(); ++g) {
    const size_t first = block.Starts[g];
    if (EvaluateReadPair(block.Records.data() + first, block.Starts[g + 1] - first, settings, sites,
                         scratch, haplotype) != 0) {
      block.CigarError = true;
      return;
    }
    block.Lines.append(haplotype);
  }
}
}  // namespace

int GroupTextLines(LineReader& fin, std::string_view firstLine, const Settings& settings,
                   const QuerySites& sites, HaplotypeSink& sink) {
  LineReads reads{fin, firstLine};
  return GroupAdjacent(fin, reads, settings, sites, sink);
}

int GroupRecords(LineReader& fin, const Settings& settings, const QuerySites& sites,
                 HaplotypeSink& sink) {
  RecordReads reads(fin);
  return GroupAdjacent(fin, reads, settings, sites, sink);
}

int GroupTextOnThreads(LineReader& fin, std::string_view firstLine, int threads,
                       const Settings& settings, const QuerySites& sites, HaplotypeSink& sink,
                       size_t blockBytes) {
  std::vector<PairScratch> scratch(static_cast<size_t>(threads));
  PairScratch own;
  std::vector<SAMRead_t> open;                  // the group still open after the blocks consumed
  uint64_t linesBefore = fin.LineNumber() - 1;  // lines before the block being consumed
  bool first = true;
  int status = 0;
  bool stopped = false;

  auto judge = [&](const SAMRead_t* records, size_t count) {
    std::string_view haplotype;
    if (EvaluateReadPair(records, count, settings, sites, own, haplotype) != 0) {
      PrintCigarError();
      return false;
    }
    if (!haplotype.empty()) sink.Write(haplotype);
    return true;
  };
  auto writeLines = [&](std::string_view lines) {
    // Each haplotype line ends with its LF and holds no other.
    for (size_t at = 0; at < lines.size();) {
      const size_t end = lines.find('\n', at) + 1;
      sink.Write(lines.substr(at, end - at));
      at = end;
    }
  };

  RunOrdered<GroupBlock>(
      threads,
      [&](GroupBlock& block) {
        block.Text.Clear();
        if (first) {
          first = false;
          block.Text.Write(firstLine);
          block.Text.Write("\n");
          (void)fin.NextLines(block.Text, blockBytes);  // the first line is a block already
          return true;
        }
        return fin.NextLines(block.Text, blockBytes);
      },
      [&](GroupBlock& block, int worker) {
        ParseAndJudge(block, settings, sites, scratch[static_cast<size_t>(worker)]);
      },
      [&](GroupBlock& block) {
        const size_t groups = block.Starts.size() - 1;
        size_t next = 0;  // the block's first group not yet judged or kept
        if (groups > 0 && !open.empty() && block.Records[0].QName == open[0].QName) {
          // The open group goes on: its records in this block join it.
          for (size_t r = 0; r < block.Starts[1]; ++r) open.push_back(block.Records[r]);
          next = 1;
        }
        if (groups > next) {
          // A record of another name follows: the open group ends. (A short
          // line before any such record leaves it open, never judged.)
          if (!open.empty() && !judge(open.data(), open.size())) {
            stopped = true, status = 1;
            return false;
          }
          open.clear();
          // The first group, then the inner ones the worker judged, each in
          // its place; the last one stays open.
          if (next == 0 && groups > 1) {
            if (!judge(block.Records.data(), block.Starts[1])) {
              stopped = true, status = 1;
              return false;
            }
            next = 1;
          }
          if (groups > 1) {
            writeLines(block.Lines);
            if (block.CigarError) {
              PrintCigarError();
              stopped = true, status = 1;
              return false;
            }
          }
          open.assign(block.Records.begin() + static_cast<ptrdiff_t>(block.Starts[groups - 1]),
                      block.Records.begin() + static_cast<ptrdiff_t>(block.Count));
        }
        if (block.ShortLine) {
          PrintShortSamLine(linesBefore + block.ShortLineAt);
          stopped = true, status = 1;
          return false;
        }
        linesBefore += block.LineCount;
        return true;
      });
  if (stopped) return status;
  if (fin.ReadFailed()) {
    // The group still open may be cut short: it is not judged.
    PrintReadFailure(settings.SAM, fin.FailureReason());
    return 1;
  }
  if (!open.empty() && !judge(open.data(), open.size())) return 1;
  return 0;
}

}  // namespace quellin
