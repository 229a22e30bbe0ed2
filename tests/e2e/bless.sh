#!/usr/bin/env bash
# Records what the built programs do now as a case's expectations. Review
# every recorded byte before committing: a case is only as good as its check.
#   bless.sh BIN CASE_DIR [OUTPUT_FILE ...]
set -u
bin=$(cd "$1" && pwd)
case_dir=$(cd "$2" && pwd)
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for f in "$case_dir"/* "$case_dir"/.[!.]*; do
  [ -e "$f" ] || continue
  case $(basename "$f") in cmd|expected.*|inputs) continue ;; esac
  cp -a "$f" "$work"/
done
if [ -f "$case_dir/inputs" ]; then
  while read -r shared local; do
    cp -a "$case_dir/../../inputs/$shared" "$work/$local"
  done <"$case_dir/inputs"
fi
export EXAMPLES
EXAMPLES=$(cd "$case_dir/../../../../examples" && pwd)
(cd "$work" && PATH="$bin:$PATH" bash "$case_dir/cmd" >"$case_dir/expected.stdout" </dev/null)
echo $? >"$case_dir/expected.status"
rm -rf "$case_dir/expected.files"
if [ $# -gt 0 ]; then
  mkdir -p "$case_dir/expected.files"
  for name in "$@"; do cp "$work/$name" "$case_dir/expected.files/"; done
fi
