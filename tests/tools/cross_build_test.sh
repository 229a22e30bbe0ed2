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

fail=0
sources=$(cd "$src" && ls common/src/*.cpp tolvane/src/Tolvane/*.cpp mervick/src/Mervick/*.cpp \
  quellin/src/Quellin/*.cpp)
for compiler in "${compilers[@]}"; do
  built=0
  for file in $sources; do
    dir=$(dirname "$file")
    if ! $compiler -std=c++20 -O1 -Wall -Wextra -Werror -c "$src/$file" -o "$work/out.o" \
      -I "$src/common/src" -I "$src/$dir" -isystem "$work/include" 2>"$work/err"; then
      echo "FAIL: $compiler: $file"
      head -20 "$work/err"
      fail=1
    else
      built=$((built + 1))
    fi
  done
  # An object for the right machine, not the host's.
  file "$work/out.o" 2>/dev/null | grep -q -i "aarch64" ||
    { command -v file >/dev/null && { echo "FAIL: $compiler did not make aarch64 objects"; fail=1; }; }
  echo "$compiler: $built files compiled for aarch64"
done
exit $fail
