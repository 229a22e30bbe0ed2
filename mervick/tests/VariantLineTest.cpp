// Tests of variant annotation.
#include <gtest/gtest.h>

#include "Mervick/Options.h"
#include "Mervick/VariantLine.h"
#include "TestFiles.h"
#include "common/Fasta.h"

using namespace mervick;

namespace {
// Annotates variant lines against a reference and BED text; collects the
// output file, the console and the status of every line.
struct Annotation {
  std::vector<std::string> names, sequences;
  std::vector<Annotation_t> genes;
  CodonTable codons;
  Annotator annotator;
  std::string output, printed;
  std::vector<int> statuses;

  Annotation(std::string_view fasta, std::string_view bed, std::vector<std::string> lines,
             Settings settings = {}) {
    // One reader serves both texts, reopened for the BED text once the sequences are parsed.
    common::LineReader reader;
    reader.OpenBuffer(fasta);
    common::ParseMultiFasta(reader, &names, &sequences);
    reader.OpenBuffer(bed);
    EXPECT_EQ(ParseBED(reader, &genes, settings.AcceptMinusStrand()), BedProblem::None);
    InitializeCodonTable(&codons);
    BuildAnnotator(names, sequences, genes, codons, annotator);
    std::string path = TestPath("variant_output.txt");
    common::OutputFile out;
    EXPECT_TRUE(out.Open(path));
    // Only the variant lines run under the capture, so printed holds nothing from the setup.
    testing::internal::CaptureStdout();
    for (const std::string& line : lines) {
      statuses.push_back(ProcessVariantLine(line, settings, annotator, out));
      // The first failing line ends the run, so statuses can be shorter than lines and its last
      // entry is then the failure.
      if (statuses.back() != 0) break;
    }
    printed = testing::internal::GetCapturedStdout();
    // The file is closed before it is read back, so that buffered output has reached it.
    EXPECT_TRUE(out.Close());
    output = ReadWholeFile(path);
  }
};

// Eighteen bases, ATG AAA CCC GGG TTT TAA. With geneA's blocks the CCC at 6 to 8 is an intron, and
// the spliced gene reads ATG AAA GGG TTT TAA.
const char kRef[] = ">seg1\nATGAAACCCGGGTTTTAA\n";
const char kGeneA[] = "seg1\t0\t18\tgeneA\t0\t+\t0\t18\t0\t2\t6,9,\t0,9,\n";

class VariantLineTest : public testing::Test {};
}  // namespace

TEST_F(VariantLineTest, WorkedExample) {
  // Position 2 turns ATG into ACG, M to T. Position 8 lies in the intron, so the gene is named
  // without a codon. Position 12 is spliced base 8, the last of codon 3, and GGG to GGA stays G.
  // No gene lies on seg2. Position 13 holds T, not the G given, so the run stops and reports the
  // zero-based 12.
  Annotation run(
      kRef, kGeneA,
      {"seg1\t2\tC\tT", "seg1\t8\tA\tC", "seg1\t12\tA\tG", "seg2\t5\tT\tA", "seg1\t13\tC\tG"});
  EXPECT_EQ(run.statuses, (std::vector<int>{0, 0, 0, 0, 1}));
  EXPECT_EQ(run.output,
            "seg1\t2\tC\tT\tgeneA\t1\tM\tT\t0\t0\n"
            "seg1\t8\tA\tC\tgeneA\t0\tZ\tZ\t-1\t-1\n"
            "seg1\t12\tA\tG\tgeneA\t3\tG\tG\t1\t1\n"
            "seg2\t5\tT\tA\tnone\t0\tZ\tZ\t-1\t-1\n");
  EXPECT_EQ(run.printed, "Invalid reference base at position 12.\n");
}

TEST_F(VariantLineTest, DebugEchoPrecedesEachLine) {
  Settings debug;
  debug.DEBUG = true;
  Annotation run(kRef, kGeneA, {"seg1\t2\tCG\tT\textra"}, debug);
  // The echo is built from the four parsed fields and so lacks "extra", which the output line
  // keeps.
  EXPECT_EQ(run.printed, "seg1\t2\tCG\tT\tgeneA\t1\tM\tT\t0\t0\n");
  EXPECT_EQ(run.output, "seg1\t2\tCG\tT\textra\tgeneA\t1\tM\tT\t0\t0\n");
}

TEST_F(VariantLineTest, GeneSearchKeepsListOrder) {
  // intronA covers position 8 without a block there, exonB holds it, exonC
  // would too but comes later.
  const std::string bed =
      "seg1\t0\t18\tintronA\t0\t+\t0\t18\t0\t1\t3\t0\n"
      "seg1\t6\t12\texonB\t0\t+\t6\t12\t0\t1\t6\t0\n"
      "seg1\t0\t18\texonC\t0\t+\t0\t18\t0\t1\t18\t0\n"
      "seg1\t9\t18\tlateIntron\t0\t+\t9\t18\t0\t1\t1\t0\n";
  // A gene with a block at the position beats an earlier gene that only spans it; among genes with
  // a block, the first listed wins. Position 11 is base 10, the fifth base of exonB, so GGG
  // becomes GAG, G to E, although lateIntron spans it too.
  Annotation run(kRef, bed, {"seg1\t8\tC\tC", "seg1\t11\tA\tG", "seg1\t2\tG\tT"});
  EXPECT_EQ(run.output,
            "seg1\t8\tC\tC\texonB\t1\tP\tP\t1\t0\n"  // CCC from exonB
            "seg1\t11\tA\tG\texonB\t2\tG\tE\t0\t0\n"
            "seg1\t2\tG\tT\tintronA\t1\tM\tR\t0\t0\n");
  // With introns only, the last gene listed gives the name. The line claims C where the reference
  // has G and still passes, so the reference base is not checked outside blocks.
  Annotation introns(
      kRef,
      "seg1\t0\t18\tfirst\t0\t+\t0\t18\t0\t1\t3\t0\nseg1\t0\t18\tsecond\t0\t+\t0\t18\t0\t0\t3\t0\n",
      {"seg1\t10\tA\tC"});
  EXPECT_EQ(introns.output, "seg1\t10\tA\tC\tsecond\t0\tZ\tZ\t-1\t-1\n");
}

