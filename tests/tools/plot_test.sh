#!/usr/bin/env bash
# The plotting script renders count tables into PNG and SVG files: a row of
# two panels (depth, non-reference fraction) per sample on a shared axis,
# the legend outside them with every sample and the low-depth mark, bins
# that hold the true minimum, median and maximum of their window (a fixed
# variant shows as fraction 1), the bin size on the axis for a long genome,
# a figure per reference record; and it refuses a file that is not a table.
set -u
root=$1
python=${2:-/usr/bin/python3}
table=$root/tests/e2e/cases/tolvane_filters_and_averages/expected.files/table.txt
. "$(dirname "$0")/../script_setup.sh"
texts() { grep -o '<!-- [^>]* -->' "$1" | sed 's/<!-- \(.*\) -->/\1/'; }

cp "$table" "$work/sample one.txt"
"$python" "$root/scripts/plot_counts.py" "$work/sample one.txt" "$table" -o "$work/plot" --min-depth 2 --log \
  >"$work/stdout" 2>"$work/stderr" || fail "plotting failed: $(cat "$work/stderr")"
[ -s "$work/stderr" ] && fail "messages on standard error: $(cat "$work/stderr")"
for ref in chr1 chr2; do
  for ext in png svg; do [ -s "$work/plot.$ref.$ext" ] || fail "plot.$ref.$ext missing"; done
  "$python" - "$work/plot.$ref.png" "$work/plot.$ref.svg" <<'PY' || fail "$ref: wrong image"
import struct, sys
png = open(sys.argv[1], "rb").read(32)
assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
width, height = struct.unpack(">II", png[16:24])
assert (width, height) == (1200, 640), (width, height)
svg = open(sys.argv[2]).read()
# Two samples: four panels, two per sample.
assert 'id="axes_4"' in svg and 'id="axes_5"' not in svg, "panels"
PY
done
# Legend entries: the samples (file names without the extension) and the mark.
texts "$work/plot.chr1.svg" > "$work/texts"
for entry in "sample one: median" "sample one: min-max" "table: median" "depth &lt; 2"; do
  grep -qx "$entry" "$work/texts" || fail "no '$entry' in the picture"
done
# --labels names them instead.
"$python" "$root/scripts/plot_counts.py" "$table" "$table" -o "$work/named" --labels A B >/dev/null ||
  fail "--labels"
texts "$work/named.chr1.svg" | grep -qx "B: median" || fail "--labels not in the legend"
# A long genome in bins (30,000 positions: bins of 25) with a fixed variant
# (every read shows T where the reference has A) and a low-depth stretch; a
# second record of its own.
"$python" - "$work/long.txt" <<'PY'
import random, sys
rng = random.Random(2)
with open(sys.argv[1], "w") as f:
    f.write("Chr\tPos\tBase\tRefBase\tCount\tAvgQ\tAvgReadPos\n")
    for pos in range(1, 30001):
        depth = 3 if 12000 <= pos < 12400 else rng.randint(20, 60)
        for base in "ACGT":
            count = depth if (base == "T" and pos == 1104) or (base == "A" and pos != 1104) else 0
            if base == "C" and pos % 7 == 0:
                count = rng.randint(0, 5)
            f.write(f"long\t{pos}\t{base}\tA\t{count}\t0\t0\t\n")
    for pos in range(1, 101):
        for base in "ACGT":
            f.write(f"plasmid\t{pos}\t{base}\tA\t{5 if base == 'A' else 0}\t0\t0\t\n")
PY
"$python" "$root/scripts/plot_counts.py" "$work/long.txt" -o "$work/long" --bins "$work/bins.tsv" >/dev/null ||
  fail "long genome"
texts "$work/long.long.svg" | grep -qx "position (bins of 25 bases)" || fail "no bin size on the axis"
[ -s "$work/long.plasmid.png" ] || fail "no figure of the second record"
"$python" - "$root/scripts" "$work/long.txt" "$work/bins.tsv" <<'PY' || fail "bins"
import statistics, sys
sys.path.insert(0, sys.argv[1])
depth, fraction = {}, {}
for line in list(open(sys.argv[2]))[1:]:
    f = line.split("\t")
    key = (f[0], int(f[1]))
    c = int(f[4])
    depth[key] = depth.get(key, 0) + c
    if f[2] == "A":
        fraction[key] = c
rows = [l.rstrip("\n").split("\t") for l in list(open(sys.argv[3]))[1:]]
assert len([r for r in rows if r[0] == "long"]) == 1200, "1200 bins of the long record"
for r in rows:
    name, start, end = r[0], int(r[2]), int(r[3])
    d = [depth[(name, p)] for p in range(start, end + 1)]
    fr = [1 - fraction[(name, p)] / depth[(name, p)] if depth[(name, p)] else 0.0
          for p in range(start, end + 1)]
    assert [float(x) for x in r[4:7]] == [min(d), statistics.median(d), max(d)], r
    assert abs(float(r[7]) - min(fr)) < 1e-5 and abs(float(r[9]) - max(fr)) < 1e-5, r
    assert abs(float(r[10]) - sum(v < 10 for v in d) / len(d)) < 1e-5, r
fixed = [r for r in rows if r[0] == "long" and int(r[2]) <= 1104 <= int(r[3])][0]
assert float(fixed[9]) == 1.0, fixed
low = [r for r in rows if r[0] == "long" and float(r[4]) < 10]
assert low and all(11976 <= int(r[2]) <= 12400 for r in low), "the low-depth bins"
assert [r[2] for r in low if float(r[10]) == 1.0] == [str(s) for s in range(12001, 12376, 25)], \
    "bins wholly below the threshold"
PY
printf 'not\ta\ttable\n' >"$work/bad.txt"
if "$python" "$root/scripts/plot_counts.py" "$work/bad.txt" -o "$work/bad" 2>"$work/stderr"; then
  fail "a file that is not a count table was accepted"
fi
grep -q "is not a Tolvane count table" "$work/stderr" || fail "no clear message: $(cat "$work/stderr")"
echo "1 passed, 0 failed"
