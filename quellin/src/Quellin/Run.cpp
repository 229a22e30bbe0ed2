// Quellin's run: sites, then the read groups of the alignments.
#include "Run.h"

#include <string>
#include <utility>
#include <vector>

#include "CommandLine.h"
#include "Console.h"
#include "CoordinateGroups.h"
#include "Cores.h"
#include "HaplotypeCounts.h"
#include "LineReader.h"
#include "Options.h"
#include "OutputFile.h"
#include "OutputPaths.h"
#include "QuerySites.h"
#include "ReadPair.h"
#include "Sam.h"
#include "SamText.h"

namespace quellin {

namespace {
// The reads of SAM text, one per line that is not a header or empty line.
struct LineReads {
  LineReader& Input;
  std::string_view Line;  // the first line, then each next one
  bool HaveLine = true;
  bool Taken = false;  // Line was read into a record

  // 1 with `read` filled, 0 at the end, -1 for a line with fewer than 11
  // fields (its number is LineNumber()). The next line is only read when the
  // next record is asked for.
  int Next(SAMRead_t& read) {
    if (Taken && HaveLine) HaveLine = Input.NextLine(Line);
    Taken = true;
    for (; HaveLine; HaveLine = Input.NextLine(Line)) {
      if (IsSkippedSamLine(Line)) continue;
      return ReadSAMInto(Line, read) ? 1 : -1;
    }
    return 0;
  }
  uint64_t LineNumber() const { return Input.LineNumber(); }
};

// The reads of BAM or CRAM records, each as decoded; a record whose SAM line
// would not read back as the record is read through its lines.
struct RecordReads {
  LineReader& Input;
  bam1_t* Record = bam_init1();
  std::string Text;    // the SAM line(s) of such a record
  size_t TextAt = 0;   // the next of those lines
  uint64_t Lines = 0;  // lines of the records' text so far

  explicit RecordReads(LineReader& input) : Input(input) {}
  RecordReads(const RecordReads&) = delete;
  RecordReads& operator=(const RecordReads&) = delete;
  ~RecordReads() { bam_destroy1(Record); }

