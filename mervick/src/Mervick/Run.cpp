// Mervick's run: reference, genes, then the variants.
#include "Run.h"

#include <string>
#include <vector>

#include "Annotations.h"
#include "Bed.h"
#include "Codon.h"
#include "Options.h"
#include "VariantCalls.h"
#include "VariantLine.h"
#include "common/CommandLine.h"
#include "common/Console.h"
#include "common/Fasta.h"
#include "common/LineReader.h"
#include "common/OutputFile.h"
#include "common/OutputPaths.h"
#include "common/VariantFormat.h"

namespace mervick {

int RunMervick(int argc, const char* const* argv) {
  Settings settings;
  const int parsed = ArgsParse(argc, argv, settings);
  if (parsed == common::kInformationPrinted) return 0;  // --help or --version
  if (parsed != 0) {
    PrintUsage();
    return 1;
  }
  PrintParameters(settings);
  if (common::CheckOutputPaths({settings.VARFILE, settings.REFFASTA, settings.REFBED},
                               {settings.OUTFILE}) != 0)
    return 1;

  std::vector<std::string> refNames;
  std::vector<std::string> refSequences;
  // A FASTA file, or the sequences of a GenBank or GFF3 file.
  if (LoadAnyReference(settings.REFFASTA, refNames, refSequences) != 0) return 1;

  std::vector<Annotation_t> annotations;
  // A twelve-column BED file, or the CDS features of a GenBank or GFF3 file.
  switch (ReadAnnotations(settings.REFBED, &annotations, settings.AcceptMinusStrand())) {
    case 0:
      break;
    case 1:
      common::Print("Error: BED annotation does not exist.\n");
      return 1;
    default:
      return 1;
  }
  if (CheckGenesFitReference(settings.REFBED, annotations, refNames, refSequences) != 0) return 1;
  CodonTable codonTable;
  InitializeCodonTable(&codonTable);

  common::Print("Processing variant file.\n");
  common::LineReader fin;
  (void)fin.Open(settings.VARFILE);  // tested below with IsOpen, after the output
  const common::VariantFormat format = common::DetectVariantFormat(fin);
  const bool vcfText = format == common::VariantFormat::VcfText;
  if (format != common::VariantFormat::Lines) {
    Annotator annotator;
    BuildAnnotator(refNames, refSequences, annotations, codonTable, annotator);
    annotator.IgnoreCase = true;
    return AnnotateVariantCalls(fin, vcfText, settings, annotator);
  }
  // The output is created before the input is tested: a missing variant file
  // still leaves an empty output, as intended (Mervick(1), MESSAGES).
  common::OutputFile fout;
  (void)fout.Open(settings.OUTFILE);  // tested with IsOpen after the input
  if (!fin.IsOpen()) {
    common::Print("Error: Variant file does not exist.\n");
    return 1;
  }
  if (!fout.IsOpen()) {
    common::PrintCannotWrite(settings.OUTFILE);
    return 1;
  }

  Annotator annotator;
  BuildAnnotator(refNames, refSequences, annotations, codonTable, annotator);
  std::string_view line;
  while (fin.NextLine(line)) {
    if (ProcessVariantLine(line, settings, annotator, fout) != 0) return 1;
  }
  if (fin.ReadFailed()) {
    common::PrintReadFailure(settings.VARFILE, fin.FailureReason());
    return 1;
  }
  fin.Close();
  if (!fout.Close()) {
    common::PrintCannotWrite(settings.OUTFILE);
    return 1;
  }
  common::Print("!!!Hello World!!!\n");
  return 0;
}

}  // namespace mervick
