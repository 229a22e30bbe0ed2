#!/usr/bin/env bash
# The consensus to deposit (-c 1 -m 10 -p 0.5 -F 0xF04), on the genome of
# phage lambda (from Debian's nanolyse package) with 60 substitutions and
# 14 insertions and deletions planted, reads simulated by art_illumina with
# its HiSeq 2500 error profile (2 x 150, 40x) and aligned by minimap2 and by
# bowtie2: outside its N stretches the consensus is the planted genome, with
# no false substitution and every planted indel applied, from SAM, sorted
# BAM and CRAM alike. The plain consensus misses the indels.
set -u
root=$1
bin=$2
. "$(dirname "$0")/../script_setup.sh"
cd "$work"
lambda=/usr/share/nanolyse/reference/lambda.fasta.gz
for tool in art_illumina minimap2 bowtie2 samtools; do
  command -v $tool >/dev/null || fail "$tool is not installed (scripts/install-deps.sh --tests)"
done
[ -f $lambda ] || fail "$lambda is missing (the nanolyse package; scripts/install-deps.sh --tests)"
zcat $lambda > lambda.fa
python3 "$root/tests/real/plant_variants.py" lambda.fa planted.fa 60 14 --seed 3 > planted.txt
art_illumina -ss HS25 -i planted.fa -p -l 150 -f 40 -m 300 -s 20 -rs 7 -na -q -o reads >/dev/null 2>&1 ||
  fail "art_illumina"
minimap2 -ax sr lambda.fa reads1.fq reads2.fq 2>/dev/null > minimap2.sam
bowtie2-build -q lambda.fa index && bowtie2 -p 2 -x index -1 reads1.fq -2 reads2.fq 2>/dev/null > bowtie2.sam ||
  fail "bowtie2"
samtools sort -o sorted.bam minimap2.sam 2>/dev/null
samtools view -C -T lambda.fa -o sorted.cram sorted.bam
deposit=(-c 1 -m 10 -p 0.5 -F 0xF04)
for input in minimap2.sam bowtie2.sam sorted.bam sorted.cram; do
  "$bin/Tolvane" -i $input -f lambda.fa -o table.txt -s $input.fa "${deposit[@]}" -t 2 > log.txt ||
    fail "Tolvane on $input: $(tail -1 log.txt)"
  python3 "$root/tests/real/compare_consensus.py" planted.fa $input.fa > compare.txt ||
    fail "the consensus of $input differs from the planted genome: $(tail -3 compare.txt)"
  echo "$input: $(tail -1 compare.txt)"
done
cmp -s sorted.bam.fa minimap2.sam.fa && cmp -s sorted.cram.fa minimap2.sam.fa ||
  fail "BAM or CRAM gives another consensus than SAM"
"$bin/Tolvane" -i minimap2.sam -f lambda.fa -o table.txt -s plain.fa > /dev/null
python3 "$root/tests/real/compare_consensus.py" planted.fa plain.fa > compare.txt &&
  fail "the plain consensus has every indel: the check would not see a missing one"
echo "plain consensus: $(tail -1 compare.txt)"
echo "1 passed, 0 failed"
