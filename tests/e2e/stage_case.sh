#!/usr/bin/env bash
# Copies the input files of an end-to-end case into a work directory: the
# case's own files (not cmd, expected.* or inputs) and the shared inputs its
# `inputs` file names, as lines "SHARED LOCAL" for inputs/SHARED.
#   stage_case.sh CASE_DIR WORK_DIR
set -u
case_dir=$1
work=$2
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
