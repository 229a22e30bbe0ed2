#!/usr/bin/python3
"""Differential test: Quellin against an independent model of its rules.

  quellin_model.py QUELLIN_BINARY [--cases N] [--seed S]

For about a third of the cases, the records that samtools takes are also
stored in a BAM, which must give (on one and three threads) what samtools'
SAM text of that BAM gives.
"""
import os
import subprocess
import sys

from harness import SAMTOOLS, bam_and_text_differ, to_bam, decimal, parse_cigar, run_cases, split, write


def signed(ch):
    return ord(ch) - 256 if ord(ch) >= 128 else ord(ch)


def record_base(rec, site, opts):
    """The base record `rec` shows at `site`, or None."""
    bq, _, lt, rt, _, _ = opts
    pos, cigar, seq, qual = rec
    if site < 0 or seq == "*":  # SEQ "*": not stored, no bases
        return None
    if qual == "*":  # QUAL "*": no base has a quality
        qual = ""
    ops = parse_cigar(cigar)
    kept = [(o, c) for o, c in ops if o in "MIS=X" and c > 0]
    left = 0
    for o, c in kept:
        if o != "S":
            break
        left += c
    if all(o == "S" for o, c in kept):
        right = left
    else:
        right = 0
        for o, c in reversed(kept):
            if o != "S":
                break
            right += c
    begin, end = lt + left, len(seq) - right - rt
    i, ref = 0, pos
    for o, c in ops:
        if o in "M=X":
            for _ in range(c):
                if ref == site and i < len(seq):
                    if begin >= 0 and begin <= i < end and i < len(qual) and signed(qual[i]) - 33 >= bq:
                        return seq[i]
                    return None
                i += 1
                ref += 1
        elif o in "IS":
            i += c
        elif o in "ND":
            ref += c
    return None


def model(sites, lines, header):
    """The groups the run evaluates, the error line that stops it, and the header."""
    out_file = []
    if header and sites:
        out_file.append("\t".join(str(s + 1) for s in sites) + "\n")
    groups, current, name = [], [], None
    for number, line in enumerate(lines, start=1):
        if not line or line[0] == "@":
            continue
        f = split(line, "\t")
        if len(f) < 11:  # the group still open is not evaluated
            return groups, f"Error: SAM line {number} has fewer than 11 fields.", out_file
        if current and f[0] == name:
            current.append(f)
        else:
            groups.append(current)
            current, name = [f], f[0]
    groups.append(current)
    return groups, None, out_file


def evaluate(group, sites, opts):
    bq, mq, lt, rt, chrom, with_indels = opts
    for f in group:
        if f[5] == "*" or decimal(f[1]) > 256 or f[2] != chrom or decimal(f[4]) - 1 < mq or \
                (not with_indels and any(ch in "IDP" for ch in f[5])):
            return "", False
    for f in group:
        if f[9] != "*" and sum(c for o, c in parse_cigar(f[5]) if o in "MIS=X") != len(f[9]):
            return "", True
    hap, nonempty = ["N"] * len(sites), False
    for i, s in enumerate(sites):
        for f in group:
            b = record_base((decimal(f[3]) - 1, f[5], f[9], f[10]), s, opts)
            if b is None:
                continue
            if hap[i] == "N":
                hap[i], nonempty = b, True
            elif hap[i] != b:
                hap[i] = "N"
    return ("".join(h + "\t" for h in hap) + "\n") if nonempty else "", False


def random_case(rng):
    sites_text = [rng.choice([str(rng.randint(0, 25)), "", "x", "-3", " 7"]) for _ in range(rng.randint(0, 6))]
    lines = []
    for k in range(rng.randint(0, 20)):
        length = rng.randint(0, 10)
        seq = "".join(rng.choice("ACGTNa") for _ in range(length)) or "*"
        qual = "".join(rng.choice("!+45?I\x90") for _ in range(rng.choice([len(seq), len(seq), 1]))) or "*"
        tokens = [f"{rng.randint(0, 6)}{rng.choice('MMMSSN=XHDIP')}" for _ in range(rng.randint(1, 3))]
        cigar = rng.choice(["".join(tokens), f"{length}M", f"{length}M", "*", "2M1I" + f"{max(0, length - 3)}M"])
        name = f"q{rng.randint(0, 4)}"
        flag = rng.choice(["99", "147", "256", "257", "1024", "0"])
        chrom = rng.choice(["c", "c", "c", "d"])
        pos = str(rng.randint(0, 20))
        mapq = rng.choice(["60", "20", "21", "255"])
        lines.append("\t".join([name, flag, chrom, pos, mapq, cigar, "=", "0", "0", seq, qual]))
        if rng.random() < 0.05:
            lines.append(rng.choice(["", "@SQ\tSN:c", "short\tline"]))
    opts = (rng.choice([0, 20, 40]), rng.choice([20, 0]), rng.choice([0, 0, 1, -2]), rng.choice([0, 0, 1, -1]), "c",
            rng.random() < 0.5)
    return sites_text, lines, opts, rng.random() < 0.5


def check_case(rng, binary, work):
    sites_text, lines, opts, header = random_case(rng)
    sites = [decimal(t) - 1 for t in sites_text]
    write(work, "sites.txt", "".join(t + "\n" for t in sites_text))
    write(work, "in.sam", "".join(l + "\n" for l in lines), "latin-1")
    bq, mq, lt, rt, chrom, with_indels = opts
    cmd = [binary, "-s", "in.sam", "-i", "sites.txt", "-c", chrom, "-o", "out.txt", "-Q", str(bq),
           "-q", str(mq), "-l", str(lt), "-r", str(rt)] + (["-h", "1"] if header else []) + \
          (["-d", "1"] if with_indels else []) + ["-t", str(rng.choice([1, 1, 2, 3, 8]))]
    run = subprocess.run(cmd, cwd=work, capture_output=True)
    printed = run.stdout.decode("latin-1").split("\n")[(15 if with_indels else 14):-1]
    groups, error, out_file = model(sites, lines, header)
    expected_printed = []
    for group in groups:
        line, cigar_error = evaluate(group, sites, opts)
        if cigar_error:
            expected_printed.append("CIGAR parsing error.")
            error = "stopped"
            break
        out_file.append(line)
    if error and error != "stopped":
        expected_printed.append(error)
    if not error:
        expected_printed.append("!!!Hello World!!!")
    got_file = open(os.path.join(work, "out.txt"), encoding="latin-1").read()
    if printed != expected_printed or got_file != "".join(out_file) or run.returncode != (1 if error else 0):
        return (f"differs\nprinted {printed}\nexpected {expected_printed}\n"
                f"file {got_file!r}\nexpected {''.join(out_file)!r}\nopts {opts} sites {sites_text}\n"
                + "\n".join(lines))
    # The records that samtools takes into a BAM give what their SAM text gives.
    if SAMTOOLS and rng.random() < 0.3 and to_bam(work, ["c", "d"], lines):
        problem = bam_and_text_differ(work, "b.txt", lambda source, threads: [
            binary, "-s", source, "-i", "sites.txt", "-c", chrom, "-o", "b.txt", "-Q", str(bq),
            "-q", str(mq), "-l", str(lt), "-r", str(rt), "-h", "1" if header else "0",
            "-d", "1" if with_indels else "0", "-t", threads])
        if problem:
            return f"{problem}\nopts {opts} sites {sites_text}\n" + "\n".join(lines)
    return None


if __name__ == "__main__":
    sys.exit(run_cases(check_case))
