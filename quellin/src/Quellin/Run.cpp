#include "Run.h"

#include <string>
#include <utility>
#include <vector>

#include "Console.h"
#include "LineReader.h"
#include "Options.h"
#include "OutputFile.h"
#include "OutputPaths.h"
#include "QuerySites.h"
#include "ReadPair.h"
#include "Sam.h"

namespace quellin {

int RunQuellin(int argc, const char* const* argv) {
  if (ArgsParse(argc, argv) != 0) {
    PrintUsage();
    return 1;
  }
  PrintParameters();
  if (CheckOutputPaths({SAM, QUERY}, {OUTFILE}) != 0) return 1;

  Print("Reading queries.\n");
  QuerySites sites;
  {
    LineReader fq;
    if (!fq.Open(QUERY)) {
      Print("Error: query file does not exist.\n");
      return 1;
    }
    ReadQuerySites(fq, sites);
    if (fq.ReadFailed()) {
      PrintReadFailure(QUERY, fq.FailureReason());
      return 1;
    }
  }

  Print("Reading SAM file.\n");
  LineReader fin;
  fin.Open(SAM);
  OutputFile fout;
  fout.Open(OUTFILE);
  if (!fin.IsOpen() || !fout.IsOpen()) {
    Print("Error: SAM file does not exist.\n");
    return 1;
  }
  if (HEADER) WriteHeaderLine(sites, fout);

  // Records [0, groupSize) form the open group; the slot after them takes the
  // next line, so record storage is reused from group to group.
  std::vector<SAMRead_t> readPair(2);
  size_t groupSize = 0;
  PairScratch scratch;
  fin.ShowProgress("Quellin");
  std::string_view line;
  while (fin.NextLine(line)) {
    if (IsSkippedSamLine(line)) continue;
    if (readPair.size() <= groupSize) readPair.resize(groupSize + 1);
    SAMRead_t& newRead = readPair[groupSize];
    if (!ReadSAMInto(line, newRead)) {
      PrintNumber("Error: SAM line ", static_cast<int64_t>(fin.LineNumber()),
                  " has fewer than 11 fields.\n");
      return 1;
    }
    if (groupSize > 0 && newRead.QName == readPair[0].QName) {
      ++groupSize;
      continue;
    }
    if (EvaluateReadPair(readPair, groupSize, sites, fout, scratch) != 0) return 1;
    std::swap(readPair[0], readPair[groupSize]);
    groupSize = 1;
  }
  if (fin.ReadFailed()) {
    // The group still open may be cut short: it is not evaluated.
    PrintReadFailure(SAM, fin.FailureReason());
    return 1;
  }
  if (EvaluateReadPair(readPair, groupSize, sites, fout, scratch) != 0) return 1;
  fin.Close();
  if (!fout.Close()) {
    PrintCannotWrite(OUTFILE);
    return 1;
  }
  Print("!!!Hello World!!!\n");
  return 0;
}

}  // namespace quellin
