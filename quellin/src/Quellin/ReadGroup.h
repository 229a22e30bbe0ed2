// Judging one read group and calling its haplotype.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Options.h"
#include "QuerySites.h"
#include "common/Alignment.h"
#include "common/Sam.h"

namespace quellin {

// What one record shows at the sites: whether its CIGAR fits its SEQ, and
// each base it shows at a site (the site's column and the base), in the
// order its walk meets them.
struct RecordSites {
  struct Base {
    uint32_t Column;
    char Letter;
  };
  bool CigarError = false;
  std::vector<Base> Bases;
};

// The fields of one record that judging its group reads, as views into a
// block's text or into a SAMRead_t: a block's reads are judged where they
// lie, without a copy.
struct GroupRead {
  std::string_view QName, Chr, Cigar, Seq, Quality;
  int32_t Flag = 0;
  int64_t Pos = 0;   // 0-based, as in SAMRead_t
  int64_t MapQ = 0;  // MAPQ minus one, as in SAMRead_t
};
[[nodiscard]] GroupRead ViewOf(const common::SAMRead_t& read);
// A SAM line's fields (`line.Record` is null), as FillSAMRead converts them.
[[nodiscard]] GroupRead ViewOf(const common::AlignmentView& line);
// Copies a read's fields into `read`, reusing its storage.
void CopyInto(const GroupRead& view, common::SAMRead_t& read);

// Storage reused from one group to the next.
struct PairScratch {
  std::vector<GroupRead> Views;  // the group's records, when they are SAMRead_t
  std::vector<common::CigarOp> Ops;
  std::vector<RecordSites> Records;
  std::string Haplotype;        // the line being built, every site back at N between groups
  std::vector<size_t> Touched;  // places in Haplotype the group set
};

// True when one record drops its whole group: unmapped (CIGAR "*"), a FLAG
// above 256, another chromosome, too low a MAPQ, or (unless indels are kept)
// an I, D or P in its CIGAR.
[[nodiscard]] bool VetoesGroup(const GroupRead& read, const Settings& settings);
[[nodiscard]] inline bool VetoesGroup(const common::SAMRead_t& read, const Settings& settings) {
  return VetoesGroup(ViewOf(read), settings);
}
// The same test on the fields of one record: `mapQ` is MAPQ minus one.
[[nodiscard]] bool VetoesRecord(std::string_view cigar, int32_t flag, std::string_view chr,
                                int64_t mapQ, const Settings& settings);

// Judges one read group (records [0, count) of `readPair`). When the group
// passes and some site took a base, `line` is its haplotype line (valid until
// the next call), else empty. Returns 1 for a record whose CIGAR does not
// fit its sequence (the caller prints "CIGAR parsing error." and stops),
// else 0.
[[nodiscard]] int EvaluateReadPair(const GroupRead* readPair, size_t count,
                                   const Settings& settings, const QuerySites& sites,
                                   PairScratch& scratch, std::string_view& line);
[[nodiscard]] int EvaluateReadPair(const common::SAMRead_t* readPair, size_t count,
                                   const Settings& settings, const QuerySites& sites,
                                   PairScratch& scratch, std::string_view& line);
inline int EvaluateReadPair(const std::vector<common::SAMRead_t>& readPair, size_t count,
                            const Settings& settings, const QuerySites& sites, PairScratch& scratch,
                            std::string_view& line) {
  return EvaluateReadPair(readPair.data(), count, settings, sites, scratch, line);
}

// The two halves of EvaluateReadPair for a group that no record vetoes:
// what each record shows, then the group's line from its records' sites in
// record order (1 for a record whose CIGAR does not fit, as above).
void WalkRecord(const GroupRead& read, const Settings& settings, const QuerySites& sites,
                std::vector<common::CigarOp>& ops, RecordSites& out);
inline void WalkRecord(const common::SAMRead_t& read, const Settings& settings,
                       const QuerySites& sites, std::vector<common::CigarOp>& ops,
                       RecordSites& out) {
  WalkRecord(ViewOf(read), settings, sites, ops, out);
}
[[nodiscard]] int JudgeGroup(const RecordSites* records, size_t count, const QuerySites& sites,
                             PairScratch& scratch, std::string_view& line);

}  // namespace quellin
