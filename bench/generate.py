#!/usr/bin/env python3
"""Seeded generator of realistic inputs for the three programs.

  generate.py reference --preset virus|phage|bacterium|example OUT.fa
  generate.py reads REF.fa PAIRS OUT.sam [--read-length 150]
  generate.py genes REF.fa COUNT OUT.bed [--gff OUT.gff3]
  generate.py variants REF.fa BED COUNT OUT.txt [--vcf OUT.vcf]
  generate.py sites REF.fa CHROM COUNT OUT.txt

Every command takes --seed (default 1); the same seed gives the same file.
"""
import argparse
import bisect
import random

BASES = "ACGT"
PRESETS = {
    # name: list of (record name, length)
    "example": [("segment1", 1500), ("segment2", 900)],
    "virus": [(f"segment{i + 1}", n) for i, n in
              enumerate([2341, 2341, 2233, 1778, 1565, 1413, 1027, 890])],  # 13.5 kb
    "phage": [("phage", 50000)],
    "bacterium": [("chromosome", 5000000)],
}


def read_fasta(path):
    names, seqs, cur = [], [], []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith(">"):
                if names:
                    seqs.append("".join(cur))
                names.append(line[1:].split()[0])
                cur = []
            else:
                cur.append(line)
    if names:
        seqs.append("".join(cur))
    return names, seqs


def cmd_reference(args, rng):
    with open(args.out, "w") as out:
        for name, length in PRESETS[args.preset]:
            seq = "".join(rng.choices(BASES, k=length))
            out.write(f">{name} generated test sequence\n")
            for i in range(0, length, 70):
                out.write(seq[i:i + 70] + "\n")


def quality_pool(rng, length, count=2000):
    pool = []
    for _ in range(count):
        q = []
        for _ in range(length):
            r = rng.random()
            phred = rng.randint(30, 40) if r < 0.9 else rng.randint(2, 29)
            q.append(chr(phred + 33))
        pool.append("".join(q))
    return pool


def mutate(seq, rng, rate=0.01):
    """About `rate` sequencing errors per base, placed per read, not per base."""
    n = len(seq)
    errors = sum(1 for _ in range(max(1, int(n * rate * 2))) if rng.random() < 0.5)
    if not errors:
        return seq
    s = list(seq)
    for _ in range(errors):
        i = rng.randrange(n)
        s[i] = rng.choice([b for b in BASES if b != s[i]])
    return "".join(s)


def make_alignment(ref, pos, length, rng):
    """CIGAR, SEQ for a read starting at 0-based `pos`; most 150M."""
    r = rng.random()
    room = len(ref) - pos - length  # reference bases past the read, for deletions and skips
    if (r < 0.05 and room < 3) or (0.10 <= r < 0.105 and room < 200):
        r = 1.0
    if r < 0.05:  # insertion or deletion
        cut = rng.randint(20, length - 20)
        k = rng.randint(1, 3)
        if rng.random() < 0.5:
            seq = ref[pos:pos + cut] + "".join(rng.choices(BASES, k=k)) + ref[pos + cut:pos + length - k]
            return f"{cut}M{k}I{length - cut - k}M", seq
        seq = ref[pos:pos + cut] + ref[pos + cut + k:pos + length + k]
        return f"{cut}M{k}D{length - cut}M", seq
    if r < 0.10:  # soft clip at one end
        k = rng.randint(1, 20)
        seq = ref[pos:pos + length]
        clip = "".join(rng.choices(BASES, k=k))
        if rng.random() < 0.5:
            return f"{k}S{length - k}M", clip + seq[k:]
        return f"{length - k}M{k}S", seq[:length - k] + clip
    if r < 0.105:  # spliced
        cut = rng.randint(30, length - 30)
        gap = rng.randint(50, min(200, room))
        return f"{cut}M{gap}N{length - cut}M", ref[pos:pos + cut] + ref[pos + cut + gap:pos + length + gap]
    if r < 0.11:  # hard clip
        k = rng.randint(5, 30)
        return f"{k}H{length - k}M", ref[pos:pos + length - k]
    return f"{length}M", ref[pos:pos + length]


def cmd_reads(args, rng):
    names, seqs = read_fasta(args.ref)
    length = args.read_length
    cumulative, total = [], 0
    for s in seqs:
        total += max(1, len(s) - 2 * length)
        cumulative.append(total)
    pool = quality_pool(rng, length)
    with open(args.out, "w") as out:
        out.write("@HD\tVN:1.6\tSO:unsorted\n")
        for n, s in zip(names, seqs):
            out.write(f"@SQ\tSN:{n}\tLN:{len(s)}\n")
        out.write("@PG\tID:generate\tPN:generate.py\n")
        lines = []
        for p in range(args.pairs):
            k = bisect.bisect_right(cumulative, rng.randrange(total))
            ref, chrom = seqs[k], names[k]
            frag = max(length, min(int(rng.gauss(320, 40)), 600, len(ref)))
            start = rng.randrange(0, len(ref) - frag + 1)
            mates = []
            for m, mpos in ((0, start), (1, start + frag - length)):
                cigar, seq = make_alignment(ref, mpos, length, rng)
                seq = mutate(seq, rng)
                qual = pool[rng.randrange(len(pool))][:len(seq)]
                mapq = 60 if rng.random() < 0.9 else rng.randint(0, 30)
                mates.append((mpos, cigar, seq, qual, mapq))
            forward = rng.random() < 0.5
            flags = (99, 147) if forward else (163, 83)
            for m in range(2):
                mpos, cigar, seq, qual, mapq = mates[m]
                other = mates[1 - m][0]
                tlen = frag if m == 0 else -frag
                lines.append(f"read{p}\t{flags[m]}\t{chrom}\t{mpos + 1}\t{mapq}\t{cigar}\t=\t{other + 1}"
                             f"\t{tlen}\t{seq}\t{qual}\tNM:i:0\n")
            if len(lines) >= 20000:
                out.write("".join(lines))
                lines = []
        out.write("".join(lines))


