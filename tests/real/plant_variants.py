#!/usr/bin/env python3
"""Plants substitutions, insertions and deletions in the first sequence of a
FASTA file, at least 150 bases apart and away from its ends.

  plant_variants.py REF.fa PLANTED.fa SUBSTITUTIONS INDELS [--seed S]

Writes the planted sequence under the reference's name, and prints one line
per variant: its 1-based reference position, kind and bases.
"""
import argparse
import random


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("reference")
    parser.add_argument("planted")
    parser.add_argument("substitutions", type=int)
    parser.add_argument("indels", type=int)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    lines = open(args.reference).read().split("\n")
    name = lines[0][1:].split()[0]
    seq = "".join(line.strip() for line in lines[1:] if line and not line.startswith(">"))
    seq = seq[:next((i for i, l in enumerate(lines[1:]) if l.startswith(">")), None) or len(seq)]
    count = args.substitutions + args.indels
    slots = rng.sample(range(2, (len(seq) - 1000) // 150), count)
    positions = sorted(500 + 150 * s + rng.randint(0, 50) for s in slots)
    kinds = ["S"] * args.substitutions + ["I"] * (args.indels // 2) + \
        ["D"] * (args.indels - args.indels // 2)
    rng.shuffle(kinds)
    out, last = [], 0
    for pos, kind in zip(positions, kinds):
        out.append(seq[last:pos])
        if kind == "S":
            alt = rng.choice([b for b in "ACGT" if b != seq[pos].upper()])
            out.append(alt)
            last = pos + 1
            print(f"{pos + 1}\tSNV\t{seq[pos]}>{alt}")
        elif kind == "I":
            inserted = "".join(rng.choice("ACGT") for _ in range(rng.randint(1, 5)))
            out.append(seq[pos] + inserted)
            last = pos + 1
            print(f"{pos + 1}\tinsertion\t+{inserted}")
        else:
            length = rng.randint(1, 5)
            out.append(seq[pos])
            last = pos + 1 + length
            print(f"{pos + 1}\tdeletion\t-{seq[pos + 1:pos + 1 + length]}")
    out.append(seq[last:])
    planted = "".join(out)
    with open(args.planted, "w") as f:
        f.write(f">{name}\n")
        for i in range(0, len(planted), 70):
            f.write(planted[i:i + 70] + "\n")


if __name__ == "__main__":
    main()
