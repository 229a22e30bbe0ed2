"""What the differential tests share: the programs' text rules, and the loop
that runs a binary on random cases and stops at the first disagreement."""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

INT_MAX, INT_MIN = 2**31 - 1, -2**31


def decimal(text):
    """Leading white space, an optional sign, digits; saturated to 32 bits."""
    i = 0
    while i < len(text) and text[i] in " \t\n\v\f\r":
        i += 1
    sign = 1
    if i < len(text) and text[i] in "+-":
        sign = -1 if text[i] == "-" else 1
        i += 1
    digits = ""
    while i < len(text) and text[i] in "0123456789":
        digits += text[i]
        i += 1
    value = sign * int(digits) if digits else 0
    return max(INT_MIN, min(INT_MAX, value))


def split(text, sep):
    """The non-empty fields of `text`."""
    return [f for f in text.split(sep) if f]


def parse_cigar(cigar):
    """(operation, count) pairs; any other character joins the next count."""
    ops, count = [], ""
    for ch in cigar:
        if ch in "MIDNSHP=X":
            ops.append((ch, max(0, decimal(count))))
            count = ""
        else:
            count += ch
    return ops


def write(work, name, text, encoding="utf-8"):
    with open(os.path.join(work, name), "w", encoding=encoding) as f:
        f.write(text)


def run_cases(check_case):
    """Runs check_case(rng, binary, work) on --cases random cases; it returns
    None when the binary agrees with the model, else a report."""
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--cases", type=int, default=400)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    binary = os.path.abspath(args.binary)
    with tempfile.TemporaryDirectory() as work:
        for n in range(args.cases):
            report = check_case(rng, binary, work)
            if report:
                print(f"case {n}: {report}")
                return 1
    print(f"{args.cases} random cases agree with the model")
    return 0


if __name__ == "__main__":
    sys.exit("run one of the *_model.py tests")


SAMTOOLS = shutil.which("samtools")


def valid_record(line):
    """The lines that samtools stores in a BAM (it refuses a whole file for
    one line it cannot)."""
    f = line.split("\t")
    if len(f) < 11 or not re.fullmatch(r"\d{1,9}", f[3]) or not re.fullmatch(r"\d{1,3}", f[4]):
        return False
    if int(f[4]) > 255 or not re.fullmatch(r"\*|(\d{1,8}[MIDNSHP=X])+", f[5]):
        return False
    seq, qual = f[9], f[10]
    if seq == "*" and qual != "*":
        return False
    if seq != "*" and (not re.fullmatch(r"[A-Za-z=.]+", seq) or
                       (qual != "*" and (len(qual) != len(seq) or not re.fullmatch(r"[!-~]+", qual)))):
        return False
    if f[5] != "*" and seq != "*":
        used = sum(int(n) for n, op in re.findall(r"(\d+)([MIDNSHP=X])", f[5]) if op in "MIS=X")
        if used != len(seq):
            return False
    return True


def to_bam(work, names, lines):
    """Stores the records of `lines` that samtools takes in work/in.bam (with
    a header naming `names`) and samtools' SAM text of that BAM in
    work/back.sam; False when no record was taken."""
    header = "".join(f"@SQ\tSN:{n}\tLN:1000\n" for n in dict.fromkeys(names))
    kept = [l for l in lines if valid_record(l)]
    if not kept:
        return False
    write(work, "h.sam", header + "".join(l + "\n" for l in kept), "latin-1")
    made = subprocess.run([SAMTOOLS, "view", "--no-PG", "-b", "-o", "in.bam", "h.sam"], cwd=work,
                          capture_output=True)
    if made.returncode != 0:
        return False
    with open(os.path.join(work, "back.sam"), "wb") as f:
        subprocess.run([SAMTOOLS, "view", "in.bam"], cwd=work, stdout=f, check=True)
    return True


def bam_and_text_differ(work, output, command):
    """Runs command(source, threads) on work/in.bam with one and three threads
    and on work/back.sam with one; a message when the status, the console
    (the input's name aside) or `output` differ, else None."""
    results = []
    for source, threads in (("in.bam", "1"), ("in.bam", "3"), ("back.sam", "1")):
        path = os.path.join(work, output)
        if os.path.exists(path):
            os.remove(path)
        run = subprocess.run(command(source, threads), cwd=work, capture_output=True)
        written = open(path, "rb").read() if os.path.exists(path) else None
        results.append((run.returncode, run.stdout.replace(source.encode(), b"INPUT"), written))
    if results[0] != results[2] or results[1] != results[2]:
        return f"BAM records and their SAM text differ:\n{results}"
    return None
