#pragma once
#include <string>
#include <vector>

#include "OutputFile.h"
#include "QuerySites.h"
#include "Sam.h"

namespace quellin {

// Storage reused from one group to the next.
struct PairScratch {
  std::vector<std::vector<CigarOp>> Ops;
  std::string Haplotype;
  std::vector<size_t> Touched;
};

// Judges one read group (records [0, count) of `readPair`) and writes its
// haplotype line when the group passes and some site took a base. Returns 1
// after printing "CIGAR parsing error." for a record whose CIGAR does not
// fit its sequence, else 0.
int EvaluateReadPair(const std::vector<SAMRead_t>& readPair, size_t count,
                     const QuerySites& sites, OutputFile& fout, PairScratch& scratch);

}  // namespace quellin
