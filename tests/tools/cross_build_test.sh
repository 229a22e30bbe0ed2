#!/usr/bin/env bash
# Compiles every source file of the three programs and their library for
# 64-bit Arm (aarch64 Linux), with the cross g++ and with clang's aarch64
# target where they are installed: nothing in the tree may be x86-only.
# Skipped (status 77), with the reason, when neither compiler is there.
# Usage: cross_build_test.sh SOURCE_DIR
set -u
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
skip() { echo "SKIP: $*"; exit 77; }

compilers=()
command -v aarch64-linux-gnu-g++ >/dev/null && compilers+=("aarch64-linux-gnu-g++")
# clang takes its aarch64 headers and libraries from the cross g++'s tree.
if command -v clang++ >/dev/null && [ -d /usr/aarch64-linux-gnu/include ]; then
  compilers+=("clang++ --target=aarch64-linux-gnu")
fi
[ ${#compilers[@]} -gt 0 ] ||
  skip "no aarch64 compiler (scripts/install-deps.sh --tests installs g++-aarch64-linux-gnu)"
[ -f /usr/include/htslib/hts.h ] || skip "htslib's headers are not installed (libhts-dev)"

# htslib's headers alone, so that no other header of this machine's own
# architecture comes in.
mkdir -p "$work/include"
cp -r /usr/include/htslib "$work/include/"
# The header CMake generates from the project's version.
version=$(sed -n 's/^project(SmallGenomeTools VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
mkdir -p "$work/include/common"
sed "s/@PROJECT_VERSION@/$version/" "$src/common/src/common/Version.h.in" > "$work/include/common/Version.h"

fail=0
sources=$(cd "$src" && ls common/src/common/*.cpp tolvane/src/Tolvane/*.cpp mervick/src/Mervick/*.cpp \
  quellin/src/Quellin/*.cpp)
# One file: compiled to an object, kept under its own name, errors to a log.
# Four at a time: the rest of the suite runs beside this test.
compile_one() {
  local compiler=$1 file=$2 object
  object=$work/obj/$(echo "$compiler $file" | tr ' /=' '___').o
  $compiler -std=c++20 -O1 -Wall -Wextra -Werror -c "$src/$file" -o "$object" \
    -I "$src/common/src" -I "$src/$(dirname "$file")" -isystem "$work/include" \
    >"$object.log" 2>&1 || { echo "FAIL: $compiler: $file"; head -20 "$object.log"; }
}
export -f compile_one
export src work
mkdir -p "$work/obj"
for compiler in "${compilers[@]}"; do
  failures=$(printf '%s\n' $sources | xargs -P 4 -I{} bash -c 'compile_one "$0" "$1"' \
    "$compiler" {})
  if [ -n "$failures" ]; then
    echo "$failures"
    fail=1
  fi
  objects=$(ls "$work"/obj/$(echo "$compiler" | tr ' /=' '___')_*.o 2>/dev/null | wc -l)
  # Objects for the right machine, not the host's.
  for object in "$work"/obj/$(echo "$compiler" | tr ' /=' '___')_*.o; do
    if command -v file >/dev/null && ! file "$object" | grep -q -i aarch64; then
      echo "FAIL: $compiler made $(file -b "$object") for $object"
      fail=1
    fi
  done
  echo "$compiler: $objects of $(echo $sources | wc -w) files compiled for aarch64"
done
exit $fail
