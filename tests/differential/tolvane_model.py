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
from fractions import Fraction

import numpy

from harness import SAMTOOLS, bam_and_text_differ, to_bam, decimal, parse_cigar, run_cases, split, write


def fmt(total, count):
    value = numpy.float32(total) / numpy.float32(count)
    return "%.6g" % float(value)


def quality(qual, i):
    """The Phred value of QUAL character i, the character taken as signed."""
    return ord(qual[i]) - 33 if ord(qual[i]) < 128 else ord(qual[i]) - 256 - 33


def model(names, seqs, lines, opts, extra):
    bq, mq, lt, rt, with_indels = opts
    consensus_indels, min_depth, min_fraction, skipped, extended = extra
    with_indels = with_indels or consensus_indels
    # Deletions, insertions and strands are counted for -e and -c.
    keep_extras = extended or consensus_indels
    lengths = {}
    for n, s in zip(names, seqs):
        lengths[n] = max(lengths.get(n, 0), len(s))
    counts = {}  # (name, pos, letter) -> [count, qual, readpos]; letters DEL, INS too
    reverse = {}  # (name, pos, letter) -> reverse-strand count
    inserted = {}  # (name, pos) -> {sequence: reads}
    out, indels = [], 0

    def add(key, q, readpos, on_reverse):
        e = counts.setdefault(key, [0, 0, 0])
        e[0] += 1
        e[1] += q
        e[2] += readpos
        if on_reverse and keep_extras:
            reverse[key] = reverse.get(key, 0) + 1
    for number, line in enumerate(lines, start=1):
        if not line or line[0] == "@":
            continue
        f = split(line, "\t")
        if len(f) < 11:
            return out + [f"Error: SAM line {number} has fewer than 11 fields."], None
        chrom, cigar, read, qual = f[2], f[5], f[9], f[10]
        flag = decimal(f[1])
        # -F: the record is skipped as if it were not there.
        if flag & skipped:
            continue
        on_reverse = bool(flag & 16)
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

        def inside(k):
            return begin >= 0 and begin <= k < end

        ref = decimal(f[3]) - 1
        size = lengths[chrom]
        i = 0
        for o, c in ops:
            if i >= length:
                break
            if o in "M=X":
                for _ in range(min(c, length - i)):
                    if inside(i) and i < len(qual):
                        q = quality(qual, i)
                        if q > bq and 0 <= ref < size and read[i] in "ACGTN":
                            add((chrom, ref, read[i]), q, i + 1, on_reverse and read[i] != "N")
                    i += 1
                    ref += 1
                continue
            if o == "I" and keep_extras:
                after = i + c
                good = c > 0 and i > 0 and after < length and inside(i - 1) and inside(after)
                good = good and 0 <= ref - 1 < size
                good = good and all(k < len(qual) and quality(qual, k) > bq for k in range(i, after))
                if good:
                    add((chrom, ref - 1, "INS"), max(quality(qual, i), 0), i + 1, on_reverse)
                    if consensus_indels:
                        text = read[i:after].upper()
                        seen = inserted.setdefault((chrom, ref - 1), {})
                        seen[text] = seen.get(text, 0) + 1
            if o == "D" and keep_extras and i > 0 and i < length and inside(i - 1) and inside(i):
                q = quality(qual, i - 1) if i - 1 < len(qual) else 0
                for pos in range(max(ref, 0), min(ref + c, size)):
                    add((chrom, pos, "DEL"), max(q, 0), i, on_reverse)
            if o in "IS":
                i += c
            elif o in "ND":
                ref += c
    header = "Chr\tPos\tBase\tRefBase\tCount\tAvgQ\tAvgReadPos"
    table = [header + ("\tForward\tReverse" if extended else "")]
    rows = "ACGT" if not extended else ["A", "C", "G", "T", "DEL", "INS"]
    consensus = []
    for n, s in zip(names, seqs):
        for j, refbase in enumerate(s):
            for b in rows:
                c, tq, tp = counts.get((n, j, b), [0, 0, 0])
                avg = f"{fmt(tq, c)}\t{fmt(tp, c)}" if c > 0 else "0\t0"
                strands = ""
                if extended:
                    r = reverse.get((n, j, b), 0)
                    strands = f"\t{c - r}\t{r}"
                table.append(f"{n}\t{j + 1}\t{b}\t{refbase}\t{c}\t{avg}{strands}\t")
        letters = []
        for j in range(len(s)):
            count = {b: counts.get((n, j, b), [0])[0] for b in "ACGTN"}
            best = "N"
            for b in "ACGT":
                if count[b] > count[best]:
                    best = b
            votes = sum(count.values())
            winner = count[best]
            deleted = False
            if consensus_indels:
                dels = counts.get((n, j, "DEL"), [0])[0]
                votes += dels
                if dels > winner:
                    deleted, winner = True, dels
            if votes < min_depth or Fraction(winner) < min_fraction * votes:
                letters.append("N")
                continue
            if not deleted:
                letters.append(best)
            if consensus_indels and 2 * counts.get((n, j, "INS"), [0])[0] > votes:
                seen = inserted.get((n, j), {})
                if seen:
                    letters.append(min(seen, key=lambda t: (-seen[t], t.encode("latin-1"))))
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
        flag = rng.choice(["0", "0", "16", "16", "1024", "1040", "256", "2048", "4", "x"])
        lines.append("\t".join([f"r{k}", flag, chrom, pos, mapq, cigar, "*", "0", "0", seq, qual]))
        if rng.random() < 0.05:
            lines.append(rng.choice(["", "@CO\tx"]))
    opts = (rng.choice([0, 20, 40]), rng.choice([-5, 20, 58]), rng.choice([0, 0, 1, -1, 3]),
            rng.choice([0, 0, 2, -4, 100]), rng.random() < 0.5)
    # -c, -m, -p (as written), -F (as written), -e
    extra = (rng.random() < 0.4, rng.choice([0, 0, 1, 2, 3]),
             rng.choice([None, None, "0.5", "0.75", "1", "0", ".3", "0.6667"]),
             rng.choice([None, None, "0x400", "0xF04", "16", "1024"]), rng.random() < 0.4)
    return names, seqs, lines, opts, extra


