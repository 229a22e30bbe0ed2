#!/usr/bin/python3
"""Differential test: Mervick against an independent model of its rules.

  mervick_model.py MERVICK_BINARY [--cases N] [--seed S]
"""
import os
import subprocess
import sys

from harness import decimal, run_cases, split, write


ORDER = "TCAG"
CODE = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"


def translate(codon):
    if len(codon) != 3 or any(c not in ORDER for c in codon):
        return "X"
    return CODE[16 * ORDER.index(codon[0]) + 4 * ORDER.index(codon[1]) + ORDER.index(codon[2])]


COMPLEMENT = {"A": "T", "T": "A", "C": "G", "G": "C"}


def complement(base):
    return COMPLEMENT.get(base, base)


def read_bed(text, minus_strand):
    genes = []
    for line in text.split("\n")[:-1] if text.endswith("\n") else text.split("\n") if text else []:
        f = split(line, "\t")
        if len(f) < 12:
            return None, "BED file is not in accepted format."
        if f[5] != "+" and not (minus_strand and f[5] == "-"):
            return None, "This script does not accept negative-sense genes."
        n = decimal(f[9])
        sizes, starts = split(f[10], ","), split(f[11], ",")
        if n > 0 and (n > len(sizes) or n > len(starts)):
            return None, "BED file is not in accepted format."
        genes.append((f[0], decimal(f[1]), decimal(f[2]), f[3], [decimal(x) for x in sizes[:max(n, 0)]],
                      [decimal(x) for x in starts[:max(n, 0)]], f[5] == "-"))
    return genes, None


def chrpos(g, gene):
    """The chromosome position of gene position g, counted from the gene's 5'
    end: blocks in order, or for a minus-strand gene from the last block's
    end backwards. Past the gene end: the first base of its last block."""
    _, start, _, _, sizes, starts, minus = gene
    order = range(len(sizes) - 1, -1, -1) if minus else range(len(sizes))
    counter, pos = 0, 0
    for k in order:
        size = sizes[k]
        first = start + starts[k] + (size - 1 if minus else 0)
        pos = first
        if counter <= g < counter + size:
            return first - (g - counter) if minus else first + (g - counter)
        counter += size
    return pos


def annotate(line, names, seqs, genes, every_gene):
    f = split(line, "\t")
    if len(f) < 4:
        return None, "Variant file does not contain sufficient fields."
    chrom, pos, alt, ref = f[0], decimal(f[1]) - 1, f[2], f[3]
    gene, codon, refaa, altaa, syn, four = "none", -1, "Z", "Z", -1, -1
    out = ""
    for g in genes:
        c, start, end, name, sizes, starts, minus = g
        if not (c == chrom and start <= pos < end):
            continue
        if every_gene:
            codon, refaa, altaa, syn, four = -1, "Z", "Z", -1, -1
        gene = name
        for j in range(len(sizes)):
            if not (start + starts[j] <= pos < start + starts[j] + sizes[j]):
                continue
            if minus:
                genepos = start + starts[j] + sizes[j] - 1 - pos + sum(sizes[j + 1:])
            else:
                genepos = pos - starts[j] - start + sum(sizes[:j])
            q = abs(genepos) // 3 * (1 if genepos >= 0 else -1)
            codon, intpos = q, genepos - 3 * q
            if intpos < 0:
                return None, "Error in reading annotation."
            cstart = genepos - intpos
            refcodon = "NNN"
            for n, s in zip(names, seqs):
                if n != chrom:
                    continue
                vpos = chrpos(genepos, g)
                cps = [chrpos(cstart + m, g) for m in range(3)]
                if not all(0 <= p < len(s) for p in [pos, vpos] + cps):
                    return None, "Error in reading annotation."
                refcodon = "".join(complement(s[p]) if minus else s[p] for p in cps)
                if s[pos] != s[vpos]:
                    return None, "Error in reading annotation."
                if s[pos] != ref[0]:
                    return None, f"Invalid reference base at position {pos}."
            refaa = translate(refcodon)
            altbase = complement(alt[0]) if minus else alt[0]
            altaa = translate(refcodon[:intpos] + altbase + refcodon[intpos + 1:])
            syn = 1 if refaa == altaa else 0
            four = 1 if all(translate(refcodon[:intpos] + b + refcodon[intpos + 1:]) == refaa for b in ORDER) else 0
        if every_gene:
            out += f"{line}\t{gene}\t{codon + 1}\t{refaa}\t{altaa}\t{syn}\t{four}\n"
        elif codon != -1:
            break
    if every_gene and out:
        return out, None
    return f"{line}\t{gene}\t{codon + 1}\t{refaa}\t{altaa}\t{syn}\t{four}\n", None


