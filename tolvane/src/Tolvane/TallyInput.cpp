// Tallying the alignment lines of the input on one or several threads.
#include "TallyInput.h"

#include <string>
#include <string_view>
#include <vector>

#include "Console.h"
#include "OrderedWork.h"
#include "TallySAMLine.h"

namespace tolvane {

namespace {
// Lines handed to a worker together: whole lines, each ended by LF but
// perhaps the last line of the input.
struct alignas(64) LineBlock {
  std::string Text;
  uint64_t Lines = 0;       // lines in the block (all of them, or up to ShortLine)
  int64_t CigarErrors = 0;  // lines before ShortLine whose CIGAR does not fit
  int64_t Indels = 0;
  bool HasShortLine = false;  // the block's last counted line has fewer than 11 fields
};

constexpr size_t kBlockBytes = size_t{1} << 20;
// The memory that the workers' own stores may take together.
constexpr size_t kOwnStoresBudget = size_t{128} << 20;

int TallyOnOneThread(LineReader& fin, const Settings& settings, PositionTally& tally,
                     int64_t& numIndels) {
  TallyScratch scratch;
  std::string_view line;
  while (fin.NextLine(line)) {
    if (IsSkippedSamLine(line)) continue;
    if (TallySAMLine(line, settings, tally, numIndels, scratch) != 0) {
      PrintShortSamLine(fin.LineNumber());
      return 1;
    }
  }
  return 0;
}
}  // namespace

int TallyAlignments(LineReader& fin, const Settings& settings, int threads, PositionTally& tally,
                    int64_t& numIndels) {
  if (threads <= 1) {
    if (TallyOnOneThread(fin, settings, tally, numIndels) != 0) return 1;
  } else {
    // The reading thread cuts the input into blocks of whole lines; workers
    // tally them; the messages are printed in block order, so the console is
    // that of one thread. A small genome gives each worker a store of its own,
    // added up at the end; a large one (a bacterium) is shared under stripe
    // locks, so that memory does not grow with the thread count.
    size_t storeBytes = 0;
    for (const ReferenceCounts& counts : tally.References)
      storeBytes += counts.size() * sizeof(PositionCounts);
    const bool ownStores = static_cast<size_t>(threads) * storeBytes <= kOwnStoresBudget;
    std::vector<PositionTally> stores(ownStores ? static_cast<size_t>(threads) : 0);
    for (PositionTally& store : stores) {
      store.IndexByName = tally.IndexByName;
      for (const ReferenceCounts& counts : tally.References) store.References.emplace_back(counts.size());
    }
    if (!ownStores)
      for (ReferenceCounts& counts : tally.References) counts.Share();
    std::vector<TallyScratch> scratch(static_cast<size_t>(threads));
    for (TallyScratch& s : scratch) s.CountCigarErrors = true;
    bool stopped = false;
    uint64_t linesBefore = 0;  // lines of the blocks consumed so far
    RunOrdered<LineBlock>(
        threads,
        [&](LineBlock& block) {
          block.Text.clear();
          return fin.NextLines(block.Text, kBlockBytes);
        },
        [&](LineBlock& block, int worker) {
          TallyScratch& mine = scratch[static_cast<size_t>(worker)];
          mine.CigarErrors = 0;
          block.Indels = 0;
          block.Lines = 0;
          block.HasShortLine = false;
          const std::string_view text = block.Text;
          for (size_t start = 0; start < text.size();) {
            // The line reader's rule: a CR before the LF is not part of the line.
            const size_t end = text.find('\n', start);
            std::string_view line = text.substr(start, end - start);
            if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
              line.remove_suffix(1);
            start = end == std::string_view::npos ? text.size() : end + 1;
            ++block.Lines;
            if (IsSkippedSamLine(line)) continue;
            PositionTally& store = ownStores ? stores[static_cast<size_t>(worker)] : tally;
            if (TallySAMLine(line, settings, store, block.Indels, mine) != 0) {
              block.HasShortLine = true;
              break;
            }
          }
          block.CigarErrors = mine.CigarErrors;
        },
        [&](LineBlock& block) {
          for (int64_t e = 0; e < block.CigarErrors; ++e) Print("CIGAR parsing error.\n");
          numIndels += block.Indels;
          linesBefore += block.Lines;
          if (!block.HasShortLine) return true;
          PrintShortSamLine(linesBefore);
          stopped = true;
          return false;
        });
    if (stopped) return 1;
    for (const PositionTally& store : stores)
      for (size_t r = 0; r < store.References.size(); ++r)
        MergeCounts(store.References[r], tally.References[r]);
  }
  if (fin.ReadFailed()) {
    PrintReadFailure(settings.SAM, fin.FailureReason());
    return 1;
  }
  return 0;
}

}  // namespace tolvane