def random_pileup_case(rng):
    """Reads drawn from one reference, with the same few insertions and
    deletions in many of them, so that indels win consensus votes."""
    names, seqs, _, opts, extra = random_case(rng)
    name = "p"
    ref = "".join(rng.choice("ACGT") for _ in range(rng.randint(20, 60)))
    names, seqs = [name] + names[:1], [ref] + seqs[:1]
    # Shared events: (position, "I", sequence) or (position, "D", length).
    events = []
    for _ in range(rng.randint(1, 3)):
        at = rng.randint(2, len(ref) - 3)
        if rng.random() < 0.5:
            events.append((at, "I", "".join(rng.choice("ACGTacgt") for _ in range(rng.randint(1, 3)))))
        else:
            events.append((at, "D", rng.randint(1, 3)))
    lines = []
    for k in range(rng.randint(3, 30)):
        start = rng.randint(0, len(ref) - 8)
        stop = rng.randint(start + 5, len(ref))
        seq, ops = "", []
        j = start
        while j < stop:
            event = next((e for e in events if e[0] == j and rng.random() < 0.8), None)
            if event and event[1] == "D" and j + event[2] < stop:
                ops.append(("D", event[2]))
                j += event[2]
                continue
            seq += ref[j] if rng.random() < 0.9 else rng.choice("ACGTN")
            ops.append(("M", 1))
            if event and event[1] == "I" and j + 1 < stop:
                text = event[2] if rng.random() < 0.8 else rng.choice(["A", "CC", "acg"])
                seq += text
                ops.append(("I", len(text)))
            j += 1
        # Merge runs of one operation into the CIGAR text.
        cigar, last, run = "", None, 0
        for o, c in ops:
            if o == last:
                run += c
            else:
                if last:
                    cigar += f"{run}{last}"
                last, run = o, c
        cigar += f"{run}{last}"
        if rng.random() < 0.2:
            cigar = "2S" + cigar
            seq = "GG" + seq
        qual = "".join(rng.choice("IIII5?#") for _ in seq)
        flag = rng.choice(["0", "16", "1024", "0", "16"])
        lines.append("\t".join([f"q{k}", flag, name, str(start + 1), "60", cigar, "*", "0", "0",
                                 seq, qual]))
    return names, seqs, lines, opts, extra


