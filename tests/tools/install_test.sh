#!/usr/bin/env bash
# `cmake --install` puts the programs, the scripts (their module beside them,
# off PATH), the workflow and the man pages under the prefix.
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: install"; exit 1; }
for f in bin/Tolvane bin/Mervick bin/Quellin bin/plot_counts.py bin/summarize_counts.py \
  share/smallgenome-tools/scripts/count_table.py share/smallgenome-tools/workflow/Snakefile \
  share/man/man1/Tolvane.1 share/man/man1/Mervick.1 share/man/man1/Quellin.1; do
  [ -e "$prefix/$f" ] || { echo "FAIL: $f not installed"; exit 1; }
done
"$prefix/bin/Tolvane" 2>&1 | grep -q "Usage: Tolvane" || { echo "FAIL: installed Tolvane"; exit 1; }
"$prefix/bin/plot_counts.py" --help | grep -q "labels" || { echo "FAIL: installed plot script"; exit 1; }
grep -qx "bin: ../../bin" "$prefix/share/smallgenome-tools/workflow/config.yaml" ||
  { echo "FAIL: the installed workflow does not run the installed programs"; exit 1; }
echo "install test passed"
