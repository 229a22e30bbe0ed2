// Name-grouped input: the adjacent records of one read name form a group,
// judged one by one or in blocks on several threads.
#include "NameGroups.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ReadGroup.h"
#include "common/Console.h"
#include "common/OrderedWork.h"
#include "common/Sam.h"

namespace quellin {

int GroupAdjacent(common::AlignmentInput& fin, const Settings& settings, const QuerySites& sites,
                  HaplotypeSink& sink) {
  // Records [0, groupSize) form the open group; the slot after them takes the
  // next record, so record storage is reused from group to group.
  std::vector<common::SAMRead_t> readPair(2);
  size_t groupSize = 0;
  PairScratch scratch;
  std::string_view haplotype;
  for (;;) {
    if (readPair.size() <= groupSize) readPair.resize(groupSize + 1);
    common::SAMRead_t& newRead = readPair[groupSize];
    const int got = common::NextSAMRead(fin, newRead);
    if (got == 0) break;
    if (got < 0) {
      common::PrintShortSamLine(fin.LineNumber());
      return 1;
    }
    if (groupSize > 0 && newRead.QName == readPair[0].QName) {
      ++groupSize;
      continue;
    }
    if (EvaluateReadPair(readPair, groupSize, settings, sites, scratch, haplotype) != 0) {
      common::PrintCigarError();
      return 1;
    }
    if (!haplotype.empty()) sink.Write(haplotype);
    std::swap(readPair[0], readPair[groupSize]);
    groupSize = 1;
  }
  if (fin.ReadFailed()) {
    // The group still open may be cut short: it is not evaluated.
    common::PrintReadFailure(settings.SAM, fin.FailureReason());
    return 1;
  }
  if (EvaluateReadPair(readPair, groupSize, settings, sites, scratch, haplotype) != 0) {
    common::PrintCigarError();
    return 1;
  }
  if (!haplotype.empty()) sink.Write(haplotype);
  return 0;
}

namespace {
// One block of the input, parsed and judged by a worker. A cache line of
// its own: a worker writes its fields with every read, and the blocks lie
// side by side (phage 4x at eight threads, with the workers' scratch below:
// 459 ms of CPU time unaligned, 428 ms aligned).
struct alignas(64) GroupBlock : common::AlignmentBlock {
  // The reads parsed: views into Text, or for a block of records into Owned.
  std::vector<GroupRead> Reads;
  std::vector<common::SAMRead_t> Owned;  // storage reused from block to block
  size_t ReadCount = 0;                  // reads parsed
  std::vector<size_t> Starts;            // each group's first record, then Count
  std::string Lines;                     // the lines of the inner groups, in order
  bool CigarError = false;  // an inner group stopped the run: Lines holds those before it
  bool ShortLine = false;   // a line with fewer than 11 fields ended the records
  uint64_t LineCount = 0;   // lines in the block (up to ShortLine, which is the last)
};

void ParseAndJudge(GroupBlock& block, const sam_hdr_t* header, const Settings& settings,
                   const QuerySites& sites, PairScratch& scratch, std::string& text) {
  block.ReadCount = 0;
  block.Lines.clear();
  block.CigarError = false;
  uint64_t lines = 0;
  // A text block's lines stay where they are until the block is read again;
  // a record's fields are converted into storage of the block's own.
  const bool fromText = block.Count == 0;
  block.ShortLine =
      !common::ForEachAlignment(block, header, text, lines, [&](const common::AlignmentView& view) {
        if (block.Reads.size() <= block.ReadCount) block.Reads.resize(block.ReadCount + 1);
        if (fromText) {
          block.Reads[block.ReadCount++] = ViewOf(view);
          return;
        }
        if (block.Owned.size() <= block.ReadCount) block.Owned.resize(block.ReadCount + 1);
        common::FillSAMRead(view, block.Owned[block.ReadCount++]);
      });
  if (!fromText)
    for (size_t r = 0; r < block.ReadCount; ++r) block.Reads[r] = ViewOf(block.Owned[r]);
  block.LineCount = lines;
  block.Starts.clear();
  for (size_t r = 0; r < block.ReadCount; ++r)
    if (r == 0 || block.Reads[r].QName != block.Reads[r - 1].QName) block.Starts.push_back(r);
  block.Starts.push_back(block.ReadCount);
  // The first and the last group may go on in the neighbouring blocks.
  std::string_view haplotype;
  for (size_t g = 1; g + 2 < block.Starts.size(); ++g) {
    const size_t first = block.Starts[g];
    if (EvaluateReadPair(block.Reads.data() + first, block.Starts[g + 1] - first, settings, sites,
                         scratch, haplotype) != 0) {
      block.CigarError = true;
      return;
    }
    block.Lines.append(haplotype);
  }
}
}  // namespace

int GroupOnThreads(common::AlignmentInput& fin, int threads, const Settings& settings,
                   const QuerySites& sites, HaplotypeSink& sink, size_t blockBytes) {
  // Each worker's scratch on cache lines of its own, as the blocks.
  struct alignas(64) WorkerScratch {
    PairScratch Pair;
    std::string RecordText;
  };
  std::vector<WorkerScratch> scratch(static_cast<size_t>(std::max(threads, 1)));
  PairScratch own;
  // The group still open after the blocks consumed, copied out of its block.
  std::vector<common::SAMRead_t> open;
  size_t openCount = 0;
  uint64_t linesBefore = fin.LineNumber();  // lines before the block being consumed
  int status = 0;
  bool stopped = false;

  auto keepOpen = [&](const GroupRead* records, size_t count) {
    for (size_t r = 0; r < count; ++r) {
      if (open.size() <= openCount) open.resize(openCount + 1);
      CopyInto(records[r], open[openCount++]);
    }
  };
  auto judge = [&](const auto* records, size_t count) {
    std::string_view haplotype;
    if (EvaluateReadPair(records, count, settings, sites, own, haplotype) != 0) {
      common::PrintCigarError();
      return false;
    }
    if (!haplotype.empty()) sink.Write(haplotype);
    return true;
  };

  // Takes the blocks in input order: false once the run stops.
  auto takeBlock = [&](GroupBlock& block) {
    const size_t groups = block.Starts.size() - 1;
    size_t next = 0;  // the block's first group not yet judged or kept
    if (groups > 0 && openCount > 0 && block.Reads[0].QName == open[0].QName) {
      // The open group goes on: its records in this block join it.
      keepOpen(block.Reads.data(), block.Starts[1]);
      next = 1;
    }
    if (groups > next) {
      // A record of another name follows: the open group ends. (A short
      // line before any such record leaves it open, never judged.)
      if (openCount > 0 && !judge(open.data(), openCount)) {
        stopped = true, status = 1;
        return false;
      }
      openCount = 0;
      // The first group, then the inner ones the worker judged, each in
      // its place; the last one stays open.
      if (next == 0 && groups > 1) {
        if (!judge(block.Reads.data(), block.Starts[1])) {
          stopped = true, status = 1;
          return false;
        }
        next = 1;
      }
      if (groups > 1) {
        sink.WriteLines(block.Lines);
        if (block.CigarError) {
          common::PrintCigarError();
          stopped = true, status = 1;
          return false;
        }
      }
      const size_t last = block.Starts[groups - 1];
      keepOpen(block.Reads.data() + last, block.ReadCount - last);
    }
    if (block.ShortLine) {
      common::PrintShortSamLine(linesBefore + block.LineCount);
      stopped = true, status = 1;
      return false;
    }
    linesBefore += block.LineCount;
    // A block whose records could not all be decoded ends the input after
    // the groups closed before the record that failed, as one thread reads
    // it; the group still open is not judged.
    return fin.BlockRead(block);
  };

  if (threads <= 1) {
    // One thread reads, parses, judges and takes each block in turn.
    GroupBlock block;
    while (fin.NextBlock(block, blockBytes, kGroupBlockRecords)) {
      ParseAndJudge(block, fin.Header(), settings, sites, scratch[0].Pair, scratch[0].RecordText);
      if (!takeBlock(block)) break;
    }
  } else {
    // The workers read their blocks' text themselves: judging costs them
    // less than the reading thread's copy of it.
    fin.ReadBlocksOnWorkers();
    common::RunOrdered<GroupBlock>(
        threads,
        [&](GroupBlock& block) { return fin.NextBlock(block, blockBytes, kGroupBlockRecords); },
        [&](GroupBlock& block, int worker) {
          const size_t w = static_cast<size_t>(worker);
          fin.ReadBlockText(block);
          ParseAndJudge(block, fin.Header(), settings, sites, scratch[w].Pair,
                        scratch[w].RecordText);
        },
        takeBlock);
  }
  if (stopped) return status;
  if (fin.ReadFailed()) {
    // The group still open may be cut short: it is not judged.
    common::PrintReadFailure(settings.SAM, fin.FailureReason());
    return 1;
  }
  if (openCount > 0 && !judge(open.data(), openCount)) return 1;
  return 0;
}

}  // namespace quellin
