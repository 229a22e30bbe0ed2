// Tallying the alignments of the input (SAM lines or BAM/CRAM records) on one
// or several threads.
#include "TallyInput.h"

#include <htslib/sam.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AlignmentTally.h"
#include "DenseSums.h"
#include "PendingRuns.h"
#include "common/AlignmentInput.h"
#include "common/Console.h"
#include "common/OnThreads.h"
#include "common/OrderedWork.h"
#include "common/StoreMemory.h"

namespace tolvane {

namespace {
// What a worker found in one block, reported in block order.
struct BlockTotals {
  uint64_t Lines = 0;       // lines in the block (all of them, or up to ShortLine)
  int64_t CigarErrors = 0;  // lines before ShortLine whose CIGAR does not fit
  int64_t Indels = 0;
  bool HasShortLine = false;  // the block's last counted line has fewer than 11 fields
};

// Adds the workers' own stores into the tally. The counts are added on
// `threads` threads, each taking pieces of 4,096 positions of a reference
// and adding every store's counts there (on one thread, the merge took a
// tenth of a phage's run at eight threads); the inserted sequences are
// added on one thread, store by store, so that each position lists them in
// the order of the stores.
void MergeStores(const std::vector<PositionTally>& stores, PositionTally& tally, int threads) {
  if (stores.empty()) return;
  constexpr size_t kPiece = 4096;
  struct Piece {
    size_t Reference, First;
  };
  std::vector<Piece> pieces;
  for (size_t r = 0; r < tally.References.size(); ++r) {
    tally.References[r].GuardCarries();
    for (size_t first = 0; first < tally.References[r].size(); first += kPiece)
      pieces.push_back({r, first});
  }
  std::atomic<size_t> next{0};
  common::RunOnThreads(threads, [&](int) {
    for (size_t p; (p = next.fetch_add(1, std::memory_order_relaxed)) < pieces.size();) {
      const Piece& piece = pieces[p];
      for (const PositionTally& store : stores)
        MergeCounts(store.References[piece.Reference], tally.References[piece.Reference],
                    piece.First, piece.First + kPiece);
    }
  });
  for (const PositionTally& store : stores)
    for (size_t r = 0; r < store.References.size(); ++r)
      MergeInsertions(store.References[r], tally.References[r]);
}

// A block of the input with what its worker found in it.
struct alignas(64) TallyBlock : common::AlignmentBlock {
  BlockTotals Totals;
};

// Every block in flight has a buffer of its own, in fresh pages at first:
// eighteen at eight threads. In blocks of 256 KB rather than 1 MB, the phage
// 4x at eight threads faults 3,400 pages fewer.
constexpr size_t kBlockBytes = size_t{1} << 18;
constexpr size_t kBlockRecords = 2048;
// The memory that the workers' own stores may take together.
constexpr size_t kOwnStoresBudget = size_t{128} << 20;

// True when `threads` workers each count into a store of their own (a
// small genome), added up at the end; a large one is shared.
bool WorkersKeepOwnStores(const PositionTally& tally, int threads) {
  size_t storeBytes = 0;
  for (const ReferenceCounts& counts : tally.References)
    storeBytes += counts.size() *
                  (sizeof(PositionCounts) + (counts.HasExtras() ? sizeof(PositionExtras) : 0));
  return static_cast<size_t>(threads) * storeBytes <= kOwnStoresBudget;
}

// The next block of the input; false when nothing was left.
bool ReadBlock(common::AlignmentInput& fin, TallyBlock& block) {
  return fin.NextBlock(block, kBlockBytes, kBlockRecords);
}

// Tallies one block into `tally` and fills in its totals.
void Tally(const sam_hdr_t* header, TallyBlock& block, const Settings& settings,
           PositionTally& tally, TallyScratch& scratch) {
  block.Totals = BlockTotals{};
  scratch.CigarErrors = 0;
  block.Totals.HasShortLine = !common::ForEachAlignment(
      block, header, scratch.Text, block.Totals.Lines, [&](const common::AlignmentView& view) {
        TallyAlignment(view, settings, tally, block.Totals.Indels, scratch);
      });
  block.Totals.CigarErrors = scratch.CigarErrors;
}

// The messages of the blocks and their sums, taken in block order, so that
// the console reads the same for every thread count.
struct BlockReport {
  int64_t& NumIndels;
  uint64_t LinesBefore = 0;  // lines of the blocks reported so far
  bool Stopped = false;

