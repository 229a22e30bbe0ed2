#!/usr/bin/env bash
# Quellin on a coordinate-sorted phage sample of 200,000 pairs (142 MB of
# SAM) where a thousand pairs, or one, have their mates at the two ends of
# the genome (pairs across the origin): it runs in a 64 MB address space
# (memory follows the groups still waiting, not the file), gives the lines of
# the collated records, and leaves nothing in the temporary directory, also
# when it is killed (TERM or KILL) in the middle of a run.
set -u
root=$1
bin=$2
. "$(dirname "$0")/../script_setup.sh"
cd "$work"
command -v samtools >/dev/null || fail "samtools is not installed (scripts/install-deps.sh --tests)"
python3 "$root/bench/generate.py" reference --preset phage ref.fa
python3 "$root/bench/generate.py" reads ref.fa 200000 pairs.sam
chr=$(head -1 ref.fa | cut -c2- | cut -d' ' -f1)
seq 100 500 49000 > sites.txt
for across in 1 1000; do
  python3 - "$across" <<'PY'
import random, sys
rng = random.Random(4)
lines = open("pairs.sam").read().split("\n")
header = [l for l in lines if l.startswith("@")]
records = [l for l in lines if l and not l.startswith("@")]
names = sorted({r.split("\t")[0] for r in records[:20000]})
chosen = set(rng.sample(names, int(sys.argv[1])))
seen, out = set(), []
for r in records:
    f = r.split("\t")
    if f[0] in chosen and f[0] in seen:
        f[3] = "49800"  # the mate at the far end of the genome
    seen.add(f[0])
    out.append("\t".join(f))
open("moved.sam", "w").write("\n".join(header + out) + "\n")
PY
  samtools sort -O sam -o sorted.sam moved.sam 2>/dev/null
  samtools collate -O -u moved.sam collate.tmp 2>/dev/null | samtools view -o collated.sam - 2>/dev/null
  mkdir -p tmp
  (ulimit -v 65536 && TMPDIR=$work/tmp "$bin/Quellin" -s sorted.sam -i sites.txt -c "$chr" -o sorted.txt \
    -u counts.txt > log.txt) || fail "$across across the origin: $(tail -1 log.txt)"
  "$bin/Quellin" -s collated.sam -i sites.txt -c "$chr" -o collated.txt -u collated.counts.txt > /dev/null
  [ "$(sort sorted.txt | md5sum)" = "$(sort collated.txt | md5sum)" ] ||
    fail "$across across the origin: other lines than the collated records'"
  cmp -s counts.txt collated.counts.txt || fail "$across across the origin: other counts"
  [ -z "$(ls -A tmp)" ] || fail "the run left $(ls tmp) in the temporary directory"
  echo "$across across the origin: $(wc -l < sorted.txt) lines in 64 MB, as collated"
done
# Killed in the middle: nothing left behind.
for signal in TERM KILL; do
  TMPDIR=$work/tmp "$bin/Quellin" -s sorted.sam -i sites.txt -c "$chr" -o killed.txt > /dev/null &
  pid=$!
  sleep 0.3
  kill -$signal $pid 2>/dev/null
  wait $pid 2>/dev/null
  [ -z "$(ls -A tmp)" ] || fail "kill -$signal left $(ls tmp) in the temporary directory"
done
echo "killed with TERM and KILL: nothing left in the temporary directory"
# A temporary directory that cannot be written keeps its message.
TMPDIR=$work/no-such-directory "$bin/Quellin" -s sorted.sam -i sites.txt -c "$chr" -o x.txt > log.txt
[ "$(tail -1 log.txt)" = "Error: cannot write output file in the temporary directory." ] ||
  fail "unwritable temporary directory: $(tail -1 log.txt)"
echo "1 passed, 0 failed"
