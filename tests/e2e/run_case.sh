#!/usr/bin/env bash
# Runs one end-to-end case: the built programs on a copy of the case's input
# files, in a fresh directory. The case directory holds
#   cmd               the command line(s), run by bash with the programs on PATH
#   expected.stdout   every byte the run prints on standard output
#   expected.status   its exit status
#   expected.files/   every file the run must leave, byte for byte
#   expected.absent   (optional) names of files that must not exist afterwards
#   inputs            (optional) lines "SHARED LOCAL": inputs/SHARED, kept once
#                     for the cases that use the same file, is copied as LOCAL
# and any input files of its own. $EXAMPLES names the repository's example data. Nothing may be written on standard error.
set -u
bin=$(cd "$1" && pwd)
case_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
capture=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work" "$capture"' EXIT

bash "$(dirname "$0")/stage_case.sh" "$case_dir" "$work"

# Cases may read the example data in place instead of keeping copies.
export EXAMPLES
EXAMPLES=$(cd "$case_dir/../../../../examples" && pwd)
# With E2E_THREADS set, every program call also gets "-t N" (but a single
# argument, such as debug or --help, which must stay alone): the bytes must
# not change.
if [ -n "${E2E_THREADS:-}" ]; then
  wrappers=$(mktemp -d)
  for program in Tolvane Mervick Quellin; do
    printf '#!/usr/bin/env bash\nif [ $# -eq 1 ]; then exec "%s" "$1"; fi\nexec "%s" "$@" -t %s\n' \
      "$bin/$program" "$bin/$program" "$E2E_THREADS" >"$wrappers/$program"
    chmod +x "$wrappers/$program"
  done
  trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work" "$capture" "$wrappers"' EXIT
  bin=$wrappers
fi
cd "$work"
PATH="$bin:$PATH" timeout 60 bash "$case_dir/cmd" >"$capture/stdout" 2>"$capture/stderr" </dev/null
status=$?

fail=0
report() { echo "FAIL: $*"; fail=1; }
cmp -s "$capture/stdout" "$case_dir/expected.stdout" ||
  { report "standard output differs"; diff "$case_dir/expected.stdout" "$capture/stdout" | head -40; }
[ "$status" = "$(cat "$case_dir/expected.status")" ] ||
  report "exit status $status, expected $(cat "$case_dir/expected.status")"
[ -s "$capture/stderr" ] && { report "standard error is not empty"; head -5 "$capture/stderr"; }
if [ -d "$case_dir/expected.files" ]; then
  for f in "$case_dir"/expected.files/*; do
    [ -e "$f" ] || continue
    name=$(basename "$f")
    if [ ! -f "$work/$name" ]; then
      report "$name was not written"
    elif ! cmp -s "$f" "$work/$name"; then
      report "$name differs"; diff "$f" "$work/$name" | head -40
    fi
  done
fi
if [ -f "$case_dir/expected.absent" ]; then
  while read -r name; do
    [ -n "$name" ] && [ -e "$work/$name" ] && report "$name should not exist"
  done <"$case_dir/expected.absent"
fi
exit $fail