  // False once a block ended at a short line: nothing after it counts.
  bool operator()(const BlockTotals& totals) {
    for (int64_t e = 0; e < totals.CigarErrors; ++e) common::PrintCigarError();
    NumIndels += totals.Indels;
    LinesBefore += totals.Lines;
    if (!totals.HasShortLine) return true;
    common::PrintShortSamLine(LinesBefore);
    Stopped = true;
    return false;
  }
};

// The reference's records, whose letters the buckets expect the reads to show.
struct Reference {
  const std::vector<std::string>& Names;
  const std::vector<std::string>& Sequences;
};

// Dense sums over `store`, or none when their memory could not be had: the
// walk then counts directly.
std::unique_ptr<DenseSums> SumsOver(PositionTally& store, const ExpectedSlots& expected) {
  auto sums = std::make_unique<DenseSums>(store, expected);
  if (!sums->Ready()) sums.reset();
  return sums;
}

// One thread reads, tallies and reports each block in turn.
int TallyOnOneThread(common::AlignmentInput& fin, const Settings& settings, PositionTally& tally,
                     int64_t& numIndels, const Reference& reference) {
  TallyScratch scratch;
  // A large store is counted a window at a time (the extended walk's
  // deletions and insertions where they land).
  std::optional<RunArena> arena;
  std::optional<PendingRuns> pending;
  if (RunArena::Pays(tally, 1)) {
    arena.emplace(tally, ExpectedSlots(tally, reference.Names, reference.Sequences),
                  /*countWhenFull=*/true, settings.BASEQTHRESHOLD);
    if (arena->Ready())
      scratch.Pending = &pending.emplace(*arena);
    else
      arena.reset();
  }
  // Runs counted as they come (a small store's, a large one's in
  // coordinate order) through dense sums, expecting the arena's slots.
  std::optional<ExpectedSlots> expected;
  std::unique_ptr<DenseSums> sums =
      SumsOver(tally, arena ? arena->Expected()
                            : expected.emplace(tally, reference.Names, reference.Sequences));
  scratch.Sums = sums.get();
  BlockReport report{numIndels};
  TallyBlock block;
  while (ReadBlock(fin, block)) {
    Tally(fin.Header(), block, settings, tally, scratch);
    if (!report(block.Totals)) break;
    if (pending) pending->Decide();
  }
  if (report.Stopped) return 1;
  if (arena) arena->CountAll({&*pending});
  if (sums) sums->Flush();
  return 0;
}

// The reading thread cuts the input into blocks (of whole lines, of decoded
// records, or of records for the workers to decode); workers tally them;
// the messages are printed in block order, so the console is that of one
// thread. A small genome gives each worker a store of its own, added up at
// the end; a large one (a bacterium) is shared under stripe locks, so that
// memory does not grow with the thread count.
int TallyOnThreads(common::AlignmentInput& fin, const Settings& settings, int threads,
                   PositionTally& tally, int64_t& numIndels, const Reference& reference) {
  const bool ownStores = WorkersKeepOwnStores(tally, threads);
  // The first worker's store is the tally itself: the merge then writes only
  // pages that are already in place. Its first writes to fresh pages, from
  // every thread at once, queued on the page-table lock and copied the zero
  // page (a tenth of a phage's run at eight threads).
  std::vector<PositionTally> stores(ownStores ? static_cast<size_t>(threads) - 1 : 0);
  for (PositionTally& store : stores) {
    store.IndexByName = tally.IndexByName;
    for (const ReferenceCounts& counts : tally.References) {
      store.References.emplace_back(counts.size());
      if (counts.HasExtras()) store.References.back().KeepExtras();
    }
  }
  if (!ownStores)
    for (ReferenceCounts& counts : tally.References) counts.Share(threads, settings.CountIndels());
  std::vector<TallyScratch> scratch(static_cast<size_t>(threads));
  // A large shared store is counted a window at a time, as on one thread:
  // the workers fill their buckets until the arena is nearly full, then
  // every window is counted once, on all the threads, and reading goes on.
  std::optional<RunArena> arena;
  std::vector<std::unique_ptr<PendingRuns>> pending;
  std::vector<PendingRuns*> buckets;
  if (!ownStores && RunArena::Pays(tally, threads)) {
    arena.emplace(tally, ExpectedSlots(tally, reference.Names, reference.Sequences),
                  /*countWhenFull=*/false, settings.BASEQTHRESHOLD);
    if (!arena->Ready()) arena.reset();
  }
  // Stores of the workers' own, through dense sums of their own.
  std::optional<ExpectedSlots> expected;
  std::vector<std::unique_ptr<DenseSums>> sums(static_cast<size_t>(threads));
  if (ownStores) {
    // From six workers on, the reading thread's copy of their bytes is what
    // they wait on, so they read their blocks themselves (phage 4x SAM,
    // seven alternating runs: 20% faster at eight, even at six, 10% and
    // 14% slower at five and four, whose workers are busy all the time).
    if (threads >= 6) fin.ReadBlocksOnWorkers();
    expected.emplace(tally, reference.Names, reference.Sequences);
    for (size_t w = 0; w < sums.size(); ++w) {
      sums[w] = SumsOver(w == 0 ? tally : stores[w - 1], *expected);
      scratch[w].Sums = sums[w].get();
    }
  }
  // Workers that read their own blocks keep their buckets for reads in
  // any order: in coordinate order too, several of them counting where the
  // reads land queue on the same stripes (deep bacterial sample sorted,
  // median of five: 1.31 s against 0.76 s at two threads, 0.79 s against
  // 0.25 s at eight). Where the reading thread decodes every record for
  // them (a BAM), it is what they wait on, and a sorted input's rounds of
  // counting would only stop it: their buckets follow the order of the
  // reads, as on one thread (sorted BAM at eight threads: 0.66 s against
  // 0.79 s).
  if (arena) {
    // Gathering buckets costs the workers less than the reading thread's
    // copy of their bytes: they read their blocks themselves.
    fin.ReadBlocksOnWorkers();
    for (TallyScratch& own : scratch) {
      pending.push_back(std::make_unique<PendingRuns>(*arena));
      if (fin.BlocksReadOnWorkers()) pending.back()->KeepInAnyOrder();
      own.Pending = pending.back().get();
      buckets.push_back(own.Pending);
    }
  }
  // Workers with stores of their own decode a BAM's records too, where the
  // threads were shared for it (RecordWorkFor).
  fin.DecodeRecordsOnWorkers();
  const sam_hdr_t* header = fin.Header();
  BlockReport report{numIndels};
  std::vector<TallyBlock> blocks;  // kept from one pass to the next
  for (bool more = true; more && !report.Stopped;) {
    common::RunOrdered<TallyBlock>(
        blocks, threads,
        [&](TallyBlock& block) {
          if (arena && arena->NearlyFull()) return false;  // count, then read on
          return more = ReadBlock(fin, block);
        },
        [&](TallyBlock& block, int worker) {
          const size_t w = static_cast<size_t>(worker);
          fin.ReadBlockText(block);
          Tally(header, block, settings, ownStores && w > 0 ? stores[w - 1] : tally, scratch[w]);
          if (scratch[w].Pending) scratch[w].Pending->Decide();
        },
        // A block decoded only in part gives what it has, then ends the input.
        [&](TallyBlock& block) { return report(block.Totals) && fin.BlockRead(block); });
    if (arena && !report.Stopped) arena->CountAll(buckets, threads);
  }
  if (report.Stopped) return 1;
  if (expected) {
    common::RunOnThreads(threads, [&](int w) {
      if (sums[static_cast<size_t>(w)]) sums[static_cast<size_t>(w)]->Flush();
    });
  }
  MergeStores(stores, tally, threads);
  if (ownStores) {
    // Freed when the process ends: freeing them now, after their threads
    // ran, costs more (see KeepUntilExit).
    common::KeepUntilExit(stores);
    common::KeepUntilExit(sums);
    common::KeepUntilExit(blocks);
  }
  return 0;
}
}  // namespace

// Workers with stores of their own have time to decode a BAM's records: the
// reading thread, which decoded every record, was what they waited on
// (phage 4x sorted BAM at eight threads: 0.11-0.13 s against 0.086 s). A
// shared store keeps its workers busy as it is (deep bacterial sorted BAM:
// 10% slower when they decode).
common::LineReader::RecordWork RecordWorkFor(const PositionTally& tally, int threads) {
  return WorkersKeepOwnStores(tally, threads) ? common::LineReader::RecordWork::DecodedOnWorkers
                                              : common::LineReader::RecordWork::OnWorkers;
}

int TallyAlignments(common::AlignmentInput& fin, const Settings& settings, int threads,
                    PositionTally& tally, int64_t& numIndels,
                    const std::vector<std::string>& refNames,
                    const std::vector<std::string>& refSequences) {
  const Reference reference{refNames, refSequences};
  const int status = threads <= 1
                         ? TallyOnOneThread(fin, settings, tally, numIndels, reference)
                         : TallyOnThreads(fin, settings, threads, tally, numIndels, reference);
  if (status != 0) return 1;
  if (fin.ReadFailed()) {
    common::PrintReadFailure(settings.SAM, fin.FailureReason());
    return 1;
  }
  return 0;
}

}  // namespace tolvane
