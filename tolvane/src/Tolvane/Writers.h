// The count table and consensus writers.
#pragma once
#include <string>
#include <vector>

#include "OutputFile.h"
#include "PositionTally.h"
#include "TableIndex.h"

namespace tolvane {

// The count table: a header, then four rows (A, C, G, T) for every position
// of every reference record, in FASTA order.
// With several threads, pieces of the table are formatted in parallel and
// written in order, so the bytes are the same. With `marks`, the offsets
// that the table's index needs are taken on the way.
void WriteCountTable(OutputFile& fout, const std::vector<std::string>& refNames,
                     const std::vector<std::string>& refSequences, const PositionTally& tally,
                     int threads = 1, TableMarks* marks = nullptr);

// The majority consensus of every reference record, 70 letters per line.
void WriteConsensusFasta(OutputFile& foutf, const std::vector<std::string>& refNames,
                         const std::vector<std::string>& refSequences, const PositionTally& tally);

// The consensus letter of one position: the first of A, C, G, T with the
// largest count when that count beats the N count, else N.
char ConsensusLetter(const ReferenceCounts& counts, size_t pos);

}  // namespace tolvane
