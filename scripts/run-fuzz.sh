#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for FUZZ_SECONDS (default 20),
# seeded with the inputs of the end-to-end cases. Fails on any finding; the
# input that caused it is left in build-fuzz/artifacts/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-20}
if ! command -v clang++ >/dev/null; then
  bash "$root/scripts/install-deps.sh" clang libclang-rt-14-dev
fi
build=$root/build-fuzz
CXX=clang++ cmake -S "$root" -B "$build" -DBUILD_FUZZERS=ON -DBUILD_TESTS=OFF -DBUILD_BENCHMARKS=OFF \
  -DENABLE_SANITIZERS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

cases=$root/tests/e2e/cases
corpus=$build/corpus
rm -rf "$corpus" "$build/artifacts"
mkdir -p "$corpus" "$build/artifacts"
seed() {  # seed TARGET NAME FILE...: the files joined by the part separator
  mkdir -p "$corpus/$1"
  local out=$corpus/$1/$2
  shift 2
  : >"$out"
  local first=1
  for f in "$@"; do
    [ $first = 1 ] || printf '\001' >>"$out"
    cat "$f" >>"$out"
    first=0
  done
}
n=0
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
for case_dir in "$cases"/*/; do
  n=$((n + 1))
  # The case's own files and the shared inputs it names, under their names.
  dir=$staging/$n/
  mkdir -p "$dir"
  bash "$root/tests/e2e/stage_case.sh" "$case_dir" "$dir"
  for f in "$dir"*; do
    [ -f "$f" ] || continue
    case $(basename "$f") in
      *.sam | sam*.test) seed fuzz_read_sam "$n" "$f"; seed fuzz_string_split "$n" "$f"
        cut -f6 "$f" >"$corpus/cigars.$n" 2>/dev/null; mkdir -p "$corpus/fuzz_expand_cigar"
        mv "$corpus/cigars.$n" "$corpus/fuzz_expand_cigar/$n" ;;
      *.fa | ref.test) seed fuzz_fasta "$n" "$f" ;;
      *.bed | bed.test | *.gff3 | *.gff | *.gbk) seed fuzz_bed "$n" "$f" ;;
      sites.txt | in-v2.test) seed fuzz_query_sites "$n" "$f" ;;
    esac
  done
  ref=$(ls "$dir"*.fa "$dir"ref.test 2>/dev/null | head -1 || true)
  reads=$(ls "$dir"*.sam "$dir"sam*.test 2>/dev/null | head -1 || true)
  bed=$(ls "$dir"*.bed "$dir"bed.test 2>/dev/null | head -1 || true)
  variants=$(ls "$dir"var*.txt "$dir"var.test 2>/dev/null | head -1 || true)
  sites=$(ls "$dir"sites.txt "$dir"in-v2.test 2>/dev/null | head -1 || true)
  [ -n "$ref" ] && [ -n "$reads" ] && seed fuzz_tally "$n" "$ref" "$reads"
  [ -n "$ref" ] && [ -n "$bed" ] && [ -n "$variants" ] && seed fuzz_variant_line "$n" "$ref" "$bed" "$variants"
  [ -n "$sites" ] && [ -n "$reads" ] && seed fuzz_read_pair "$n" "$sites" "$reads"
  # Whole runs: the option bytes (program, flags, -Q 20, -q 0, -l 0, -r 0),
  # then reference, reads, sites, BED and variants, empty where missing.
  none=/dev/null
  [ -n "$ref" ] && [ -n "$reads" ] && printf '\000\000\034\010\010\010' >"$dir/opts.0" &&
    seed fuzz_programs "t$n" "$dir/opts.0" "$ref" "$reads" $none $none $none
  [ -n "$sites" ] && [ -n "$reads" ] && printf '\001\010\034\010\010\010' >"$dir/opts.1" &&
    seed fuzz_programs "q$n" "$dir/opts.1" $none "$reads" "$sites" $none $none
  [ -n "$ref" ] && [ -n "$bed" ] && [ -n "$variants" ] && printf '\002\002' >"$dir/opts.2" &&
    seed fuzz_programs "m$n" "$dir/opts.2" "$ref" $none $none "$bed" "$variants"
done

# Whole input files in every encoding the readers tell apart: the example
# data as plain text and, when the peer tools are there, as gzip, BGZF, BAM,
# VCF and BCF, cut short too (the first 40 lines keep them small).
files=$corpus/fuzz_input_file
mkdir -p "$files"
head -40 "$root/examples/reads.sam" >"$files/reads.sam"
cp "$root/examples/reference.fa" "$root/examples/genes.bed" "$files/"
gzip -c "$files/reads.sam" >"$files/reads.sam.gz"
if command -v samtools >/dev/null && command -v bgzip >/dev/null && command -v bcftools >/dev/null; then
  bgzip -c "$files/reads.sam" >"$files/reads.sam.bgz"
  samtools view -b -o "$files/reads.bam" "$files/reads.sam" 2>/dev/null
  samtools sort -o "$files/sorted.bam" "$files/reads.sam" 2>/dev/null
  bcftools mpileup -f "$files/reference.fa" "$files/sorted.bam" 2>/dev/null >"$files/calls.vcf"
  bcftools view -O b -o "$files/calls.bcf" "$files/calls.vcf" 2>/dev/null
  bgzip -c "$files/calls.vcf" >"$files/calls.vcf.gz"
  for f in reads.bam reads.sam.bgz calls.bcf; do head -c -28 "$files/$f" >"$files/cut.$f"; done
fi
# CRAM: the end-to-end cases' files, corrupt ones included.
cp "$cases"/cram_*/*.cram "$files/"
rm -f "$files"/*.fai "$files"/*.gzi
# Quellin's two-pass grouping of coordinate-sorted reads, with haplotype counts.
if command -v samtools >/dev/null; then
  samtools sort -O sam -o "$staging/sorted.sam" "$root/examples/reads.sam" 2>/dev/null
  printf '\001\010\034\010\010\010' >"$staging/opts.sorted"
  seed fuzz_programs sorted "$staging/opts.sorted" /dev/null "$staging/sorted.sam" \
    "$root/examples/sites.txt" /dev/null /dev/null
fi

# The targets that work on real files keep them under the script's own
# temporary directory, which goes even when a finding stops a target.
export TMPDIR=$staging
status=0
for target in fuzz_string_split fuzz_fasta fuzz_read_sam fuzz_expand_cigar fuzz_tally \
  fuzz_bed fuzz_variant_line fuzz_query_sites fuzz_read_pair fuzz_input_file fuzz_output_paths \
  fuzz_programs; do
  mkdir -p "$corpus/$target"
  echo "fuzzing $target for ${seconds}s"
  if ! "$build/bin/$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 \
    -malloc_limit_mb=512 -max_len=16384 -artifact_prefix="$build/artifacts/$target-" \
    "$corpus/$target" >/dev/null 2>"$build/$target.log"; then
    echo "FINDING in $target:"; tail -30 "$build/$target.log"; status=1
  fi
done
[ $status = 0 ] && echo "fuzzing found nothing"
exit $status
