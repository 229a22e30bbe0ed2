#!/usr/bin/env python3
"""Compares the A, C, G and T counts of a count table with samtools mpileup's
pileup of the same alignments, position by position.

  compare_mpileup.py TABLE PILEUP

PILEUP is the output of `samtools mpileup -f REF ...` on every position
(`-a`). Exits 1 at the first position where the counts differ.
"""
import sys


def pileup_counts(bases, ref):
    counts = {b: 0 for b in "ACGT"}
    i = 0
    while i < len(bases):
        c = bases[i]
        if c == "^":  # read start, followed by its mapping quality
            i += 2
            continue
        if c in "+-":  # an insertion or deletion after this position
            j = i + 1
            while bases[j].isdigit():
                j += 1
            i = j + int(bases[i + 1:j])
            continue
        if c in ".,":
            c = ref
        c = c.upper()
        if c in counts:
            counts[c] += 1
        i += 1
    return counts


def main():
    table, pileup = sys.argv[1], sys.argv[2]
    tolvane = {}
    with open(table) as f:
        next(f)
        for line in f:
            chrom, pos, base, _, count = line.split("\t")[:5]
            tolvane[(chrom, int(pos), base)] = int(count)
    positions = 0
    with open(pileup) as f:
        for line in f:
            chrom, pos, ref, _, bases = line.rstrip("\n").split("\t")[:5]
            counts = pileup_counts(bases, ref.upper())
            for b in "ACGT":
                if tolvane.get((chrom, int(pos), b), 0) != counts[b]:
                    print(f"{chrom}:{pos} {b}: table {tolvane.get((chrom, int(pos), b), 0)}, "
                          f"mpileup {counts[b]}")
                    return 1
            positions += 1
    total = sum(tolvane.values())
    print(f"{positions} positions and {total} bases agree with samtools mpileup")
    return 0 if positions > 0 and total > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
