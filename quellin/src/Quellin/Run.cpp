// Quellin's run: sites, then the read groups of the alignments.
#include "Run.h"

#include <string>
#include <utility>
#include <vector>

#include "CoordinateGroups.h"
#include "HaplotypeCounts.h"
#include "NameGroups.h"
#include "Options.h"
#include "QuerySites.h"
#include "ReadGroup.h"
#include "common/AlignmentInput.h"
#include "common/CommandLine.h"
#include "common/Console.h"
#include "common/Cores.h"
#include "common/LineReader.h"
#include "common/OutputFile.h"
#include "common/OutputPaths.h"
#include "common/Sam.h"
#include "common/VariantFormat.h"

namespace quellin {

namespace {
// Closes the input and writes out what the groups gave.
int FinishOutputs(common::AlignmentInput& fin, common::OutputFile& fout,
                  const HaplotypeCounts& counts, const QuerySites& sites,
                  const Settings& settings) {
  fin.Close();
  if (!fout.Close()) {
    common::PrintCannotWrite(settings.OUTFILE);
    return 1;
  }
  if (!settings.COUNTSFILE.empty() &&
      common::WriteOutputFile(settings.COUNTSFILE, 1, [&](common::OutputFile& out) {
        WriteHaplotypeCounts(counts, sites, out);
      }) != 0)
    return 1;
  common::Print("!!!Hello World!!!\n");
  return 0;
}
}  // namespace

int RunQuellin(int argc, const char* const* argv) {
  Settings settings;
  const int parsed = ArgsParse(argc, argv, settings);
  if (parsed == common::kInformationPrinted) return 0;  // --help or --version
  if (parsed != 0) {
    PrintUsage();
    return 1;
  }
  PrintParameters(settings);
  std::vector<std::string> outputs{settings.OUTFILE};
  if (!settings.COUNTSFILE.empty()) outputs.push_back(settings.COUNTSFILE);
  std::vector<std::string> inputs{settings.SAM, settings.QUERY};
  if (!settings.REFFASTA.empty()) inputs.push_back(settings.REFFASTA);
  if (common::CheckOutputPaths(inputs, outputs) != 0) return 1;

  common::Print("Reading queries.\n");
  QuerySites sites;
  {
    common::LineReader fq;
    if (!fq.Open(settings.QUERY)) {
      common::Print("Error: query file does not exist.\n");
      return 1;
    }
    // Variant calls (VCF or BCF) give the positions of their records on the
    // chromosome; anything else is a list of sites, one a line.
    const common::VariantFormat format = common::DetectVariantFormat(fq);
    const bool vcfText = format == common::VariantFormat::VcfText;
    if (format != common::VariantFormat::Lines) {
      if (ReadVariantSites(fq, vcfText, settings.QUERY, settings.CHR, sites) != 0) return 1;
    } else {
      ReadQuerySites(fq, sites);
      if (fq.ReadFailed()) {
        common::PrintReadFailure(settings.QUERY, fq.FailureReason());
        return 1;
      }
    }
  }

  common::Print("Reading SAM file.\n");
  // The output is created before the input is tested: a missing input still
  // leaves an empty output, as intended (Quellin(1), MESSAGES).
  common::AlignmentInput fin;
  // Threads decompress the input and judge name-grouped text; the groups
  // keep their order.
  const int threads = common::ResolveThreads(settings.THREADS);
  // A name-grouped BAM's records are decoded and judged on the workers; a
  // coordinate-sorted input's on this thread, which the inflating threads
  // left beside the workers keep fed. Below five threads, the two or fewer
  // inflating threads are what holds the run back (phage 4x BAM at four:
  // 0.285 s, against 0.217 s with all four inflating and this thread judging).
  fin.ShareThreads(threads, threads >= 5 ? common::LineReader::RecordWork::DecodedOnWorkers
                                         : common::LineReader::RecordWork::OnReadingThread);
  // -f decodes a CRAM input; without it, htslib's local look-up.
  (void)fin.Open(settings.SAM, settings.REFFASTA);  // both tested together below
  common::OutputFile fout;
  (void)fout.Open(settings.OUTFILE, threads);
  if (!fin.IsOpen() || !fout.IsOpen()) {
    common::Print("Error: SAM file does not exist.\n");
    return 1;
  }
  // The counts are written at the end: a file that cannot be created is
  // found before the work.
  if (!settings.COUNTSFILE.empty() && common::CheckOutputsCanBeCreated({settings.COUNTSFILE}) != 0)
    return 1;
  if (settings.HEADER) WriteHeaderLine(sites, fout);

  HaplotypeCounts counts;
  HaplotypeSink sink{&fout, settings.COUNTSFILE.empty() ? nullptr : &counts};
  fin.ShowProgress("Quellin");
  // Header lines come first; a coordinate-sorted input is grouped by name
  // wherever its records stand.
  const std::string_view binaryHeader = fin.HeaderText();
  bool coordinateSorted = DeclaresCoordinateOrder(binaryHeader.substr(0, binaryHeader.find('\n')));
  common::AlignmentView view;
  std::string_view line;
  common::AlignmentStep step;
  while ((step = fin.Next(view, line)) == common::AlignmentStep::Skipped)
    if (DeclaresCoordinateOrder(line)) coordinateSorted = true;
  int status = 0;
  if (step != common::AlignmentStep::End) {
    fin.Unread();  // the first record, for the grouping
    if (coordinateSorted) {
      status = GroupCoordinateSorted(fin, settings, sites, sink);
    } else if (!fin.HoldsRecords() || fin.WorkerThreads() > 1) {
      // SAM text in blocks, on one thread too: a block's reads are judged
      // where they lie, without a copy each. Records in blocks when there
      // are workers, which decode a BAM's themselves.
      fin.DecodeRecordsOnWorkers();
      status = GroupOnThreads(fin, fin.WorkerThreads(), settings, sites, sink);
    } else {
      status = GroupAdjacent(fin, settings, sites, sink);
    }
  } else if (fin.ReadFailed()) {
    common::PrintReadFailure(settings.SAM, fin.FailureReason());
    status = 1;
  }
  if (status != 0) return status;
  return FinishOutputs(fin, fout, counts, sites, settings);
}

}  // namespace quellin
