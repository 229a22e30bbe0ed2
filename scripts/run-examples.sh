#!/usr/bin/env bash
# Builds the three programs and runs each of them on the example data in
# examples/, writing the results to build/examples/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target Tolvane Mervick Quellin >/dev/null
bin=$root/build/bin
ex=$root/examples
out=$root/build/examples
mkdir -p "$out"
set -x
"$bin/Tolvane" -i "$ex/reads.sam" -f "$ex/reference.fa" -o "$out/counts.txt" -s "$out/consensus.fa"
"$bin/Tolvane" -i "$ex/reads2.sam" -f "$ex/reference.fa" -o "$out/counts2.txt"
"$bin/Mervick" -i "$ex/variants.txt" -f "$ex/reference.fa" -b "$ex/genes.bed" -o "$out/variants.annotated.txt"
"$bin/Quellin" -s "$ex/reads.sam" -i "$ex/sites.txt" -c segment1 -o "$out/haplotypes.txt" -h 1
/usr/bin/python3 "$root/scripts/plot_counts.py" "$out/counts.txt" "$out/counts2.txt" --labels sampleA sampleB \
  -o "$out/coverage" --min-depth 20
/usr/bin/python3 "$root/scripts/summarize_counts.py" "$out/counts.txt" --sample sampleA \
  --consensus "$out/consensus.fa" -o "$out/summary.tsv"
set +x
echo
echo "Results in $out:"
head -5 "$out/counts.txt"
head -3 "$out/variants.annotated.txt"
head -3 "$out/haplotypes.txt"
