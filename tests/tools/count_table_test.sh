#!/usr/bin/env bash
# The table reader of the scripts gives the same blocks, values and errors
# when it parses chunks in worker processes as in one process: tables cut
# into many small chunks, plain and bgzip, plain and extended, with several
# records, a name given twice, and broken ones.
set -u
root=$1
python=${2:-/usr/bin/python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$python" - "$root/scripts" "$work" <<'PY' || { echo "FAIL: the parallel reader"; exit 1; }
import os, random, struct, subprocess, sys, zlib
sys.path.insert(0, sys.argv[1])
import count_table as ct
work = sys.argv[2]
ct.CHUNK_BYTES = 4096  # many chunks, and rows cut at every place by some chunk

def table(name, records, extended=False, seed=1, breaks=()):
    rng = random.Random(seed)
    path = os.path.join(work, name)
    header = ct.EXTENDED_HEADER if extended else ct.HEADER
    lines = [header]
    for ref, length in records:
        for pos in range(1, length + 1):
            refbase = rng.choice("ACGTN")
            for base in ("ACGTDI" if extended else "ACGT"):
                count = rng.choice([0, 0, 1, 7, 30, 123456789012])
                extra = f"\t{count}\t0" if extended else ""
                lines.append(f"{ref}\t{pos}\t{base}\t{refbase}\t{count}\t{rng.randint(0, 41)}\t1.5{extra}\t")
    for at, text in breaks:
        lines[at] = text
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    bgzf(path, seed)
    return path

def bgzf(path, seed):
    """PATH.gz in BGZF blocks of 100 to 3,000 bytes, cut anywhere in a row."""
    rng = random.Random(seed)
    data = open(path, "rb").read()
    with open(path + ".gz", "wb") as out:
        at = 0
        while True:
            piece = data[at:at + rng.randint(100, 3000)]
            at += len(piece)
            compressor = zlib.compressobj(6, zlib.DEFLATED, -15)
            body = compressor.compress(piece) + compressor.flush()
            out.write(b"\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0" + struct.pack("<H", len(body) + 25) +
                      body + struct.pack("<II", zlib.crc32(piece), len(piece)))
            if not piece:
                break

def read(path, workers):
    """The records as read, blocks that continue one another joined (where
    blocks are cut depends on the chunks)."""
    ct._workers = lambda: workers
    records = []
    try:
        for name, first, depth, fraction in ct.read_blocks(path):
            if records and records[-1][0] == name and first == len(records[-1][1]):
                records[-1][1].extend(depth.tolist())
                records[-1][2].extend(fraction.tolist())
            else:
                assert first == 0, (path, name, first)
                records.append((name, depth.tolist(), fraction.tolist()))
        return records, None
    except ct.TableError as e:
        return None, str(e)

good = [
    table("one.txt", [("chr", 900)]),
    table("many.txt", [("a", 300), ("gi|1|ref|NC_1.1|", 1), ("b", 500), ("a", 200), ("c", 7)], seed=2),
    table("extended.txt", [("x", 400), ("y", 400)], extended=True, seed=3),
]
bad = [
    table("short.txt", [("chr", 600)], breaks=[(1777, "chr\t445\tG\tA\t1")]),
    table("letter.txt", [("chr", 600)], breaks=[(1201, "chr\t301\tT\tA\t1\t0\t0\t")]),
    table("number.txt", [("chr", 600)], breaks=[(2001, "chr\t501\tA\tA\t1x\t0\t0\t")]),
    table("tabs.txt", [("chr", 600)], breaks=[(999, "chr\t250\tG\tA\t1\t0\t0")]),
]
with open(os.path.join(work, "cut.txt"), "w") as f:  # a last position without its T row
    f.write(open(good[0]).read().rsplit("\n", 2)[0] + "\n")
bgzf(os.path.join(work, "cut.txt"), 4)
bad.append(os.path.join(work, "cut.txt"))
lines = open(good[0]).read().split("\n")
with open(os.path.join(work, "dropped.txt"), "w") as f:  # a position without its G row
    f.write("\n".join(lines[:1503] + lines[1504:]))
bgzf(os.path.join(work, "dropped.txt"), 6)
bad.append(os.path.join(work, "dropped.txt"))
with open(os.path.join(work, "late.txt"), "w") as f:  # no position 1 first
    f.write(ct.HEADER + "\n" + "".join(f"chr\t{p}\t{b}\tA\t1\t0\t0\t\n" for p in range(2, 2000) for b in "ACGT"))
bad.append(os.path.join(work, "late.txt"))
bgzf(os.path.join(work, "late.txt"), 5)

for path in good + bad:
    for variant in (path, path + ".gz"):
        if not os.path.exists(variant):
            continue
        serial = read(variant, 1)
        parallel = read(variant, 4)
        assert serial == parallel, (variant, serial[1], parallel[1])
        if path in good:
            assert serial[1] is None, (variant, serial[1])
            # The chunks were parsed by the workers, not read again serially.
            layout = ct._layout(variant)
            assert sum(1 for _ in ct._parallel_pieces(variant, layout, 4)) > 10, variant
        else:
            assert serial[1] is not None and "line" in serial[1], (variant, serial[1])
# The summary's median holds for depths past its histogram (counts of 10^11 here).
sys.argv = ["summarize_counts.py"]
import statistics, summarize_counts
ct._workers = lambda: 4
rows = {r[1]: r for r in summarize_counts.summarize("s", good[1], None)}
records, _ = read(good[1], 1)
for name in ("a", "b", "c"):
    depths = next(r[1] for r in records if r[0] == name)
    assert rows[name][4] == statistics.median(depths), (name, rows[name][4], statistics.median(depths))
    assert rows[name][2] == len(depths) and rows[name][11] == sum(depths), rows[name]
print("ok")
PY
echo "1 passed, 0 failed"
