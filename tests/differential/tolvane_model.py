#!/usr/bin/python3
"""Differential test: Tolvane against an independent model of its rules.

  tolvane_model.py TOLVANE_BINARY [--cases N] [--seed S]

Generates random references, SAM lines (odd CIGARs, qualities, positions,
names) and options, runs the binary, and compares its console output, table
and consensus with what the model computes. For about a third of the cases,
the records that samtools takes are also stored in a BAM: Tolvane on the BAM
(one and three threads) must write what it writes for samtools' SAM text of
that BAM. Prints the first difference.
"""
import os
import subprocess
import sys

import numpy

from harness import SAMTOOLS, bam_and_text_differ, to_bam, decimal, parse_cigar, run_cases, split, write


def fmt(total, count):
    value = numpy.float32(total) / numpy.float32(count)
    return "%.6g" % float(value)


def model(names, seqs, lines, opts):
    bq, mq, lt, rt, with_indels = opts
    lengths = {}
    for n, s in zip(names, seqs):
        lengths[n] = max(lengths.get(n, 0), len(s))
    counts = {}  # (name, pos, letter) -> [count, qual, readpos]
    out, indels = [], 0
    for number, line in enumerate(lines, start=1):
        if not line or line[0] == "@":
            continue
        f = split(line, "\t")
        if len(f) < 11:
            return out + [f"Error: SAM line {number} has fewer than 11 fields."], None
        chrom, cigar, read, qual = f[2], f[5], f[9], f[10]
        if cigar == "*":
            continue
        ops = parse_cigar(cigar)
        no_seq = read == "*"  # SEQ "*": not stored, no bases
        if qual == "*":  # QUAL "*": no base has a quality
            qual = ""
        length = 0 if no_seq else len(read)
        if not no_seq and sum(c for o, c in ops if o in "MIS=X") != length:
            out.append("CIGAR parsing error.")
        if any(ch in "IDP" for ch in cigar):
            indels += 1
            if not with_indels:
                continue
        if no_seq:
            continue
        if chrom not in lengths or not decimal(f[4]) - 1 > mq:
            continue
        kept = [(o, c) for o, c in ops if o in "MIS=X" and c > 0]
        left = 0
        for o, c in kept:
            if o != "S":
                break
            left += c
        right = 0
        if all(o == "S" for o, c in kept):
            right = left
        else:
            for o, c in reversed(kept):
                if o != "S":
                    break
                right += c
        begin = lt + left
        end = length - right - rt
        ref = decimal(f[3]) - 1
        i = 0
        for o, c in ops:
            if i >= length:
                break
            if o in "M=X":
                for _ in range(min(c, length - i)):
                    ok = begin >= 0 and begin <= i < end and i < len(qual)
                    if ok:
                        q = ord(qual[i]) - 33 if ord(qual[i]) < 128 else ord(qual[i]) - 256 - 33
                        if q > bq and 0 <= ref < lengths[chrom] and read[i] in "ACGTN":
                            e = counts.setdefault((chrom, ref, read[i]), [0, 0, 0])
                            e[0] += 1
                            e[1] += q
                            e[2] += i + 1
                    i += 1
                    ref += 1
                continue
            if o in "IS":
                i += c
            elif o in "ND":
                ref += c
    table = ["Chr\tPos\tBase\tRefBase\tCount\tAvgQ\tAvgReadPos"]
    consensus = []
    for n, s in zip(names, seqs):
        for j, refbase in enumerate(s):
            for b in "ACGT":
                c, tq, tp = counts.get((n, j, b), [0, 0, 0])
                avg = f"{fmt(tq, c)}\t{fmt(tp, c)}" if c > 0 else "0\t0"
                table.append(f"{n}\t{j + 1}\t{b}\t{refbase}\t{c}\t{avg}\t")
        letters = []
        for j in range(len(s)):
            best = "N"
            for b in "ACGT":
                if counts.get((n, j, b), [0])[0] > counts.get((n, j, best), [0])[0]:
                    best = b
            letters.append(best)
        consensus.append(">" + n)
        text = "".join(letters)
        lines_out = [text[k:k + 70] for k in range(0, len(text), 70)]
        if len(text) % 70 == 0:
            lines_out.append("")
        consensus.extend(lines_out if text else [""])
    out += ["Writing base frequencies.", "Writing consensus reference.",
            f"Number of reads containing indels: {indels}", "!!!Hello World!!!"]
    return out, ("\n".join(table) + "\n", "\n".join(consensus) + "\n")


