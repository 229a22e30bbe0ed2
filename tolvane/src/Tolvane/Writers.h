// The count table and consensus writers.
#pragma once
#include <string>
#include <vector>

#include "Options.h"
#include "PositionTally.h"
#include "TableIndex.h"
#include "common/OutputFile.h"

namespace tolvane {

// The count table: a header, then four rows (A, C, G, T) for every position
// of every reference record, in FASTA order; the extended table (which
// needs the store's extras) has Forward and Reverse columns and six rows
// (A, C, G, T, DEL, INS).
// With several threads, pieces of the table are formatted in parallel and
// written in order, so the bytes are the same. With `marks`, the offsets
// that the table's index needs are taken on the way. `spent` is the same
// tally when nothing reads its counts after the table: with several threads,
// the pages of a large store then go back to the system piece by piece as
// the pieces are formatted, instead of all on one thread when the process
// ends (deep bacterial table at eight threads: 45 ms less at the end, about
// 15 ms more for the table).
void WriteCountTable(common::OutputFile& fout, const std::vector<std::string>& refNames,
                     const std::vector<std::string>& refSequences, const PositionTally& tally,
                     int threads = 1, TableMarks* marks = nullptr, bool extended = false,
                     PositionTally* spent = nullptr);

// What the consensus asks of a position besides the majority: deletions
// and insertions (-c), a least number of votes (-m), a least share of them
// for the winner (-p, a fraction Numerator / Denominator).
struct ConsensusRules {
  bool WithIndels = false;
  int64_t MinDepth = 0;
  Settings::Fraction MinFraction;
};

// The majority consensus of every reference record, 70 letters per line.
void WriteConsensusFasta(common::OutputFile& foutf, const std::vector<std::string>& refNames,
                         const std::vector<std::string>& refSequences, const PositionTally& tally,
                         const ConsensusRules& rules = {});

// The consensus letter of one position: the first of A, C, G, T with the
// largest count when that count beats the N count, else N.
char ConsensusLetter(const ReferenceCounts& counts, size_t pos);

// What the consensus writes for one position. The votes are the counted
// bases (A, C, G, T, N) and, with indels, the reads that delete the
// position. The letter is ConsensusLetter's; with indels, a deletion that
// has more votes than the letter's count wins and the position is left out,
// and an insertion after it is written when the reads that show one are
// more than half of the votes. Fewer votes than MinDepth, or a winner with
// less than MinFraction of them, give N with nothing inserted.
struct ConsensusCall {
  char Letter = 'N';
  bool Deleted = false;                   // the position is left out
  const std::string* Inserted = nullptr;  // written after it, when set
  uint64_t InsertedReads = 0;
};
ConsensusCall CallConsensus(const ReferenceCounts& counts, size_t pos, const ConsensusRules& rules);

}  // namespace tolvane
