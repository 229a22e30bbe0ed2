#!/usr/bin/env python3
"""Seeded paired-end reads with substitutions, insertions and deletions, as
two FASTQ files, for aligning with a real aligner in the tests.

  simulate_reads.py REF.fa PAIRS OUT_1.fq OUT_2.fq [--seed S] [--read-length L]
                    [--chimeras FRACTION]
"""
import argparse
import random


def read_fasta(path):
    names, seqs = [], []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith(">"):
                names.append(line[1:].split()[0])
                seqs.append([])
            elif names:
                seqs[-1].append(line)
    return names, ["".join(s) for s in seqs]


def mutate(seq, rng):
    """A sample haplotype: about 1 substitution in 200 bases, and some short
    insertions and deletions."""
    out = []
    i = 0
    while i < len(seq):
        r = rng.random()
        if r < 0.005:
            out.append(rng.choice([b for b in "ACGT" if b != seq[i]]))
        elif r < 0.0065:
            out.append(seq[i] + "".join(rng.choices("ACGT", k=rng.randint(1, 4))))
        elif r < 0.008:
            i += rng.randint(1, 4)
            continue
        else:
            out.append(seq[i])
        i += 1
    return "".join(out)


COMPLEMENT = str.maketrans("ACGT", "TGCA")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("ref")
    p.add_argument("pairs", type=int)
    p.add_argument("out1")
    p.add_argument("out2")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--read-length", type=int, default=100)
    p.add_argument("--chimeras", type=float, default=0.02)
    a = p.parse_args()
    rng = random.Random(a.seed)
    names, seqs = read_fasta(a.ref)
    haplotypes = [mutate(s, rng) for s in seqs]
    n = a.read_length
    with open(a.out1, "w") as f1, open(a.out2, "w") as f2:
        for k in range(a.pairs):
            h = rng.choice(haplotypes)
            insert = rng.randint(2 * n, 3 * n)
            if len(h) < insert:
                continue
            start = rng.randint(0, len(h) - insert)
            fragment = h[start:start + insert]
            if rng.random() < a.chimeras:
                # Two distant pieces joined: the aligner splits such a read
                # into a primary and a supplementary record.
                other = rng.randint(0, len(h) - insert)
                fragment = fragment[:n // 2] + h[other:other + insert - n // 2]
            r1 = fragment[:n]
            r2 = fragment[-n:].translate(COMPLEMENT)[::-1]
            for f, r in ((f1, r1), (f2, r2)):
                # Read errors at about 1 in 500 bases, with low qualities there.
                bases, quals = [], []
                for b in r:
                    if rng.random() < 0.002:
                        bases.append(rng.choice("ACGT"))
                        quals.append(chr(33 + rng.randint(2, 15)))
                    else:
                        bases.append(b)
                        quals.append(chr(33 + rng.randint(25, 40)))
                f.write(f"@p{k}\n{''.join(bases)}\n+\n{''.join(quals)}\n")


if __name__ == "__main__":
    main()
