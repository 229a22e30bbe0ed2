#!/usr/bin/env bash
# The plotting script renders count tables into PNG and SVG files: a depth
# panel with every sample named in the legend and its low-depth stretches
# shaded with a legend entry, a non-reference fraction panel in which a fixed
# variant shows, bins with their size on the axis for a long genome; and it
# refuses a file that is not a table.
set -u
root=$1
python=${2:-/usr/bin/python3}
table=$root/tests/e2e/cases/tolvane_filters_and_averages/expected.files/table.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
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
assert (width, height) == (1200, 600), (width, height)
svg = open(sys.argv[2]).read()
assert 'id="axes_1"' in svg and 'id="axes_2"' in svg and 'id="axes_3"' not in svg, "panels"
PY
done
# Legend entries are sample names (file names without the extension).
texts "$work/plot.chr1.svg" > "$work/texts"
for entry in "sample one" "table" "sample one: depth &lt; 2" "table: depth &lt; 2" "non-reference fraction"; do
  grep -qx "$entry" "$work/texts" || fail "no '$entry' in the picture"
done
# --labels names them instead.
"$python" "$root/scripts/plot_counts.py" "$table" "$table" -o "$work/named" --labels A B >/dev/null ||
  fail "--labels"
texts "$work/named.chr1.svg" | grep -qx "B" || fail "--labels not in the legend"
# A fixed variant (every read shows T where the reference has A) has the
# non-reference fraction 1; a 30,000-position genome is drawn in bins.
"$python" - "$work/long.txt" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write("Chr\tPos\tBase\tRefBase\tCount\tAvgQ\tAvgReadPos\n")
    for pos in range(1, 30001):
        for base in "ACGT":
            count = 26 if (base == "T" and pos == 1104) or (base == "A" and pos != 1104) else 0
            f.write(f"long\t{pos}\t{base}\tA\t{count}\t0\t0\t\n")
PY
"$python" - "$root/scripts" "$work/long.txt" <<'PY' || fail "non-reference fraction of a fixed variant"
import sys
sys.path.insert(0, sys.argv[1])
from count_table import non_reference_fraction, read_table
refbases, positions = read_table(sys.argv[2])["long"]
assert non_reference_fraction(positions[1103], refbases[1103]) == 1.0
assert non_reference_fraction(positions[0], refbases[0]) == 0.0
PY
"$python" "$root/scripts/plot_counts.py" "$work/long.txt" -o "$work/long" >/dev/null || fail "long genome"
texts "$work/long.long.svg" | grep -qx "position (bins of 3 bases)" || fail "no bin size on the axis"
printf 'not\ta\ttable\n' >"$work/bad.txt"
if "$python" "$root/scripts/plot_counts.py" "$work/bad.txt" -o "$work/bad" 2>"$work/stderr"; then
  fail "a file that is not a count table was accepted"
fi
grep -q "is not a Tolvane count table" "$work/stderr" || fail "no clear message: $(cat "$work/stderr")"
echo "1 passed, 0 failed"
