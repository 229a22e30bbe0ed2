#!/usr/bin/env bash
# Installs the Debian packages the build needs, when missing; with --tests
# also what the test suite needs. Pass extra package names as arguments.
set -eu
packages=(g++ cmake make pkg-config libhts-dev libgtest-dev libbenchmark-dev python3 python3-matplotlib)
if [ "${1:-}" = "--tests" ]; then
  shift
  packages+=(samtools tabix bcftools minimap2 strace snakemake multiqc man-db groff-base gzip
    munge slurmctld slurmd slurm-client g++-aarch64-linux-gnu file
    art-nextgen-simulation-tools bowtie2 nanolyse python3-biopython kaptive-data dpkg-dev)
fi
packages+=("$@")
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
