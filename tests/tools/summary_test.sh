#!/usr/bin/env bash
# The per-sample summary against figures worked by hand, with and without the
# consensus, merged, and as MultiQC custom content.
set -u
root=$1
python=${2:-/usr/bin/python3}
. "$(dirname "$0")/../script_setup.sh"
row() { printf '%s\t%s\t%s\t%s\t%s\t0\t0\t\n' "$@"; }
{
  printf 'Chr\tPos\tBase\tRefBase\tCount\tAvgQ\tAvgReadPos\n'
  # r: depths 10, 20, 40, 0; non-reference fractions 0, 0.05, 1, none.
  row r 1 A A 10; row r 1 C A 0; row r 1 G A 0; row r 1 T A 0
  row r 2 A C 1; row r 2 C C 19; row r 2 G C 0; row r 2 T C 0
  row r 3 A G 0; row r 3 C G 0; row r 3 G G 0; row r 3 T G 40
  row r 4 A t 0; row r 4 C t 0; row r 4 G t 0; row r 4 T t 0
  # s: one position of depth 1.
  row s 1 A a 1; row s 1 C a 0; row s 1 G a 0; row s 1 T a 0
} > "$work/sampleA.counts.txt"
printf '>r\nACTN\n>s\nN\n' > "$work/consensus.fa"
"$python" "$root/scripts/summarize_counts.py" "$work/sampleA.counts.txt" -o "$work/a.tsv" || fail "summary failed"
"$python" "$root/scripts/summarize_counts.py" "$work/sampleA.counts.txt" --sample B \
  --consensus "$work/consensus.fa" -o "$work/b.tsv" || fail "summary with consensus failed"
header='sample	reference	length	mean_depth	median_depth	breadth_1x	breadth_10x	breadth_30x	consensus_N	nonref_0.05	nonref_0.5	counted_bases	note'
cat > "$work/expected_a.tsv" <<TSV
$header
sampleA.counts	r	4	17.5000	15.0000	0.7500	0.7500	0.2500	1	2	1	70	
sampleA.counts	s	1	1.0000	1.0000	1.0000	0.0000	0.0000	0	0	0	1	
TSV
cmp "$work/a.tsv" "$work/expected_a.tsv" || { diff "$work/a.tsv" "$work/expected_a.tsv"; fail "figures differ"; }
# The consensus knows the read bases N: r has one N, s one.
cut -f1,2,9 "$work/b.tsv" | tail -n +2 | tr '\t' ' ' > "$work/b_n.txt"
printf 'B r 1\nB s 1\n' | cmp - "$work/b_n.txt" || fail "consensus N counts"
"$python" "$root/scripts/summarize_counts.py" --merge "$work/a.tsv" "$work/b.tsv" -o "$work/all.tsv" \
  --multiqc "$work/all_mqc.tsv" || fail "merge failed"
[ "$(wc -l < "$work/all.tsv")" = 5 ] || fail "merged table"
grep -q "^# plot_type: 'table'" "$work/all_mqc.tsv" || fail "MultiQC header"
grep -q "^sampleA.counts: r	4	17.5000" "$work/all_mqc.tsv" || fail "MultiQC rows"
# Whole numbers are shown as such in MultiQC.
grep -A3 "^#     counted_bases:" "$work/all_mqc.tsv" | grep -q "format: '{:,.0f}'" ||
  fail "counted_bases is not shown as a whole number"
# A table that counted nothing (reference names that do not match the
# alignments, say) is flagged, in the summary and in MultiQC.
{
  printf 'Chr\tPos\tBase\tRefBase\tCount\tAvgQ\tAvgReadPos\n'
  row NC_007795.1 1 A A 0; row NC_007795.1 1 C A 0; row NC_007795.1 1 G A 0; row NC_007795.1 1 T A 0
} > "$work/none.txt"
"$python" "$root/scripts/summarize_counts.py" "$work/none.txt" -o "$work/none.tsv" || fail "summary of nothing"
tail -1 "$work/none.tsv" | grep -q "	0	no reads counted: do the reference names match the alignments?$" ||
  fail "a table without counts is not flagged: $(tail -1 "$work/none.tsv")"
"$python" "$root/scripts/summarize_counts.py" --merge "$work/a.tsv" "$work/none.tsv" -o "$work/m.tsv" \
  --multiqc "$work/m_mqc.tsv" || fail "merge with a flagged sample"
grep -q "^none: NC_007795.1	.*no reads counted" "$work/m_mqc.tsv" || fail "MultiQC lacks the flag"
# The extended table (-e 1) is read as well, and compressed tables.
{
  printf 'Chr\tPos\tBase\tRefBase\tCount\tAvgQ\tAvgReadPos\tForward\tReverse\n'
  for p in 1 2; do
    printf 'x\t%s\tA\tA\t5\t30\t3\t4\t1\t\nx\t%s\tC\tA\t0\t0\t0\t0\t0\t\n' $p $p
    printf 'x\t%s\tG\tA\t0\t0\t0\t0\t0\t\nx\t%s\tT\tA\t5\t30\t3\t1\t4\t\n' $p $p
    printf 'x\t%s\tDEL\tA\t2\t30\t3\t1\t1\t\nx\t%s\tINS\tA\t0\t0\t0\t0\t0\t\n' $p $p
  done
} > "$work/ext.txt"
gzip -c "$work/ext.txt" > "$work/ext.txt.gz"
"$python" "$root/scripts/summarize_counts.py" "$work/ext.txt.gz" -o "$work/ext.tsv" || fail "extended table"
tail -1 "$work/ext.tsv" | cut -f 2-5,10-12 | grep -qx "x	2	10.0000	10.0000	2	2	20" ||
  fail "extended table figures: $(tail -1 "$work/ext.tsv")"
# A file that is not a table is refused with a message and status 1.
echo "not a table" > "$work/bad.txt"
"$python" "$root/scripts/summarize_counts.py" "$work/bad.txt" -o "$work/bad.tsv" 2> "$work/err" && fail "bad table accepted"
grep -q "is not a Tolvane count table" "$work/err" || fail "message for a bad table"
echo "1 passed, 0 failed"
