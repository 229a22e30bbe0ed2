// Tolvane's run: reference, alignments, then the table and consensus.
#include "Run.h"

#include <string>
#include <vector>

#include "Options.h"
#include "PositionTally.h"
#include "TableIndex.h"
#include "TallyInput.h"
#include "Writers.h"
#include "common/AlignmentInput.h"
#include "common/CommandLine.h"
#include "common/Console.h"
#include "common/Cores.h"
#include "common/Fasta.h"
#include "common/OutputFile.h"
#include "common/OutputPaths.h"

namespace tolvane {

int RunTolvane(int argc, const char* const* argv) {
  Settings settings;
  const int parsed = ArgsParse(argc, argv, settings);
  if (parsed == common::kInformationPrinted) return 0;  // --help or --version
  if (parsed != 0) {
    PrintUsage();
    return 1;
  }
  PrintParameters(settings);

  // Every file the run writes, in the order it writes them: the table, its
  // index, the consensus.
  std::vector<std::string> outputs{settings.OUTFILE};
  const std::string indexPath = TableIndexPath(settings.OUTFILE);
  if (!indexPath.empty()) outputs.push_back(indexPath);
  if (!settings.OUTFASTA.empty()) outputs.push_back(settings.OUTFASTA);
  if (common::CheckOutputPaths({settings.SAM, settings.REFFASTA}, outputs) != 0) return 1;

  std::vector<std::string> refNames;
  std::vector<std::string> refSequences;
  if (common::LoadReference(settings.REFFASTA, refNames, refSequences) != 0) return 1;

  common::Print("Initializing data structure.\n");
  PositionTally tally;
  InitializePositionTally(refNames, refSequences, tally, settings.CountsIndelsAndStrands());

  common::Print("Reading SAM file.\n");
  common::AlignmentInput fin;
  int64_t numIndels = 0;
  const int threads = common::ResolveThreads(settings.THREADS);
  fin.ShareThreads(threads, RecordWorkFor(tally, threads));
  if (!fin.Open(settings.SAM, settings.REFFASTA)) {
    common::Print("Error: SAM file does not exist.\n");
    return 1;
  }
  // What would stop the run once the table is counted is found before.
  if (common::CheckOutputsCanBeCreated(outputs) != 0) return 1;
  if (!indexPath.empty()) {
    const std::string_view twice = NameIndexedTwice(refNames, refSequences);
    if (!twice.empty()) {
      // tabix cannot index it either; a plain table can be written.
      common::Print("Error: cannot index output file ");
      common::Print(settings.OUTFILE);
      common::Print(": the reference names ");
      common::Print(twice);
      common::Print(" twice (write a plain table, or name each record once).\n");
      return 1;
    }
  }
  fin.ShowProgress("Tolvane");
  if (TallyAlignments(fin, settings, fin.WorkerThreads(), tally, numIndels, refNames,
                      refSequences) != 0)
    return 1;
  fin.Close();

  common::Print("Writing base frequencies.\n");
  // A compressed table gets a tabix index beside it (PATH.tbi).
  const bool indexed = !indexPath.empty();
  TableMarks marks;
  if (common::WriteOutputFile(settings.OUTFILE, threads, [&](common::OutputFile& out) {
        // The consensus reads the counts after the table; nothing else does.
        WriteCountTable(out, refNames, refSequences, tally, threads, indexed ? &marks : nullptr,
                        settings.ExtendedTable(), settings.OUTFASTA.empty() ? &tally : nullptr);
      }) != 0)
    return 1;
  if (indexed && WriteTableIndex(settings.OUTFILE, refNames, refSequences, marks) != 0) return 1;
  if (!settings.OUTFASTA.empty()) {
    common::Print("Writing consensus reference.\n");
    const ConsensusRules rules{settings.ConsensusWithIndels(), settings.MINDEPTH,
                               settings.MinFraction};
    if (common::WriteOutputFile(settings.OUTFASTA, threads, [&](common::OutputFile& out) {
          WriteConsensusFasta(out, refNames, refSequences, tally, rules);
        }) != 0)
      return 1;
  }
  common::PrintNumber("Number of reads containing indels: ", numIndels, "\n");
  common::Print("!!!Hello World!!!\n");
  return 0;
}

}  // namespace tolvane