def cmd_genes(args, rng):
    names, seqs = read_fasta(args.ref)
    chrom, seq = names[0], seqs[0]
    span = len(seq) // args.count
    genes = []
    for g in range(args.count):
        start = g * span + rng.randint(0, span // 10)
        blocks = rng.choice([1, 1, 2, 3])
        sizes, starts, offset = [], [], 0
        for b in range(blocks):
            size = rng.randint(30, max(31, span // (blocks + 1)))
            size -= size % 3 if blocks == 1 else 0
            sizes.append(size)
            starts.append(offset)
            offset += size + rng.randint(10, 40)
        end = start + starts[-1] + sizes[-1]
        if end > len(seq):
            break
        genes.append((chrom, start, end, f"gene{g + 1}", sizes, starts))
    with open(args.out, "w") as out:
        for chrom, start, end, name, sizes, starts in genes:
            out.write(f"{chrom}\t{start}\t{end}\t{name}\t0\t+\t{start}\t{end}\t0\t{len(sizes)}\t"
                      + ",".join(map(str, sizes)) + ",\t" + ",".join(map(str, starts)) + ",\n")
    if args.gff:
        with open(args.gff, "w") as out:
            out.write("##gff-version 3\n")
            for chrom, start, end, name, sizes, starts in genes:
                gid = f"gene:{name}"
                tid = f"transcript:{name}"
                out.write(f"{chrom}\tgen\tgene\t{start + 1}\t{end}\t.\t+\t.\tID={gid};Name={name};biotype=protein_coding\n")
                out.write(f"{chrom}\tgen\tmRNA\t{start + 1}\t{end}\t.\t+\t.\tID={tid};Parent={gid};biotype=protein_coding\n")
                phase = 0
                for size, off in zip(sizes, starts):
                    s = start + off + 1
                    out.write(f"{chrom}\tgen\tCDS\t{s}\t{s + size - 1}\t.\t+\t{phase}\tParent={tid}\n")
                    phase = (3 - (size - phase) % 3) % 3
    return genes


def cmd_variants(args, rng):
    names, seqs = read_fasta(args.ref)
    index = {n: s for n, s in zip(names, seqs)}
    genes = []
    with open(args.bed) as f:
        for line in f:
            c = line.rstrip("\n").split("\t")
            genes.append((c[0], int(c[1]), [int(x) for x in c[10].strip(",").split(",")],
                          [int(x) for x in c[11].strip(",").split(",")]))
    positions = []
    for _ in range(args.count):
        chrom, start, sizes, starts = genes[rng.randrange(len(genes))]
        if rng.random() < 0.9:
            b = rng.randrange(len(sizes))
            pos = start + starts[b] + rng.randrange(sizes[b])
        else:  # between or around genes
            pos = rng.randrange(len(index[chrom]))
        positions.append((chrom, pos))
    positions.sort()
    with open(args.out, "w") as out:
        for chrom, pos in positions:
            refbase = index[chrom][pos]
            alt = rng.choice([b for b in BASES if b != refbase])
            out.write(f"{chrom}\t{pos + 1}\t{alt}\t{refbase}\n")
    if args.vcf:
        with open(args.vcf, "w") as out:
            out.write("##fileformat=VCFv4.2\n")
            for n, s in zip(names, seqs):
                out.write(f"##contig=<ID={n},length={len(s)}>\n")
            out.write("#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n")
            seen = set()
            with open(args.out) as f:
                for line in f:
                    chrom, pos, alt, refbase = line.rstrip("\n").split("\t")
                    if (chrom, pos) in seen:
                        continue
                    seen.add((chrom, pos))
                    out.write(f"{chrom}\t{pos}\t.\t{refbase}\t{alt}\t.\t.\t.\n")


def cmd_sites(args, rng):
    names, seqs = read_fasta(args.ref)
    length = len(seqs[names.index(args.chrom)])
    with open(args.out, "w") as out:
        for pos in sorted(rng.sample(range(1, length + 1), args.count)):
            out.write(f"{pos}\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seed", type=int, default=1)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("reference"); p.add_argument("--preset", choices=PRESETS, required=True); p.add_argument("out")
    p = sub.add_parser("reads"); p.add_argument("ref"); p.add_argument("pairs", type=int); p.add_argument("out")
    p.add_argument("--read-length", type=int, default=150)
    p = sub.add_parser("genes"); p.add_argument("ref"); p.add_argument("count", type=int); p.add_argument("out")
    p.add_argument("--gff")
    p = sub.add_parser("variants"); p.add_argument("ref"); p.add_argument("bed"); p.add_argument("count", type=int)
    p.add_argument("out"); p.add_argument("--vcf")
    p = sub.add_parser("sites"); p.add_argument("ref"); p.add_argument("chrom"); p.add_argument("count", type=int)
    p.add_argument("out")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    {"reference": cmd_reference, "reads": cmd_reads, "genes": cmd_genes,
     "variants": cmd_variants, "sites": cmd_sites}[args.command](args, rng)


if __name__ == "__main__":
    main()
