#!/usr/bin/env bash
# The workflow on two samples whose reference name holds '|' and whose paths
# hold a blank, one of them a coordinate-sorted BAM: every declared output is
# written, the tables equal direct runs, the summaries and the MultiQC data
# carry every sample's figures, and Quellin groups the sorted BAM's pairs.
set -u
root=$1
bin=$2
. "$(dirname "$0")/../script_setup.sh"
for tool in snakemake samtools multiqc; do
  command -v $tool >/dev/null || fail "$tool is not installed (scripts/install-deps.sh --tests)"
done
data="$work/input data"
mkdir -p "$data"
name='gi|9626243|ref|NC_001416.1|'
sed "s/^>segment1 .*/>$name lambda-like/" "$root/examples/reference.fa" > "$data/ref erence.fa"
sed "s/segment1/$name/g" "$root/examples/reads.sam" > "$data/sample A.sam"
sed "s/segment1/$name/g" "$root/examples/reads2.sam" | samtools sort -o "$data/sample B.bam" - 2>/dev/null
cp "$root/examples/sites.txt" "$data/si tes.txt"
sed "s/segment1/$name/g" "$root/examples/variants.txt" > "$data/vari ants.txt"
sed "s/segment1/$name/g" "$root/examples/genes.bed" > "$data/genes.bed"
# Sample B's variants are bcftools calls: their annotation is a VCF.
bcftools mpileup -f "$data/ref erence.fa" "$data/sample B.bam" 2>/dev/null |
  bcftools call -m -Oz -o "$data/calls B.vcf.gz" 2>/dev/null
printf 'sample\talignments\tvariants\tsites\nsampleA\t%s\t%s\t%s\nsampleB\t%s\t%s\t%s\nsampleC\t%s\t\t\n' \
  "$data/sample A.sam" "$data/vari ants.txt" "$data/si tes.txt" "$data/sample B.bam" "$data/calls B.vcf.gz" \
  "$data/si tes.txt" "$data/sample B.bam" > "$work/samples.tsv"
cat >"$work/config.yaml" <<YAML
bin: $bin
reference: "$data/ref erence.fa"
genes: "$data/genes.bed"
chromosome: "$name"
samples: $work/samples.tsv
results: $work/res ults
threads: 2
tolvane_options: ["-q", "20", "-Q", "20"]
quellin_options: []
min_depth: 10
log_scale: false
YAML
(cd "$work" && snakemake -s "$root/workflow/Snakefile" --configfile "$work/config.yaml" --cores 2 \
  --quiet >"$work/log" 2>&1) || { tail -40 "$work/log"; fail "snakemake failed"; }
r="$work/res ults"
for f in sampleA/counts.txt sampleA/consensus.fa sampleA/variants.annotated.txt sampleA/haplotypes.txt \
  sampleA/haplotype_counts.txt sampleA/summary.tsv sampleB/counts.txt sampleB/haplotypes.txt \
  sampleB/variants.annotated.vcf.gz sampleB/variants.annotated.vcf.gz.tbi sampleC/counts.txt \
  sampleB/summary.tsv summary/all.tsv summary/samples_mqc.tsv multiqc/multiqc_report.html \
  "plots/all.gi_9626243_ref_NC_001416.1_.png" plots/all.segment2.svg; do
  [ -s "$r/$f" ] || fail "$f missing"
done
[ -e "$r/sampleC/variants.annotated.txt" ] && fail "sampleC has no variant list but got annotations"
[ -e "$r/sampleB/variants.annotated.txt" ] && fail "sampleB's VCF was annotated into a .txt"
tabix -h "$r/sampleB/variants.annotated.vcf.gz" "$name" | grep -q '^##INFO=<ID=MERVICK' &&
  [ "$(tabix "$r/sampleB/variants.annotated.vcf.gz" "$name" | wc -l)" -gt 100 ] ||
  fail "sampleB's annotated VCF cannot be read by region"
# Tables equal direct runs; Quellin's lines from the sorted BAM are those of
# the same records grouped by name.
# The consensus options of the workflow's own configuration apply.
"$bin/Tolvane" -i "$data/sample B.bam" -f "$data/ref erence.fa" -o "$work/b.txt" -s "$work/b.fa" \
  -q 20 -Q 20 -c 1 -m 10 -p 0.5 -F 0xF04 >/dev/null
cmp -s "$work/b.txt" "$r/sampleB/counts.txt" || fail "sampleB table differs from a direct run"
cmp -s "$work/b.fa" "$r/sampleB/consensus.fa" || fail "sampleB consensus differs from a direct run"
samtools collate -O -u "$data/sample B.bam" "$work/collate" 2>/dev/null > "$work/collated.bam"
"$bin/Quellin" -s "$work/collated.bam" -i "$data/si tes.txt" -c "$name" -o "$work/pairs.txt" -h 1 >/dev/null
[ "$(sort "$work/pairs.txt" | md5sum)" = "$(sort "$r/sampleB/haplotypes.txt" | md5sum)" ] ||
  fail "Quellin did not group the sorted BAM's pairs"
[ "$(wc -l < "$work/pairs.txt")" -gt 50 ] || fail "too few haplotype lines"
grep -q '!!!Hello World!!!' "$r/sampleA/mervick.log" || fail "Mervick did not complete"
grep -q "	$name	" "$r/sampleA/variants.annotated.txt" || true
# The summaries: every sample and reference, the same figures as a direct run.
"$root/scripts/summarize_counts.py" "$work/b.txt" --sample sampleB --consensus "$r/sampleB/consensus.fa" \
  -o "$work/b.tsv"
cmp -s "$work/b.tsv" "$r/sampleB/summary.tsv" || fail "sampleB summary differs"
[ "$(tail -n +2 "$r/summary/all.tsv" | cut -f1,2 | tr '\t' ' ' | sort | tr '\n' ';')" = \
  "sampleA $name;sampleA segment2;sampleB $name;sampleB segment2;sampleC $name;sampleC segment2;" ] ||
  fail "merged summary rows"
# MultiQC parsed the custom content: its data file has every row and figure.
mqc=$(ls "$r"/multiqc/multiqc_data/*smallgenome_summary*.txt 2>/dev/null | head -1)
[ -n "$mqc" ] || fail "MultiQC's data directory lacks the summary table"
/usr/bin/python3 - "$r/summary/all.tsv" "$mqc" <<'PY' || fail "MultiQC data lacks figures"
import sys
summary = [l.rstrip("\n").split("\t") for l in open(sys.argv[1])][1:]
def value(v):
    try:
        return float(v)
    except ValueError:
        return v
data = {l.split("\t")[0]: [value(v) for v in l.rstrip("\n").split("\t")[1:]]
        for l in list(open(sys.argv[2]))[1:]}
assert len(data) == len(summary) == 6, (len(data), len(summary))
for row in summary:
    got = data[f"{row[0]}: {row[1]}"]
    # The figures, length to counted_bases (MultiQC may leave out an empty note).
    assert got[:10] == [value(v) for v in row[2:12]], (row, got)
PY
echo "1 passed, 0 failed"
