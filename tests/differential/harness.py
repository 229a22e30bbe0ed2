"""What the differential tests share: the programs' text rules, and the loop
that runs a binary on random cases and stops at the first disagreement."""
import argparse
import os
import random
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