def random_case(rng):
    names = [rng.choice(["a", "b", "c", "ref one"]) .split()[0] for _ in range(rng.randint(1, 3))]
    seqs = ["".join(rng.choice("ACGTacgtN") for _ in range(rng.choice([0, 1, 5, 20, 70, 71]))) for _ in names]
    lines = []
    for k in range(rng.randint(0, 25)):
        length = rng.randint(0, 12)
        seq = "".join(rng.choice("ACGTACGTNacg=") for _ in range(length)) or "*"
        qual_len = rng.choice([len(seq), len(seq), len(seq), 1, max(0, len(seq) - 3)])
        qual = "".join(rng.choice("!#+5689?IJ\x7f") for _ in range(qual_len)) or "*"
        tokens = [f"{rng.randint(-2, 8)}{rng.choice('MMMMIDNSSHP=X')}" for _ in range(rng.randint(0, 4))]
        cigar = rng.choice(["".join(tokens) or "*", f"{length}M", f"2S{max(0, length - 2)}M", "*",
                            "99999999999M", f"{length}m", "3M2N" + f"{max(0, length - 3)}M"])
        pos = rng.choice([str(rng.randint(-1, 30)), "0", "99999999999", "x", " 5"])
        mapq = rng.choice(["60", "21", "22", "255", "0", "-99999999999", "x"])
        chrom = rng.choice(names + ["zz", "*"])
        lines.append("\t".join([f"r{k}", "0", chrom, pos, mapq, cigar, "*", "0", "0", seq, qual]))
        if rng.random() < 0.05:
            lines.append(rng.choice(["", "@CO\tx"]))
    opts = (rng.choice([0, 20, 40]), rng.choice([-5, 20, 58]), rng.choice([0, 0, 1, -1, 3]),
            rng.choice([0, 0, 2, -4, 100]), rng.random() < 0.5)
    return names, seqs, lines, opts


BINARY = []


def check_case(rng, binary, work):
    BINARY[:] = [binary]
    names, seqs, lines, opts = random_case(rng)
    write(work, "ref.fa", "".join(f">{name} desc\n{seq}\n" for name, seq in zip(names, seqs)))
    write(work, "in.sam", "\n".join(lines) + ("\n" if lines else ""), "latin-1")
    for out in ("t.txt", "c.fa"):
        if os.path.exists(os.path.join(work, out)):
            os.remove(os.path.join(work, out))
    bq, mq, lt, rt, with_indels = opts
    run = subprocess.run([binary, "-i", "in.sam", "-f", "ref.fa", "-o", "t.txt", "-s", "c.fa",
                          "-Q", str(bq), "-q", str(mq), "-l", str(lt), "-r", str(rt)] +
                         (["-d", "1"] if with_indels else []) +
                         ["-t", str(rng.choice([1, 1, 2, 3, 8]))],
                         cwd=work, capture_output=True)
    echo_lines = 12 if with_indels else 11
    printed = run.stdout.decode("latin-1").split("\n")[echo_lines:-1]
    printed = [p for p in printed if p not in ("Reading reference.", "Initializing data structure.",
                                               "Reading SAM file.")]
    expected, files = model(names, seqs, lines, opts)
    problem = None
    if printed != expected:
        problem = f"console differs:\n{printed}\n{expected}"
    elif files:
        got = (open(os.path.join(work, "t.txt"), encoding="latin-1").read(),
               open(os.path.join(work, "c.fa"), encoding="latin-1").read())
        if got != files:
            problem = "table or consensus differs"
    if not problem and SAMTOOLS and rng.random() < 0.3:
        problem = check_bam(work, names, lines, opts)
    if problem:
        return f"{problem}\nopts {opts}\nreference {list(zip(names, seqs))}\n" + "\n".join(lines)
    return None


def check_bam(work, names, lines, opts):
    """Records that samtools takes into a BAM give the table of the SAM text
    that samtools writes of that BAM: the record path equals the text path."""
    if not to_bam(work, names + ["zz"], lines):
        return None
    bq, mq, lt, rt, with_indels = opts
    return bam_and_text_differ(work, "b.txt", lambda source, threads: [
        BINARY[0], "-i", source, "-o", "b.txt", "-t", threads, "-f", "ref.fa", "-Q", str(bq),
        "-q", str(mq), "-l", str(lt), "-r", str(rt), "-d", "1" if with_indels else "0"])
    bq, mq, lt, rt, with_indels = opts
    args = ["-f", "ref.fa", "-Q", str(bq), "-q", str(mq), "-l", str(lt), "-r", str(rt),
            "-d", "1" if with_indels else "0"]
    outputs = []
    for source, threads in (("in.bam", "1"), ("in.bam", "3"), ("back.sam", "1")):
        run = subprocess.run([BINARY[0], "-i", source, "-o", "b.txt", "-t", threads] + args, cwd=work,
                             capture_output=True)
        table = open(os.path.join(work, "b.txt"), "rb").read() if run.returncode == 0 else b""
        outputs.append((run.returncode, run.stdout.replace(source.encode(), b"INPUT"), table))
    if outputs[0] != outputs[2] or outputs[1] != outputs[2]:
        return "BAM records and their SAM text differ"
    return None


if __name__ == "__main__":
    sys.exit(run_cases(check_case))