  int Next(SAMRead_t& read) {
    const sam_hdr_t* header = Input.RecordHeader();
    for (;;) {
      std::string_view line;
      while (NextTextLine(Text, TextAt, line)) {
        ++Lines;
        if (IsSkippedSamLine(line)) continue;
        if (!ReadSAMInto(line, read)) return -1;
        return 1;
      }
      if (!Input.NextRecord(Record)) return 0;
      if (HasPlainSamLine(header, Record)) {
        ++Lines;
        ReadSAMFromRecord(header, Record, read);
        return 1;
      }
      FormatSamText(header, Record, Text);
      TextAt = 0;
    }
  }
  uint64_t LineNumber() const { return Lines; }
};

// Name-grouped input: the adjacent records of one read name form a group.
template <typename Reads>
int GroupAdjacentRecords(LineReader& fin, Reads& reads, const Settings& settings,
                         const QuerySites& sites, HaplotypeSink& sink) {
  // Records [0, groupSize) form the open group; the slot after them takes the
  // next record, so record storage is reused from group to group.
  std::vector<SAMRead_t> readPair(2);
  size_t groupSize = 0;
  PairScratch scratch;
  std::string_view haplotype;
  for (;;) {
    if (readPair.size() <= groupSize) readPair.resize(groupSize + 1);
    SAMRead_t& newRead = readPair[groupSize];
    const int got = reads.Next(newRead);
    if (got == 0) break;
    if (got < 0) {
      PrintShortSamLine(reads.LineNumber());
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
// Closes the input and writes out what the groups gave.
int FinishOutputs(LineReader& fin, OutputFile& fout, const HaplotypeCounts& counts,
                  const QuerySites& sites, const Settings& settings) {
  fin.Close();
  if (!fout.Close()) {
    PrintCannotWrite(settings.OUTFILE);
    return 1;
  }
  if (!settings.COUNTSFILE.empty() && WriteOutputFile(settings.COUNTSFILE, 1, [&](OutputFile& out) {
                                        WriteHaplotypeCounts(counts, sites, out);
                                      }) != 0)
    return 1;
  Print("!!!Hello World!!!\n");
  return 0;
}
}  // namespace

int RunQuellin(int argc, const char* const* argv) {
  Settings settings;
  const int parsed = ArgsParse(argc, argv, settings);
  if (parsed == kInformationPrinted) return 0;  // --help or --version
  if (parsed != 0) {
    PrintUsage();
    return 1;
  }
  PrintParameters(settings);
  std::vector<std::string> outputs{settings.OUTFILE};
  if (!settings.COUNTSFILE.empty()) outputs.push_back(settings.COUNTSFILE);
  std::vector<std::string> inputs{settings.SAM, settings.QUERY};
  if (!settings.REFFASTA.empty()) inputs.push_back(settings.REFFASTA);
  if (CheckOutputPaths(inputs, outputs) != 0) return 1;

  Print("Reading queries.\n");
  QuerySites sites;
  {
    LineReader fq;
    if (!fq.OpenVariants(settings.QUERY)) {
      Print("Error: query file does not exist.\n");
      return 1;
    }
    // Variant calls (VCF or BCF) give the positions of their records on the
    // chromosome; anything else is a list of sites, one a line.
    const bool vcfText =
        fq.IsVariantCallText() || (!fq.HoldsVariantCalls() && fq.StartsWithVcfColumns());
    if (vcfText || fq.HoldsVariantCalls()) {
      if (ReadVariantSites(fq, vcfText, settings.QUERY, settings.CHR, sites) != 0) return 1;
    } else {
      ReadQuerySites(fq, sites);
      if (fq.ReadFailed()) {
        PrintReadFailure(settings.QUERY, fq.FailureReason());
        return 1;
      }
    }
  }

  Print("Reading SAM file.\n");
  // The output is created before the input is tested: a missing input still
  // leaves an empty output, as intended (Quellin(1), MESSAGES).
  LineReader fin;
  // Threads decompress the input; the groups keep their order.
  fin.UseThreads(ResolveThreads(settings.THREADS));
  // -f decodes a CRAM input; without it, htslib's local look-up.
  fin.Open(settings.SAM, settings.REFFASTA);
  OutputFile fout;
  fout.Open(settings.OUTFILE, ResolveThreads(settings.THREADS));
  if (!fin.IsOpen() || !fout.IsOpen()) {
    Print("Error: SAM file does not exist.\n");
    return 1;
  }
  // The counts are written at the end: a file that cannot be created is
  // found before the work.
  if (!settings.COUNTSFILE.empty() && CheckOutputsCanBeCreated({settings.COUNTSFILE}) != 0)
    return 1;
  if (settings.HEADER) WriteHeaderLine(sites, fout);

  HaplotypeCounts counts;
  HaplotypeSink sink{&fout, settings.COUNTSFILE.empty() ? nullptr : &counts};
  fin.ShowProgress("Quellin");
  // Header lines come first; a coordinate-sorted input is grouped by name
  // wherever its records stand.
  const std::string_view binaryHeader = fin.HeaderText();
  bool coordinateSorted = DeclaresCoordinateOrder(binaryHeader.substr(0, binaryHeader.find('\n')));
  // Name-grouped BAM or CRAM records are read as decoded, without SAM text,
  // when the first one reads back as itself (it is then no header line).
  if (fin.HoldsRecords() && !coordinateSorted) {
    const bam1_t* first = fin.PeekRecord();
    if (first && HasPlainSamLine(fin.RecordHeader(), first)) {
      RecordReads reads(fin);
      if (GroupAdjacentRecords(fin, reads, settings, sites, sink) != 0) return 1;
      return FinishOutputs(fin, fout, counts, sites, settings);
    }
  }
  std::string_view line;
  bool haveLine;
  while ((haveLine = fin.NextLine(line)) && IsSkippedSamLine(line))
    if (DeclaresCoordinateOrder(line)) coordinateSorted = true;
  int status = 0;
  if (haveLine && coordinateSorted) {
    status = GroupCoordinateSorted(fin, line, settings, sites, sink);
  } else if (haveLine) {
    LineReads reads{fin, line};
    status = GroupAdjacentRecords(fin, reads, settings, sites, sink);
  } else if (fin.ReadFailed()) {
    PrintReadFailure(settings.SAM, fin.FailureReason());
    status = 1;
  }
  if (status != 0) return status;
  return FinishOutputs(fin, fout, counts, sites, settings);
}

}  // namespace quellin
