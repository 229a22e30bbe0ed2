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
bash "$(dirname "$0")/stage_case.sh" "$case_dir" "$work"
export EXAMPLES
EXAMPLES=$(cd "$case_dir/../../../../examples" && pwd)
(cd "$work" && PATH="$bin:$PATH" bash "$case_dir/cmd" >"$case_dir/expected.stdout" </dev/null)
echo $? >"$case_dir/expected.status"
rm -rf "$case_dir/expected.files"
if [ $# -gt 0 ]; then
  mkdir -p "$case_dir/expected.files"
  for name in "$@"; do cp "$work/$name" "$case_dir/expected.files/"; done
fi
