// Fuzz target: an input file of any content, told apart and decoded as the
// programs open it (plain, gzip and BGZF text, BAM, CRAM, VCF, BCF), with
// BAM and CRAM records walked as Quellin and Tolvane walk them. CRAM is
// decoded by a child process, whose faults end only the child.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "Mervick/Bed.h"
#include "Mervick/Codon.h"
#include "Mervick/VariantCalls.h"
#include "Tolvane/AlignmentTally.h"
#include "common/AlignmentInput.h"
#include "common/Fasta.h"
#include "common/LineReader.h"
#include "common/Sam.h"
#include "common/VariantFormat.h"
#include "htslib/hts.h"
#include "htslib/sam.h"

namespace {
// The example data's reference and genes, read once.
struct ExampleAnnotation {
  std::vector<std::string> Names, Sequences;
  std::vector<mervick::Annotation_t> Genes;
  mervick::CodonTable Codons;
};

ExampleAnnotation LoadExampleAnnotation() {
  ExampleAnnotation example;
  common::LineReader reader;
  if (!reader.Open(EXAMPLES_DIR "/reference.fa")) __builtin_trap();
  common::ParseMultiFasta(reader, &example.Names, &example.Sequences);
  if (!reader.Open(EXAMPLES_DIR "/genes.bed")) __builtin_trap();
  if (mervick::ParseBED(reader, &example.Genes, true) != mervick::BedProblem::None)
    __builtin_trap();
  mervick::InitializeCodonTable(&example.Codons);
  return example;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WriteScratchFile("input", AsText(data, size));

  // Read as text: every line, a BAM or CRAM record as its SAM line.
  common::LineReader reader;
  if (!reader.Open(path)) return 0;
  uint64_t lines = 0;
  std::string_view line;
  while (reader.NextLine(line)) ++lines;
  if (lines != reader.LineNumber()) __builtin_trap();

  // Read as an alignment input, one step at a time: a step for each line.
  common::AlignmentInput alignments;
  if (!alignments.Open(path)) __builtin_trap();
  uint64_t steps = 0;
  common::AlignmentView view;
  for (common::AlignmentStep step;
       (step = alignments.Next(view, line)) != common::AlignmentStep::End; ++steps) {
    if (step == common::AlignmentStep::Alignment && steps % 7 == 0) {
      alignments.Unread();
      if (alignments.Next(view, line) != common::AlignmentStep::Alignment) __builtin_trap();
    }
  }
  if (steps != alignments.LineNumber()) __builtin_trap();
  if (alignments.HoldsRecords() && !alignments.Open(path)) __builtin_trap();
  if (alignments.HoldsRecords()) {
    // In blocks, each record as Quellin reads it and as Tolvane counts it,
    // against a reference of the header's sequences (at most 4096 bases
    // each).
    const sam_hdr_t* header = alignments.Header();
    std::vector<std::string> names, sequences;
    for (int tid = 0; tid < sam_hdr_nref(header); ++tid) {
      names.emplace_back(sam_hdr_tid2name(header, tid));
      sequences.emplace_back(std::min<hts_pos_t>(sam_hdr_tid2len(header, tid), 4096), 'A');
    }
    tolvane::PositionTally tally;
    tolvane::InitializePositionTally(names, sequences, tally);
    tolvane::Settings settings;
    settings.INDELS = size % 2 ? "1" : "0";
    tolvane::TallyScratch scratch;
    int64_t indels = 0;
    uint64_t tallyLines = 0;
    common::AlignmentBlock block;
    common::SAMRead_t read;
    while (alignments.NextBlock(block, 1 << 20, 64)) {
      (void)common::ForEachAlignment(block, header, scratch.Text, tallyLines,
                                     [&](const common::AlignmentView& v) {
                                       common::FillSAMRead(v, read);
                                       tolvane::TallyAlignment(v, settings, tally, indels, scratch);
                                     });
    }
  }
  // A BAM's records decoded from their bytes, as the workers decode them,
  // are the records read one by one, and end where those end.
  auto readBlocks = [&](bool recordBytes) {
    std::string seen;
    common::AlignmentInput input;
    if (recordBytes) input.ShareThreads(1, common::LineReader::RecordWork::DecodedOnWorkers);
    if (!input.Open(path)) __builtin_trap();
    input.DecodeRecordsOnWorkers();  // only where the threads were shared for it
    common::AlignmentBlock block;
    std::string text;
    uint64_t blockLines = 0;
    while (input.NextBlock(block, 1 << 16, 1 + size % 5)) {
      if (!common::ForEachAlignment(block, input.Header(), text, blockLines,
                                    [&](const common::AlignmentView& v) {
                                      seen.append(v.QName).append(std::to_string(v.Pos));
                                      seen.append(std::to_string(v.Flag)).push_back('\n');
                                    }))
        return seen + "short line";
      if (!input.BlockRead(block)) break;
    }
    return seen + (input.ReadFailed() ? "failed" : "end");
  };
  if (alignments.HoldsRecords() && readBlocks(false) != readBlocks(true)) __builtin_trap();
  alignments.Close();
  // A BGZF file that does not end with the end-of-file block is never read
  // as complete. A BGZF header is gzip's with one extra field (XLEN 6), "BC"
  // of length 2; the other header bytes may be anything.
  const std::string_view bytes = AsText(data, size);
  const std::string_view bgzfEnd(
      "\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0\x1b\0\x03\0\0\0\0\0\0\0\0\0", 28);
  const bool bgzf = size >= 16 && bytes.substr(0, 3) == "\x1f\x8b\x08" && (bytes[3] & 4) &&
                    bytes.substr(10, 6) == std::string_view("\x06\0BC\x02\0", 6);
  if (bgzf && (size < bgzfEnd.size() || bytes.substr(size - bgzfEnd.size()) != bgzfEnd) &&
      !reader.ReadFailed())
    __builtin_trap();
  reader.Close();

  // Read as a variant file: VCF lines, or BCF through htslib's reader.
  // As Mervick reads a variant file: VCF or BCF calls annotated against the
  // example reference and genes (minus-strand and every overlapping gene on
  // half of the inputs); tab lines are the variant-line target's.
  static const ExampleAnnotation example = LoadExampleAnnotation();
  mervick::Settings settings;
  settings.VARFILE = path;
  // The output's name chooses VCF, BCF or BGZF-compressed VCF.
  const char* outputs[] = {"/out.vcf", "/out.bcf", "/out.vcf.gz"};
  settings.OUTFILE = ScratchDirectory() + outputs[size % 3];
  settings.MINUSSTRAND = settings.ALLGENES = size % 2 ? "1" : "0";
  common::LineReader variants;
  if (!variants.Open(path)) return 0;
  const common::VariantFormat format = common::DetectVariantFormat(variants);
  if (format != common::VariantFormat::Lines) {
    mervick::Annotator annotator;
    mervick::BuildAnnotator(example.Names, example.Sequences, example.Genes, example.Codons,
                            annotator);
    annotator.IgnoreCase = true;
    (void)mervick::AnnotateVariantCalls(variants, format == common::VariantFormat::VcfText,
                                        settings, annotator);
  }
  return 0;
}
