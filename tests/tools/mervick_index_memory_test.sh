#!/usr/bin/env bash
# Mervick's gene index takes memory in proportion to the genes, whatever their
# coordinates: 1,000 genes on 1,000 chromosomes near 2^31 run in a 200 MB
# address space, and their variants are still found.
set -eu
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '>ref\nACGT\n' > ref.fa
for i in $(seq 1 1000); do
  printf 'chr%d\t2147480000\t2147480300\tgene%d\t0\t+\t2147480000\t2147480300\t0\t1\t300,\t0,\n' "$i" "$i"
done > genes.bed
printf 'chr7\t2147480010\tA\tC\nchr8\t2147470000\tA\tC\n' > variants.txt
(ulimit -v 200000 && "$bin/Mervick" -i variants.txt -f ref.fa -b genes.bed -o out.txt > console.txt)
printf 'chr7\t2147480010\tA\tC\tgene7\t4\tX\tX\t1\t1\nchr8\t2147470000\tA\tC\tnone\t0\tZ\tZ\t-1\t-1\n' > expected.txt
cmp out.txt expected.txt
tail -1 console.txt | grep -qx '!!!Hello World!!!'
echo "1 passed, 0 failed"
