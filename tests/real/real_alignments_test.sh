#!/usr/bin/env bash
# Tolvane and Quellin on real aligner output: reads with substitutions,
# indels, repeats (secondary records with SEQ "*") and chimeras
# (supplementary records), aligned by minimap2.
#   - Tolvane -d 1 agrees with samtools mpileup at every position;
#   - Quellin gives the same lines, as a multiset, from a coordinate-sorted
#     BAM, a name-collated BAM, the aligner's own order and standard input;
#   - the haplotype counts equal `sort | uniq -c` of the lines;
#   - compressed outputs read back with zcat and tabix.
set -eu
root=$1
bin=$2
. "$(dirname "$0")/../script_setup.sh"
cd "$work"
for tool in minimap2 samtools tabix; do
  command -v $tool >/dev/null || fail "$tool is not installed (scripts/install-deps.sh --tests)"
done

# A 50 kb reference with a 2.5 kb repeat and an NCBI-style name.
python3 - <<'PY'
import random
rng = random.Random(5)
seq = "".join(rng.choices("ACGT", k=48000))
seq = seq[:30000] + seq[10000:12500] + seq[30000:]
with open("ref.fa", "w") as f:
    f.write(">gi|9626243|ref|NC_001416.1| test phage\n")
    for i in range(0, len(seq), 70):
        f.write(seq[i:i + 70] + "\n")
PY
chr='gi|9626243|ref|NC_001416.1|'
python3 "$root/tests/real/simulate_reads.py" ref.fa 20000 r1.fq r2.fq
minimap2 -ax sr --secondary=yes -N 5 ref.fa r1.fq r2.fq 2>/dev/null > aln.sam
samtools sort -o sorted.bam aln.sam 2>/dev/null
samtools collate -O -u sorted.bam collate.tmp 2>/dev/null > collated.bam
samtools flagstat aln.sam > flagstat.txt
grep -q '[1-9][0-9]* + 0 secondary' flagstat.txt || fail "no secondary records to test"
grep -q '[1-9][0-9]* + 0 supplementary' flagstat.txt || fail "no supplementary records to test"

# Tolvane -d 1 against mpileup: Phred > 19 is mpileup's -Q 20, MAPQ - 1 > 0
# is its -q 2; every flag is kept and overlaps are not corrected.
"$bin/Tolvane" -i aln.sam -f ref.fa -o table.txt -d 1 -Q 19 -q 0 > tolvane.log
grep -q 'CIGAR parsing error' tolvane.log && fail "SEQ * records reported as CIGAR errors"
samtools mpileup -B -Q 20 -q 2 -d 0 -A -x --ff 0 -a -f ref.fa sorted.bam 2>/dev/null > pileup.txt
python3 "$root/tests/real/compare_mpileup.py" table.txt pileup.txt || fail "Tolvane -d 1 differs from mpileup"
"$bin/Tolvane" -i sorted.bam -f ref.fa -o table.bam.txt -d 1 -Q 19 -q 0 > /dev/null
cmp -s table.txt table.bam.txt || fail "Tolvane -d 1 differs between SAM and BAM"

# The extended table's strands, deletions and insertions against mpileup's
# (. and , for the strands, * and # with --reverse-del, +N after a base): at
# -Q 0, so that mpileup's quality test of a deletion (it has none of its
# own) cannot differ from Tolvane's, which has none for deletions.
"$bin/Tolvane" -i aln.sam -f ref.fa -o extended.txt -d 1 -e 1 -Q 0 -q 0 -t 3 > /dev/null
samtools mpileup -B -Q 1 -q 2 -d 0 -A -x --ff 0 --reverse-del -a -f ref.fa sorted.bam 2>/dev/null \
  > pileup.strands.txt
python3 "$root/tests/real/compare_mpileup.py" --extended extended.txt pileup.strands.txt ||
  fail "Tolvane -e 1 differs from mpileup"

# -F skips what samtools view -F leaves out: the same table, consensus and
# indel count as a run on samtools' output.
"$bin/Tolvane" -i aln.sam -f ref.fa -o skip.txt -s skip.fa -c 1 -F 0xF04 > skip.log
samtools view -h -F 0xF04 aln.sam | "$bin/Tolvane" -i - -f ref.fa -o piped.txt -s piped.fa -c 1 \
  > piped.log
