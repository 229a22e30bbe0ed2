#!/usr/bin/env bash
# Mervick on real GenBank files (kaptive-data's capsule and O-antigen loci of
# A. baumannii and Klebsiella): every single-base annotation of a sample of
# CDS bases equals Biopython's translation of the extracted CDS with its own
# table and codon_start, and the same genes as GFF3 give the same lines.
set -u
root=$1
bin=$2
. "$(dirname "$0")/../script_setup.sh"
cd "$work"
data=/usr/share/kaptive/reference_database
[ -d $data ] || fail "$data is missing (the kaptive-data package; scripts/install-deps.sh --tests)"
/usr/bin/python3 -c 'import Bio' 2>/dev/null ||
  fail "Biopython is missing (python3-biopython; scripts/install-deps.sh --tests)"
for name in Acinetobacter_baumannii_k_locus_primary_reference Klebsiella_o_locus_primary_reference; do
  /usr/bin/python3 "$root/tests/real/biopython_cds.py" $data/$name.gbk variants.txt expected.txt \
    --every 5 --records 60 --gff3 genes.gff3 || fail "biopython_cds.py on $name"
  # The first 60 records, as the expected lines have them.
  awk '/^LOCUS/ { n++ } n <= 60' $data/$name.gbk > genes.gbk
  "$bin/Mervick" -i variants.txt -f genes.gbk -b genes.gbk -o from-genbank.txt -a 1 > log.txt ||
    fail "Mervick on $name: $(tail -1 log.txt)"
  # Coding lines only: -a 1 also names the genes whose span holds a site in
  # another gene's intron.
  awk -F'\t' '$6 != 0' from-genbank.txt | cut -f 1-8 | sort > got.txt
  cmp -s got.txt expected.txt ||
    fail "$name: Mervick differs from Biopython: $(diff got.txt expected.txt | head -3)"
  "$bin/Mervick" -i variants.txt -f genes.gff3 -b genes.gff3 -o from-gff3.txt -a 1 > log.txt ||
    fail "Mervick on $name as GFF3: $(tail -1 log.txt)"
  cmp -s from-genbank.txt from-gff3.txt || fail "$name: GFF3 and GenBank give other lines"
  echo "$name: $(wc -l < expected.txt) annotations as Biopython's, GFF3 the same"
done
echo "1 passed, 0 failed"
