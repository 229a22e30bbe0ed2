#!/usr/bin/env python3
"""Compares the A, C, G and T counts of a count table with samtools mpileup's
pileup of the same alignments, position by position.

  compare_mpileup.py [--extended] TABLE PILEUP

PILEUP is the output of `samtools mpileup -f REF ...` on every position
(`-a`). With --extended, TABLE is an extended table (Tolvane -e 1) and
PILEUP was made with --reverse-del: the forward and reverse counts of A, C,
G and T, of the deletions (mpileup's * and #) and of the insertions after
each position (its +N entries) are compared too. Exits 1 at the first
position where the counts differ.
"""
import sys


def pileup_counts(bases, ref):
    """Counts per key (A, C, G, T, DEL, INS) and strand (0 forward, 1 reverse)."""
    counts = {(b, s): 0 for b in ("A", "C", "G", "T", "DEL", "INS") for s in (0, 1)}
    i = 0
    last_reverse = 0
    while i < len(bases):
        c = bases[i]
        if c == "^":  # read start, followed by its mapping quality
            i += 2
            continue
        if c in "+-":  # an insertion or deletion after the base just read
            j = i + 1
            while bases[j].isdigit():
                j += 1
            if c == "+":
                counts[("INS", last_reverse)] += 1
            i = j + int(bases[i + 1:j])
            continue
        if c in "$":
            i += 1
            continue
        if c in "*#":
            last_reverse = 1 if c == "#" else 0
            counts[("DEL", last_reverse)] += 1
            i += 1
            continue
        last_reverse = 1 if c == "," or c.islower() else 0
        if c in ".,":
            c = ref
        c = c.upper()
        if (c, last_reverse) in counts:
            counts[(c, last_reverse)] += 1
        i += 1
    return counts


def main():
    args = sys.argv[1:]
    extended = args[0] == "--extended"
    table, pileup = args[-2], args[-1]
    tolvane = {}
    with open(table) as f:
        next(f)
        for line in f:
            fields = line.split("\t")
            chrom, pos, base, count = fields[0], int(fields[1]), fields[2], int(fields[4])
            tolvane[(chrom, pos, base)] = (count, int(fields[7]), int(fields[8])) if extended \
                else (count,)
    keys = ("A", "C", "G", "T", "DEL", "INS") if extended else "ACGT"
    positions = 0
    with open(pileup) as f:
        for line in f:
            chrom, pos, ref, depth, bases = line.rstrip("\n").split("\t")[:5]
            # No read there: mpileup writes "*" for the empty pile.
            counts = pileup_counts(bases if depth != "0" else "", ref.upper())
            for b in keys:
                forward, reverse = counts[(b, 0)], counts[(b, 1)]
                theirs = (forward + reverse, forward, reverse) if extended else (forward + reverse,)
                ours = tolvane.get((chrom, int(pos), b), (0,) * len(theirs))
                if ours != theirs:
                    print(f"{chrom}:{pos} {b}: table {ours}, mpileup {theirs}")
                    return 1
            positions += 1
    total = sum(value[0] for value in tolvane.values())
    print(f"{positions} positions and {total} bases agree with samtools mpileup")
    return 0 if positions > 0 and total > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