TEST_F(VariantLineTest, FieldsAndReferenceChecks) {
  Annotation shortLine(kRef, kGeneA, {"seg1\t2\tC"});
  EXPECT_EQ(shortLine.printed, "Variant file does not contain sufficient fields.\n");
  Annotation blank(kRef, kGeneA, {""});
  EXPECT_EQ(blank.printed, "Variant file does not contain sufficient fields.\n");
  // The comparison with the reference is case-sensitive: a lower-case t does not match T.
  Annotation lower(">seg1\natgaaacccgggttttaa\n", kGeneA, {"seg1\t2\tC\tT"});
  EXPECT_EQ(lower.printed, "Invalid reference base at position 1.\n");
  // A header line is not skipped; it is annotated like a variant that lies in no gene.
  Annotation header(kRef, kGeneA, {"chrom\tpos\talt\tref", "seg1\tx\tA\tA"});
  EXPECT_EQ(header.output,
            "chrom\tpos\talt\tref\tnone\t0\tZ\tZ\t-1\t-1\n"
            "seg1\tx\tA\tA\tnone\t0\tZ\tZ\t-1\t-1\n");
}

TEST_F(VariantLineTest, CodonsWithoutAReferenceGiveX) {
  // Without a sequence named seg1 there is no base to check, so the line passes. Both amino acids
  // become X, and both flags print 1.
  Annotation run(">other\nACGT\n", kGeneA, {"seg1\t2\tC\tT"});
  EXPECT_EQ(run.output, "seg1\t2\tC\tT\tgeneA\t1\tX\tX\t1\t1\n");
}

TEST_F(VariantLineTest, GeneEndFallsBackToTheLastBlockStart) {
  // Blocks of 4 bases: the codon of gene position 3 is bases 3, 4 and 5,
  // and 4 and 5 lie past the gene end, at the start of the last block.
  Annotation run(">s\nATGCTTTT\n", "s\t0\t8\tg\t0\t+\t0\t8\t0\t1\t4\t0\n", {"s\t4\tA\tC"});
  // Gene positions 4 and 5 both fall back to base 0, an A, so the change to A turns CAA into AAA,
  // Q to K.
  EXPECT_EQ(run.output, "s\t4\tA\tC\tg\t2\tQ\tK\t0\t0\n");  // CAA, not CTT
}

TEST_F(VariantLineTest, AnnotationPastTheReferenceIsAnError) {
  const char* cases[] = {
      "seg1\t0\t30\tlong\t0\t+\t0\t30\t0\t1\t30\t0\n",      // variant beyond the sequence
      "seg1\t0\t21\tedge\t0\t+\t0\t21\t0\t1\t20\t1\n",      // codon base beyond the sequence
      "seg1\t0\t18\tneg\t0\t+\t0\t18\t0\t2\t-4,18\t0,0\n",  // negative block size
  };
  // Each variant belongs to the gene of the same index. In the second pair the variant is base 16,
  // itself inside the sequence, but its codon also needs base 18 and the sequence ends at 17.
  const char* variants[] = {"seg1\t25\tA\tA", "seg1\t17\tA\tA", "seg1\t3\tA\tG"};
  for (int i = 0; i < 3; ++i) {
    Annotation run(kRef, cases[i], {variants[i]});
    EXPECT_EQ(run.statuses, std::vector<int>{1}) << cases[i];
    EXPECT_EQ(run.printed, "Error in reading annotation.\n") << cases[i];
    // The error is found before anything is written, so no partial line is left.
    EXPECT_EQ(run.output, "");
  }
}

TEST_F(VariantLineTest, ManyGenesFoundThroughTheIndex) {
  std::string fasta = ">c\n" + std::string(30000, 'A') + "\n";
  std::string bed;
  // The genes lie end to end, 30 bases each, while span covers them all with a single one-base
  // block and is listed last.
  for (int g = 0; g < 1000; ++g)
    bed += "c\t" + std::to_string(g * 30) + "\t" + std::to_string(g * 30 + 30) + "\tg" +
           std::to_string(g) + "\t0\t+\t0\t0\t0\t1\t30\t0\n";
  bed += "c\t0\t30000\tspan\t0\t+\t0\t0\t0\t1\t1\t0\n";
  // Position 15000 is base 14999, offset 29 in g499, hence codon 10. Position 29990 is offset 19
  // in g999, the middle of codon 7, so AAA becomes AGA, K to R. Base 0 is in a block of both g0
  // and span, and g0 wins by list order.
  Annotation run(fasta, bed, {"c\t1\tA\tA", "c\t15000\tA\tA", "c\t29990\tG\tA"});
  EXPECT_EQ(run.output,
            "c\t1\tA\tA\tg0\t1\tK\tK\t1\t0\n"
            "c\t15000\tA\tA\tg499\t10\tK\tK\t1\t0\n"
            "c\t29990\tG\tA\tg999\t7\tK\tR\t0\t0\n");
}
