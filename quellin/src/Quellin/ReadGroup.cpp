// Group vetoes and the bases a group shows at the sites.
#include "ReadGroup.h"

#include <algorithm>

#include "common/Console.h"
#include "common/ReadWindow.h"

namespace quellin {

namespace {
// Merges base `b` into one haplotype column: an empty column takes it, a
// different base empties the column again.
void Merge(char& column, char b, bool& nonEmpty) {
  if (column == 'N') {
    column = b;
    nonEmpty = true;
  } else if (column != b) {
    column = 'N';
  }
}
}  // namespace

bool VetoesRecord(std::string_view cigar, int32_t flag, std::string_view chr, int64_t mapQ,
                  const Settings& settings) {
  // FLAG > 256 drops duplicates, QC failures and supplementary records but
  // keeps secondary ones (256 itself); mapQ holds MAPQ minus one, so a group
  // needs MAPQ of at least threshold + 1. Both are intended (Quellin(1),
  // DESCRIPTION and -q).
  return cigar == "*" || flag > 256 || chr != settings.CHR || mapQ < settings.MAPQTHRESHOLD ||
         (!settings.CountIndels() && common::HasIndelOperation(cigar));
}

GroupRead ViewOf(const common::SAMRead_t& read) {
  return {read.QName, read.Chr, read.Cigar, read.Seq, read.Quality, read.Flag, read.Pos, read.MapQ};
}

GroupRead ViewOf(const common::AlignmentView& line) {
  return {line.QName,   line.Chr,  line.Cigar,   line.Seq,
          line.Quality, line.Flag, line.Pos - 1, line.MapQ - 1};
}

void CopyInto(const GroupRead& view, common::SAMRead_t& read) {
  read.QName.assign(view.QName);
  read.Chr.assign(view.Chr);
  read.Cigar.assign(view.Cigar);
  read.Seq.assign(view.Seq);
  read.Quality.assign(view.Quality);
  read.Flag = view.Flag;
  read.Pos = view.Pos;
  read.MapQ = view.MapQ;
}

bool VetoesGroup(const GroupRead& read, const Settings& settings) {
  return VetoesRecord(read.Cigar, read.Flag, read.Chr, read.MapQ, settings);
}

void WalkRecord(const GroupRead& read, const Settings& settings, const QuerySites& sites,
                std::vector<common::CigarOp>& ops, RecordSites& out) {
  out.Bases.clear();
  common::ParseCigar(read.Cigar, ops);
  // SEQ "*" was not stored: the record has no bases for its CIGAR to fit.
  out.CigarError = false;
  if (common::IsNotStored(read.Seq)) return;
  if (common::ExpandedLength(ops) != static_cast<int64_t>(read.Seq.size())) {
    out.CigarError = true;
    return;
  }
  const auto& columns = sites.ByPosition;
  // Quellin takes Phred at or above the threshold (Tolvane strictly above):
  // both are intended (Tolvane(1) and Quellin(1), -Q).
  const int threshold = settings.BASEQTHRESHOLD;
  const int64_t readLength = static_cast<int64_t>(read.Seq.size());
  const common::SoftClips clips = common::CountSoftClips(ops);
  const common::ReadWindow window = common::TrimWindow(readLength, clips.Left, clips.Right,
                                                       settings.LEFTTRIM, settings.RIGHTTRIM);
  // QUAL "*" (qualities not stored) gives no base a quality.
  const int64_t qualities =
      common::IsNotStored(read.Quality) ? 0 : static_cast<int64_t>(read.Quality.size());
  common::ForEachAlignedRun(
      ops, readLength, read.Pos, [&](int64_t readIndex, int64_t refPos, int64_t run) {
        auto column =
            std::lower_bound(columns.begin(), columns.end(), refPos,
                             [](const QuerySites::Column& c, int64_t p) { return c.Site < p; });
        for (; column != columns.end() && column->Site < refPos + run; ++column) {
          const int64_t k = readIndex + (column->Site - refPos);
          // A base without a quality character fails the quality test.
          if (!window.Contains(k) || k >= qualities) continue;
          if (static_cast<signed char>(read.Quality[static_cast<size_t>(k)]) - 33 < threshold)
            continue;
          out.Bases.push_back(
              {static_cast<uint32_t>(column->Index), read.Seq[static_cast<size_t>(k)]});
        }
      });
}

int JudgeGroup(const RecordSites* records, size_t count, const QuerySites& sites,
               PairScratch& scratch, std::string_view& line) {
  line = {};
  for (size_t r = 0; r < count; ++r)
    if (records[r].CigarError) return 1;
  // The haplotype is kept as its output line: site i is character 2i, each
  // followed by a tab, and the line end last. Between groups every site is
  // back at N; only the sites a group touched are reset after it.
  std::string& haplotype = scratch.Haplotype;
  const size_t numSites = sites.Sites.size();
  if (haplotype.size() != 2 * numSites + 1) {
    haplotype.clear();
    scratch.Touched.clear();
    for (size_t i = 0; i < numSites; ++i) haplotype += "N\t";
    haplotype += '\n';
  }
  std::vector<size_t>& touched = scratch.Touched;
  for (size_t at : touched) haplotype[at] = 'N';
  touched.clear();
  bool nonEmpty = false;
  for (size_t r = 0; r < count; ++r) {
    for (const RecordSites::Base& base : records[r].Bases) {
      Merge(haplotype[2 * size_t{base.Column}], base.Letter, nonEmpty);
      touched.push_back(2 * size_t{base.Column});
    }
  }
  if (nonEmpty) line = haplotype;
  return 0;
}

int EvaluateReadPair(const common::SAMRead_t* readPair, size_t count, const Settings& settings,
                     const QuerySites& sites, PairScratch& scratch, std::string_view& line) {
  scratch.Views.clear();
  for (size_t r = 0; r < count; ++r) scratch.Views.push_back(ViewOf(readPair[r]));
  return EvaluateReadPair(scratch.Views.data(), count, settings, sites, scratch, line);
}

int EvaluateReadPair(const GroupRead* readPair, size_t count, const Settings& settings,
                     const QuerySites& sites, PairScratch& scratch, std::string_view& line) {
  line = {};
  for (size_t r = 0; r < count; ++r)
    if (VetoesGroup(readPair[r], settings)) return 0;
  if (scratch.Records.size() < count) scratch.Records.resize(count);
  for (size_t r = 0; r < count; ++r)
    WalkRecord(readPair[r], settings, sites, scratch.Ops, scratch.Records[r]);
  return JudgeGroup(scratch.Records.data(), count, sites, scratch, line);
}

}  // namespace quellin
