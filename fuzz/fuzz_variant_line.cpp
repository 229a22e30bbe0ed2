// Fuzz target: Mervick's variant annotation.
#include "FuzzInput.h"
#include "Mervick/VariantLine.h"
#include "common/Fasta.h"

// The input is a reference, a BED file, then variant lines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = AsText(data, size);
  std::string_view fasta = NextPart(rest);
  std::string_view bed = NextPart(rest);
  common::LineReader reader;
  reader.OpenBuffer(fasta);
  std::vector<std::string> names, sequences;
  common::ParseMultiFasta(reader, &names, &sequences);
  reader.OpenBuffer(bed);
  // Minus-strand genes and every overlapping gene on half of the inputs.
  mervick::Settings settings;
  settings.MINUSSTRAND = settings.ALLGENES = size % 2 ? "1" : "0";
  std::vector<mervick::Annotation_t> genes;
  if (mervick::ParseBED(reader, &genes, settings.AcceptMinusStrand()) != mervick::BedProblem::None)
    return 0;
  mervick::CodonTable codons;
  mervick::InitializeCodonTable(&codons);
  mervick::Annotator annotator;
  mervick::BuildAnnotator(names, sequences, genes, codons, annotator);
  common::OutputFile out;
  if (!out.Open("/dev/null")) return 0;
  reader.OpenBuffer(rest);
  std::string_view line;
  while (reader.NextLine(line))
    if (mervick::ProcessVariantLine(line, settings, annotator, out) != 0) break;
  return 0;
}