def random_case(rng):
    names = [rng.choice(["s1", "s1", "s1", "s2"]) for _ in range(rng.randint(1, 2))]
    seqs = ["".join(rng.choice("ACGTACGTACGTacN") for _ in range(rng.randint(0, 30))) for _ in names]
    bed = ""
    for k in range(rng.randint(0, 5)):
        start = rng.randint(-2, 12)
        blocks = rng.randint(0, 3)
        sizes = [rng.choice([-1, 0] + list(range(1, 13)) * 3) for _ in range(blocks)]
        starts = [rng.randint(0, 12) for _ in range(blocks)]
        count = blocks + rng.choice([0] * 12 + [-1, 1])
        strand = rng.choice("+" * 30 + "-" * 20 + "*")
        bed += "\t".join([rng.choice(["s1", "s1", "s1", "s2"]), str(start), str(start + rng.randint(0, 25)), f"g{k}",
                          "0", strand, "0", "0", "0", str(count), ",".join(map(str, sizes)) + ",",
                          ",".join(map(str, starts)) + ","]) + "\n"
    lines = []
    for _ in range(rng.randint(1, 10)):
        chrom = rng.choice(["s1", "s1", "s1", "s2", "s3"])
        pos = rng.randint(0, 30)
        refbase = rng.choice("ACGT")
        for n, s in zip(names, seqs):
            if n == chrom and 0 < pos <= len(s) and rng.random() < 0.85:
                refbase = s[pos - 1]
        lines.append("\t".join([chrom, str(pos), rng.choice(["A", "C", "G", "T", "N", "GA"]), refbase]
                               + (["extra"] if rng.random() < 0.2 else [])))
    return names, seqs, bed, lines


def check_case(rng, binary, work):
    names, seqs, bed, lines = random_case(rng)
    minus_strand, every_gene = rng.random() < 0.5, rng.random() < 0.5
    write(work, "ref.fa", "".join(f">{a}\n{b}\n" for a, b in zip(names, seqs)))
    write(work, "genes.bed", bed)
    write(work, "var.txt", "".join(l + "\n" for l in lines))
    options = (["-n", "1"] if minus_strand else []) + (["-a", "yes"] if every_gene else [])
    run = subprocess.run([binary, "-i", "var.txt", "-f", "ref.fa", "-b", "genes.bed", "-o", "out.txt"]
                         + options, cwd=work, capture_output=True)
    printed = run.stdout.decode().split("\n")[8 + len(options) // 2:-1]
    genes, bed_error = read_bed(bed, minus_strand)
    expected, out, status = [], "", 0
    if bed_error:
        expected, status = [bed_error, "Error: BED annotation does not exist."], 1
    else:
        expected.append("Processing variant file.")
        for line in lines:
            text, error = annotate(line, names, seqs, genes, every_gene)
            if error:
                expected.append(error)
                status = 1
                break
            out += text
        if not status:
            expected.append("!!!Hello World!!!")
    got = open(os.path.join(work, "out.txt")).read() if not bed_error else ""
    if printed != expected or got != out or run.returncode != status:
        return (f"differs (-n {minus_strand}, -a {every_gene})\nprinted {printed}\nexpected {expected}\nfile {got!r}\nmodel {out!r}\n"
                f"reference {list(zip(names, seqs))}\nbed:\n{bed}variants:\n" + "\n".join(lines))
    return None


if __name__ == "__main__":
    sys.exit(run_cases(check_case))
