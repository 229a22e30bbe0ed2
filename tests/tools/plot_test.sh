#!/usr/bin/env bash
# The plotting script renders a count table into PNG and SVG files with the
# depth and minor-variant panels, and refuses a file that is not a table.
set -u
root=$1
python=${2:-/usr/bin/python3}
table=$root/tests/e2e/cases/tolvane_filters_and_averages/expected.files/table.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$python" "$root/scripts/plot_counts.py" "$table" "$table" -o "$work/plot" --min-depth 2 --log \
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
assert "minor-variant frequency" in svg and "depth" in svg
PY
done
printf 'not\ta\ttable\n' >"$work/bad.txt"
if "$python" "$root/scripts/plot_counts.py" "$work/bad.txt" -o "$work/bad" 2>"$work/stderr"; then
  fail "a file that is not a count table was accepted"
fi
grep -q "is not a Tolvane count table" "$work/stderr" || fail "no clear message: $(cat "$work/stderr")"
echo "plot test passed"
