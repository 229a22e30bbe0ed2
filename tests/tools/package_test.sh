#!/usr/bin/env bash
# `cpack -G DEB` builds a Debian package; unpacked into a scratch root, its
# programs, scripts, man pages and workflow run from there and give what the
# build tree's programs give.
set -u
build=$1
. "$(dirname "$0")/../script_setup.sh"

cpack -G DEB -B "$work/pkg" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(tail -5 "$work/cpack.log")"
deb=$(ls "$work"/pkg/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no .deb written"
[ "$(dpkg-deb -f "$deb" Package)" = smallgenome-tools ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$("$build/bin/Tolvane" --version | awk '{ print $2 }')" ] ||
  fail "package version $(dpkg-deb -f "$deb" Version) is not the programs'"
dpkg-deb -f "$deb" Depends | grep -q libhts || fail "no dependency on htslib: $(dpkg-deb -f "$deb" Depends)"

root=$work/root
dpkg -x "$deb" "$root" || fail "dpkg -x"
share=$root/usr/share/smallgenome-tools
for f in usr/bin/Tolvane usr/bin/Mervick usr/bin/Quellin usr/bin/plot_counts.py usr/bin/summarize_counts.py \
  usr/share/man/man1/Tolvane.1 usr/share/man/man1/Mervick.1 usr/share/man/man1/Quellin.1 \
  usr/share/smallgenome-tools/scripts/count_table.py usr/share/smallgenome-tools/workflow/Snakefile \
  usr/share/smallgenome-tools/workflow/profiles/slurm/config.yaml usr/share/smallgenome-tools/examples/reads.sam; do
  [ -e "$root/$f" ] || fail "$f not in the package"
done
[ ! -e "$root/usr/bin/count_table.py" ] || fail "the count_table module is on PATH"

# The three programs, from the scratch root, on the packaged example data.
ex=$share/examples
for program in Tolvane Mervick Quellin; do
  [ "$("$root/usr/bin/$program" --version)" = "$("$build/bin/$program" --version)" ] ||
    fail "$program --version"
done
run_both() {  # NAME ARGS...: the packaged and the built program write the same files
  local name=$1 program=$2
  shift 2
  "$root/usr/bin/$program" "$@" -o "$work/$name.packaged" >"$work/$name.packaged.out" 2>&1 ||
    fail "packaged $program: $(cat "$work/$name.packaged.out")"
  "$build/bin/$program" "$@" -o "$work/$name.built" >/dev/null 2>&1 || fail "built $program"
  cmp -s "$work/$name.packaged" "$work/$name.built" || fail "packaged $program writes other bytes"
}
run_both counts Tolvane -i "$ex/reads.sam" -f "$ex/reference.fa"
run_both annotated Mervick -i "$ex/variants.txt" -f "$ex/reference.fa" -b "$ex/genes.bed"
run_both haplotypes Quellin -s "$ex/reads.sam" -i "$ex/sites.txt" -c segment1

# The man pages, found by man in the scratch root's manual tree.
for program in Tolvane Mervick Quellin; do
  MANWIDTH=80 man -M "$root/usr/share/man" -P cat "$program" 2>/dev/null | grep -q "EXIT STATUS" ||
    fail "man $program from the package"
done

# The scripts through their links in bin/, which find their module.
"$root/usr/bin/summarize_counts.py" "$work/counts.packaged" -o "$work/summary.tsv" >"$work/summary.out" 2>&1 ||
  fail "packaged summary: $(cat "$work/summary.out")"
grep -q "^counts	segment1	" "$work/summary.tsv" || fail "packaged summary rows: $(cat "$work/summary.tsv")"
if /usr/bin/python3 -c "import matplotlib" 2>/dev/null; then
  "$root/usr/bin/plot_counts.py" "$work/counts.packaged" -o "$work/plot" >"$work/plot.out" 2>&1 ||
    fail "packaged plot: $(cat "$work/plot.out")"
  [ -s "$work/plot.segment1.png" ] || fail "packaged plot wrote no figure"
fi

# The packaged workflow runs the packaged programs on the packaged examples.
if command -v snakemake >/dev/null; then
  (cd "$work" && snakemake -s "$share/workflow/Snakefile" --cores 2 \
    results/sampleA/summary.tsv >"$work/snakemake.log" 2>&1) ||
    fail "packaged workflow: $(tail -20 "$work/snakemake.log")"
  "$build/bin/Tolvane" -i "$ex/reads.sam" -f "$ex/reference.fa" -o "$work/workflow.counts" \
    -s "$work/workflow.fa" -q 20 -Q 20 -c 1 -m 10 -p 0.5 -F 0xF04 >/dev/null 2>&1 || fail "built Tolvane"
  cmp -s "$work/results/sampleA/counts.txt" "$work/workflow.counts" ||
    fail "the packaged workflow's table differs from the built Tolvane's"
else
  echo "SKIP: the packaged workflow (snakemake is not installed)"
fi
echo "1 passed, 0 failed"
