#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Pass extra package names as arguments.
set -eu
packages=(g++ cmake make pkg-config libhts-dev samtools libgtest-dev libbenchmark-dev python3 "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
