#!/usr/bin/env bash
# The workflow runs on the example data with two samples and gives the same
# tables as the programs run by hand.
set -u
root=$1
bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cat >"$work/config.yaml" <<YAML
bin: $bin
reference: $root/examples/reference.fa
genes: $root/examples/genes.bed
chromosome: segment1
samples: $root/workflow/samples.tsv
results: $work/results
tolvane_options: "-q 20 -Q 20"
quellin_options: ""
min_depth: 10
log_scale: false
YAML
(cd "$work" && snakemake -s "$root/workflow/Snakefile" --configfile "$work/config.yaml" --cores 2 \
  --quiet >"$work/log" 2>&1) || { cat "$work/log"; fail "snakemake failed"; }
r=$work/results
for f in sampleA/counts.txt sampleA/consensus.fa sampleA/variants.annotated.txt sampleA/haplotypes.txt \
  sampleB/counts.txt sampleB/consensus.fa plots/all.segment1.png plots/all.segment2.svg; do
  [ -s "$r/$f" ] || fail "$f missing"
done
[ -e "$r/sampleB/haplotypes.txt" ] && fail "sampleB has no site list but got haplotypes"
"$bin/Tolvane" -i "$root/examples/reads2.sam" -f "$root/examples/reference.fa" -o "$work/b.txt" >/dev/null
cmp -s "$work/b.txt" "$r/sampleB/counts.txt" || fail "sampleB table differs from a direct run"
grep -q '!!!Hello World!!!' "$r/sampleA/mervick.log" || fail "Mervick did not complete"
echo "workflow test passed"
