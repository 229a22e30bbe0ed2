#!/usr/bin/env bash
# Every man page renders without a warning.
set -u
root=$1
status=0
for page in "$root"/man/*.1; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then echo "FAIL: $page: $warnings"; status=1; fi
  rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  grep -q "EXIT STATUS" <<<"$rendered" || { echo "FAIL: $page does not render"; status=1; }
  # The closing message must render exactly, not run together with its neighbours.
  grep -q "!!!Hello World!!!" <<<"$rendered" || { echo "FAIL: $page garbles !!!Hello World!!!"; status=1; }
  grep -q "HelloWorld" <<<"$rendered" && { echo "FAIL: $page renders HelloWorld"; status=1; }
done
# The version in each page's title is the programs' own (--version).
bin=${2:-}
if [ -n "$bin" ]; then
  for program in Tolvane Mervick Quellin; do
    title=$(grep -m1 '^\.TH' "$root/man/$program.1" | awk -F'"' '{ print $4 }')
    [ "$title" = "$("$bin/$program" --version)" ] ||
      { echo "FAIL: man/$program.1 says '$title', --version '$("$bin/$program" --version)'"; status=1; }
  done
fi
exit $status
