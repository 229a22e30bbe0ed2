// Quellin's run: sites, then the read groups of the alignments.
#include "Run.h"

#include <string>
#include <utility>
#include <vector>

#include "Console.h"
#include "CoordinateGroups.h"
#include "HaplotypeCounts.h"
#include "LineReader.h"
#include "Options.h"
#include "OutputFile.h"
#include "OrderedWork.h"
#include "OutputPaths.h"
#include "QuerySites.h"
#include "ReadPair.h"
#include "Sam.h"

namespace quellin {

namespace {
// Name-grouped input: the adjacent records of one read name form a group.
int GroupAdjacentRecords(LineReader& fin, std::string_view firstLine, const Settings& settings,
                         const QuerySites& sites, HaplotypeSink& sink) {
  // Records [0, groupSize) form the open group; the slot after them takes the
  // next line, so record storage is reused from group to group.
  std::vector<SAMRead_t> readPair(2);
  size_t groupSize = 0;
  PairScratch scratch;
  std::string_view haplotype;
  std::string_view line = firstLine;
  for (bool haveLine = true; haveLine; haveLine = fin.NextLine(line)) {
    if (IsSkippedSamLine(line)) continue;
    if (readPair.size() <= groupSize) readPair.resize(groupSize + 1);
    SAMRead_t& newRead = readPair[groupSize];
    if (!ReadSAMInto(line, newRead)) {
      PrintShortSamLine(fin.LineNumber());
      return 1;
    }
    if (groupSize > 0 && newRead.QName == readPair[0].QName) {
      ++groupSize;
      continue;
    }
    if (EvaluateReadPair(readPair, groupSize, settings, sites, scratch, haplotype) != 0) return 1;
    if (!haplotype.empty()) sink.Write(haplotype);
    std::swap(readPair[0], readPair[groupSize]);
    groupSize = 1;
  }
  if (fin.ReadFailed()) {
    // The group still open may be cut short: it is not evaluated.
    PrintReadFailure(settings.SAM, fin.FailureReason());
    return 1;
  }
  if (EvaluateReadPair(readPair, groupSize, settings, sites, scratch, haplotype) != 0) return 1;
  if (!haplotype.empty()) sink.Write(haplotype);
  return 0;
}
}  // namespace

int RunQuellin(int argc, const char* const* argv) {
  Settings settings;
  if (ArgsParse(argc, argv, settings) != 0) {
    PrintUsage();
    return 1;
  }
  PrintParameters(settings);
  std::vector<std::string> outputs{settings.OUTFILE};
  if (!settings.COUNTSFILE.empty()) outputs.push_back(settings.COUNTSFILE);
  if (CheckOutputPaths({settings.SAM, settings.QUERY}, outputs) != 0) return 1;

  Print("Reading queries.\n");
  QuerySites sites;
  {
    LineReader fq;
    if (!fq.Open(settings.QUERY)) {
      Print("Error: query file does not exist.\n");
      return 1;
    }
    ReadQuerySites(fq, sites);
    if (fq.ReadFailed()) {
      PrintReadFailure(settings.QUERY, fq.FailureReason());
      return 1;
    }
  }

  Print("Reading SAM file.\n");
  // The output is created before the input is tested: a missing input still
  // leaves an empty output, which is the defined behaviour.
  LineReader fin;
  fin.Open(settings.SAM);
  OutputFile fout;
  fout.Open(settings.OUTFILE, ResolveThreads(settings.THREADS));
  if (!fin.IsOpen() || !fout.IsOpen()) {
    Print("Error: SAM file does not exist.\n");
    return 1;
  }
  if (settings.HEADER) WriteHeaderLine(sites, fout);

  HaplotypeCounts counts;
  HaplotypeSink sink{&fout, settings.COUNTSFILE.empty() ? nullptr : &counts};
  // Threads decompress the input; the groups keep their order.
  fin.UseThreads(ResolveThreads(settings.THREADS));
  fin.ShowProgress("Quellin");
  // Header lines come first; a coordinate-sorted input is grouped by name
  // wherever its records stand.
  const std::string_view binaryHeader = fin.HeaderText();
  bool coordinateSorted = DeclaresCoordinateOrder(binaryHeader.substr(0, binaryHeader.find('\n')));
  std::string_view line;
  bool haveLine;
  while ((haveLine = fin.NextLine(line)) && IsSkippedSamLine(line))
    if (DeclaresCoordinateOrder(line)) coordinateSorted = true;
  int status = 0;
  if (haveLine) {
    status = coordinateSorted ? GroupCoordinateSorted(fin, line, settings, sites, sink)
                              : GroupAdjacentRecords(fin, line, settings, sites, sink);
  } else if (fin.ReadFailed()) {
    PrintReadFailure(settings.SAM, fin.FailureReason());
    status = 1;
  }
  if (status != 0) return status;
  fin.Close();
  if (!fout.Close()) {
    PrintCannotWrite(settings.OUTFILE);
    return 1;
  }
  if (!settings.COUNTSFILE.empty()) {
    OutputFile countsOut;
    bool written = countsOut.Open(settings.COUNTSFILE);
    if (written) {
      WriteHaplotypeCounts(counts, sites, countsOut);
      written = countsOut.Close();
    }
    if (!written) {
      PrintCannotWrite(settings.COUNTSFILE);
      return 1;
    }
  }
  Print("!!!Hello World!!!\n");
  return 0;
}

}  // namespace quellin