cmp -s skip.txt piped.txt && cmp -s skip.fa piped.fa || fail "-F differs from samtools view -F"
[ "$(tail -2 skip.log)" = "$(tail -2 piped.log)" ] || fail "-F changes the indel count"

# Quellin: one multiset of lines whatever the record order.
seq 150 700 50500 > sites.txt
run_quellin() { "$bin/Quellin" -i sites.txt -c "$chr" "$@" | tail -1 | grep -qx '!!!Hello World!!!'; }
run_quellin -s collated.bam -o collated.txt || fail "Quellin on collated BAM"
run_quellin -s sorted.bam -o sorted.txt -u counts.txt || fail "Quellin on sorted BAM"
run_quellin -s aln.sam -o aligner.txt || fail "Quellin on the aligner's SAM"
samtools view -h sorted.bam | run_quellin -s - -o stdin.txt || fail "Quellin on standard input"
[ "$(wc -l < collated.txt)" -gt 1000 ] || fail "too few haplotype lines"
sort collated.txt > expected.txt
for f in sorted aligner stdin; do
  sort $f.txt | cmp -s - expected.txt || fail "$f order gives other lines than collated"
done
# The same on the example data, as the aligner wrote it and sorted.
samtools sort -o example.bam "$root/examples/reads.sam" 2>/dev/null
"$bin/Quellin" -s "$root/examples/reads.sam" -i "$root/examples/sites.txt" -c segment1 -o ex1.txt > /dev/null
"$bin/Quellin" -s example.bam -i "$root/examples/sites.txt" -c segment1 -o ex2.txt > /dev/null
[ "$(sort ex1.txt | md5sum)" = "$(sort ex2.txt | md5sum)" ] || fail "example data sorted differs"
[ "$(wc -l < ex2.txt)" -gt 100 ] || fail "too few example lines"
# Lines come in the order of each group's first record.
"$bin/Quellin" -s sorted.bam -i sites.txt -c "$chr" -o sorted.gz -d 1 > /dev/null
"$bin/Quellin" -s collated.bam -i sites.txt -c "$chr" -o collated.gz -d 1 > /dev/null
[ "$(zcat sorted.gz | sort | md5sum)" = "$(zcat collated.gz | sort | md5sum)" ] ||
  fail "-d 1 lines differ between sorted and collated input"

# Haplotype counts against sort | uniq -c.
total=$(wc -l < sorted.txt)
sort sorted.txt | uniq -c | awk -v total="$total" '{ n = $1; $1 = ""; sub(/^ /, ""); gsub(/ /, "\t");
  printf "%d\t%.6f\t%s\n", n, n / total, $0 }' | sed 's/\t$//' | sort -t "$(printf '\t')" -k1,1nr -k3 > uniq.txt
tail -n +2 counts.txt | sort -t "$(printf '\t')" -k1,1nr -k3 > counts.sorted.txt
cmp -s uniq.txt counts.sorted.txt || fail "haplotype counts differ from sort | uniq -c"
head -1 counts.txt | grep -q "^Count	Fraction	150	850	" || fail "counts header"
sort -t "$(printf '\t')" -k1,1nr -c <(tail -n +2 counts.txt) || fail "counts not most frequent first"

# Compressed outputs: BGZF that zcat reads, and a tabix index for the table.
"$bin/Tolvane" -i sorted.bam -f ref.fa -o table.txt.gz -s consensus.fa.gz -d 1 -Q 19 -q 0 > /dev/null
zcat table.txt.gz | cmp -s - table.txt || fail "compressed table differs"
"$bin/Tolvane" -i sorted.bam -f ref.fa -o plain.txt -s consensus.fa -d 1 -Q 19 -q 0 > /dev/null
zcat consensus.fa.gz | cmp -s - consensus.fa || fail "compressed consensus differs"
[ -s table.txt.gz.tbi ] || fail "no tabix index"
tabix table.txt.gz "$chr:1000-1010" > region.txt
awk -F'\t' '$2 >= 1000 && $2 <= 1010' table.txt | cmp -s - region.txt || fail "tabix region differs"
[ "$(wc -l < region.txt)" = 44 ] || fail "tabix region has $(wc -l < region.txt) rows"
"$bin/Quellin" -s sorted.bam -i sites.txt -c "$chr" -o hap.gz -u counts.gz > /dev/null
zcat hap.gz | cmp -s - sorted.txt || fail "compressed haplotypes differ"
zcat counts.gz | cmp -s - counts.txt || fail "compressed counts differ"
echo "1 passed, 0 failed"
