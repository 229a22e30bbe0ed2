// Name-grouped input: the adjacent records of one read name form a group.
#pragma once
#include <cstddef>
#include <string_view>

#include "HaplotypeCounts.h"
#include "Options.h"
#include "QuerySites.h"
#include "common/AlignmentInput.h"

namespace quellin {

// Judges each group of adjacent records of one name of `fin`, from the next
// record on, writing their lines into `sink`. A short line stops the run
// with its number, the group open at it unjudged; a CIGAR that does not fit
// stops it at its group.
[[nodiscard]] int GroupAdjacent(common::AlignmentInput& fin, const Settings& settings,
                                const QuerySites& sites, HaplotypeSink& sink);

// A block's lines are about twice its text with several hundred sites, and
// every block in flight holds both: blocks of 128 KB, where those of 1 MB
// had the workers fault in some 90 MB of fresh memory before they got going
// (phage 4x at -t 8: 0.080 s -> 0.056 s, peak RSS 108 MB -> 34 MB), and
// those of 256 KB, with their lines, went past a core's cache (eleven
// alternating runs at -t 8: 68 ms -> 62 ms; one thread within the noise).
constexpr size_t kGroupBlockBytes = size_t{1} << 17;
constexpr size_t kGroupBlockRecords = 4096;

// The same on `threads` workers, the lines still in input order: blocks of
// the input (about `blockBytes` of text, or kGroupBlockRecords records) are
// parsed and their inner groups judged on the workers; the groups that
// cross a block's ends are joined and judged on the calling thread. With
// one thread, the calling thread does all of it, block by block.
// Messages, lines and status are those of GroupAdjacent.
[[nodiscard]] int GroupOnThreads(common::AlignmentInput& fin, int threads, const Settings& settings,
                                 const QuerySites& sites, HaplotypeSink& sink,
                                 size_t blockBytes = kGroupBlockBytes);

}  // namespace quellin
