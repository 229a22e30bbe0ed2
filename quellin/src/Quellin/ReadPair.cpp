#include "ReadPair.h"

#include <algorithm>

#include "Console.h"
#include "Options.h"
#include "ReadWindow.h"

namespace quellin {

namespace {
bool Vetoes(const SAMRead_t& read) {
  return read.Cigar == "*" || read.Flag > 256 || read.Chr != CHR || read.MapQ < MAPQTHRESHOLD ||
         HasIndelOperation(read.Cigar);
}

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

int EvaluateReadPair(const std::vector<SAMRead_t>& readPair, size_t count,
                     const QuerySites& sites, OutputFile& fout, PairScratch& scratch) {
  for (size_t r = 0; r < count; ++r)
    if (Vetoes(readPair[r])) return 0;

  if (scratch.Ops.size() < count) scratch.Ops.resize(count);
  for (size_t r = 0; r < count; ++r) {
    ParseCigar(readPair[r].Cigar, scratch.Ops[r]);
    if (ExpandedLength(scratch.Ops[r]) != static_cast<int64_t>(readPair[r].Seq.size())) {
      Print("CIGAR parsing error.\n");
      return 1;
    }
  }

  // The haplotype is kept as its output line: site i is character 2i, each
  // followed by a tab, and the line end last. Between groups every site is
  // back at N; only the sites a group touched are reset after it.
  std::string& haplotype = scratch.Haplotype;
  const size_t numSites = sites.Sites.size();
  if (haplotype.size() != 2 * numSites + 1) {
    haplotype.clear();
    for (size_t i = 0; i < numSites; ++i) haplotype += "N\t";
    haplotype += '\n';
  }
  std::vector<size_t>& touched = scratch.Touched;
  touched.clear();
  bool nonEmpty = false;
  const auto& columns = sites.ByPosition;
  const int threshold = BASEQTHRESHOLD;
  for (size_t r = 0; r < count; ++r) {
    const SAMRead_t& read = readPair[r];
    const std::vector<CigarOp>& ops = scratch.Ops[r];
    const int64_t readLength = static_cast<int64_t>(read.Seq.size());
    const SoftClips clips = CountSoftClips(ops);
    const ReadWindow window = TrimWindow(readLength, clips.Left, clips.Right, LEFTTRIM, RIGHTTRIM);
    const int64_t qualities = static_cast<int64_t>(read.Quality.size());
    ForEachAlignedRun(ops, readLength, read.Pos, [&](int64_t readIndex, int64_t refPos, int64_t run) {
      auto column = std::lower_bound(
          columns.begin(), columns.end(), refPos,
          [](const QuerySites::Column& c, int64_t p) { return c.Site < p; });
      for (; column != columns.end() && column->Site < refPos + run; ++column) {
        const int64_t k = readIndex + (column->Site - refPos);
        // A base without a quality character fails the quality test.
        if (!window.Contains(k) || k >= qualities) continue;
        if (static_cast<signed char>(read.Quality[static_cast<size_t>(k)]) - 33 < threshold) continue;
        Merge(haplotype[2 * column->Index], read.Seq[static_cast<size_t>(k)], nonEmpty);
        touched.push_back(2 * column->Index);
      }
    });
  }
  if (nonEmpty) fout.Write(haplotype);
  for (size_t at : touched) haplotype[at] = 'N';
  return 0;
}

}  // namespace quellin