BINARY = []


def check_case(rng, binary, work):
    BINARY[:] = [binary]
    if rng.random() < 0.5:
        names, seqs, lines, opts, extra = random_case(rng)
    else:
        names, seqs, lines, opts, extra = random_pileup_case(rng)
    write(work, "ref.fa", "".join(f">{name} desc\n{seq}\n" for name, seq in zip(names, seqs)))
    write(work, "in.sam", "\n".join(lines) + ("\n" if lines else ""), "latin-1")
    for out in ("t.txt", "c.fa"):
        if os.path.exists(os.path.join(work, out)):
            os.remove(os.path.join(work, out))
    bq, mq, lt, rt, with_indels = opts
    consensus_indels, min_depth, fraction, mask, extended = extra
    added = ((["-c", "1"] if consensus_indels else []) + (["-m", str(min_depth)] if min_depth else []) +
             (["-p", fraction] if fraction else []) + (["-F", mask] if mask else []) +
             (["-e", "1"] if extended else []))
    run = subprocess.run([binary, "-i", "in.sam", "-f", "ref.fa", "-o", "t.txt", "-s", "c.fa",
                          "-Q", str(bq), "-q", str(mq), "-l", str(lt), "-r", str(rt)] +
                         (["-d", "1"] if with_indels else []) + added +
                         ["-t", str(rng.choice([1, 1, 2, 3, 8]))],
                         cwd=work, capture_output=True)
    # The echo: eleven lines, and one for each option given.
    echo_lines = 11 + with_indels + len(added) // 2
    printed = run.stdout.decode("latin-1").split("\n")[echo_lines:-1]
    printed = [p for p in printed if p not in ("Reading reference.", "Initializing data structure.",
                                               "Reading SAM file.")]
    model_extra = (consensus_indels, min_depth, Fraction(fraction) if fraction else Fraction(0),
                   int(mask, 0) if mask else 0, extended)
    expected, files = model(names, seqs, lines, opts, model_extra)
    problem = None
    if printed != expected:
        problem = f"console differs:\n{printed}\n{expected}"
    elif files:
        got = (open(os.path.join(work, "t.txt"), encoding="latin-1").read(),
               open(os.path.join(work, "c.fa"), encoding="latin-1").read())
        if got != files:
            problem = "table or consensus differs"
    if not problem and SAMTOOLS and rng.random() < 0.3:
        problem = check_bam(work, names, lines, opts, added)
    if problem:
        return (f"{problem}\nopts {opts} {added}\nreference {list(zip(names, seqs))}\n" +
                "\n".join(lines))
    return None


def check_bam(work, names, lines, opts, added):
    """Records that samtools takes into a BAM give the table of the SAM text
    that samtools writes of that BAM: the record path equals the text path."""
    if not to_bam(work, names + ["zz"], lines):
        return None
    bq, mq, lt, rt, with_indels = opts
    return bam_and_text_differ(work, "b.txt", lambda source, threads: [
        BINARY[0], "-i", source, "-o", "b.txt", "-t", threads, "-f", "ref.fa", "-Q", str(bq),
        "-q", str(mq), "-l", str(lt), "-r", str(rt), "-d", "1" if with_indels else "0"] + added)


if __name__ == "__main__":
    sys.exit(run_cases(check_case))
