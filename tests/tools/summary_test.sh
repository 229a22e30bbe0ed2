#!/usr/bin/env bash
# The per-sample summary against figures worked by hand, with and without the
# consensus, merged, and as MultiQC custom content.
set -u
root=$1
python=${2:-/usr/bin/python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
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
header='sample	reference	length	mean_depth	median_depth	breadth_1x	breadth_10x	breadth_30x	consensus_N	nonref_0.05	nonref_0.5'
cat > "$work/expected_a.tsv" <<TSV
$header
sampleA.counts	r	4	17.5000	15.0000	0.7500	0.7500	0.2500	1	2	1
sampleA.counts	s	1	1.0000	1.0000	1.0000	0.0000	0.0000	0	0	0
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
# A file that is not a table is refused with a message and status 1.
echo "not a table" > "$work/bad.txt"
"$python" "$root/scripts/summarize_counts.py" "$work/bad.txt" -o "$work/bad.tsv" 2> "$work/err" && fail "bad table accepted"
grep -q "is not a Tolvane count table" "$work/err" || fail "message for a bad table"
echo "1 passed, 0 failed"
