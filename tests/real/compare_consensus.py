#!/usr/bin/env python3
"""Compares a consensus with the sequence it should be, through minimap2's
alignment of the one to the other (its cs tag).

  compare_consensus.py EXPECTED.fa CONSENSUS.fa

Prints the substitutions where the consensus has a base (not N), the indels
that are not next to an N stretch, and the share of the expected sequence
that the consensus covers with bases; exits 1 when there is any such
difference, or when the alignment leaves out more than 20 called bases (not
N) of the consensus.
"""
import re
import subprocess
import sys


def main():
    expected, consensus = sys.argv[1], sys.argv[2]
    paf = subprocess.run(["minimap2", "-c", "-x", "asm5", "--cs", "-N", "0", expected, consensus],
                         capture_output=True, text=True, check=True).stdout.strip().split("\n")
    primary = [line.split("\t") for line in paf if line and "tp:A:P" in line]
    if len(primary) != 1:
        print(f"{len(primary)} primary alignments of the consensus")
        return 1
    fields = primary[0]
    query_length, query_start, query_end = int(fields[1]), int(fields[2]), int(fields[3])
    cs = next(f[5:] for f in fields if f.startswith("cs:Z:"))
    substitutions, indels, matched = 0, 0, 0
    tokens = re.findall(r"(:[0-9]+|\*[a-z]{2}|[+-][a-z]+)", cs)
    for k, token in enumerate(tokens):
        if token[0] == ":":
            matched += int(token[1:])
        elif token[0] == "*":
            if token[2] != "n":  # the consensus has a base here
                substitutions += 1
                print(f"substitution {token}")
        else:
            # An indel beside an N stretch: an insertion left out after a
            # position that became N, or bases N stands for.
            near = tokens[max(0, k - 1):k + 2]
            if not any(t.startswith("*") and t[2] == "n" for t in near) and "n" not in token:
                indels += 1
                print(f"indel {token}")
    # The consensus's own N stretches at its ends are not aligned, nor are a
    # few bases called among them (at a depth of about 10 at the very ends).
    text = "".join(open(consensus).read().split("\n")[1:])
    unaligned = text[:query_start] + text[query_end:]
    called = sum(c not in "Nn" for c in unaligned)
    if called > 20:
        print(f"only {query_start}-{query_end} of {query_length} aligned, {called} bases outside")
        return 1
    target_length = int(fields[6])
    print(f"{matched} of {target_length} bases equal, {substitutions} substitutions, "
          f"{indels} indels")
    return 0 if substitutions == 0 and indels == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
