#!/usr/bin/python3
"""Plots Tolvane count tables: depth and minor-variant frequency per position.

  plot_counts.py TABLE [TABLE ...] -o PREFIX [--min-depth N] [--log]

Writes PREFIX.<reference>.png and PREFIX.<reference>.svg for every reference
sequence of the tables. Several tables (one per sample) are drawn in the same
panels. The top panel shows the depth (the sum of the A, C, G and T counts),
the bottom panel the frequency of the second most common base; positions
where a sample's depth falls below --min-depth are marked in both panels.
"""
import argparse
import os
import re
import sys

HEADER = "Chr\tPos\tBase\tRefBase\tCount\tAvgQ\tAvgReadPos"
BASES = "ACGT"
MAX_POINTS = 20000  # longer references are drawn in bins


class TableError(Exception):
    pass


def read_table(path):
    """{reference: [counts of A, C, G, T per position]} in table order."""
    references = {}
    try:
        f = open(path, encoding="latin-1")
    except OSError as e:
        raise TableError(f"cannot open {path}: {e.strerror}")
    with f:
        header = f.readline().rstrip("\r\n")
        if header != HEADER:
            raise TableError(f"{path} is not a Tolvane count table (its first line is not the table header)")
        for number, line in enumerate(f, start=2):
            fields = line.rstrip("\r\n").split("\t")
            if len(fields) != 8 or fields[7] != "" or fields[2] not in BASES:
                raise TableError(f"{path} is not a Tolvane count table (line {number})")
            try:
                pos, count = int(fields[1]), int(fields[4])
            except ValueError:
                raise TableError(f"{path} is not a Tolvane count table (line {number})")
            positions = references.setdefault(fields[0], [])
            if pos > len(positions):
                positions.append([0, 0, 0, 0])
            positions[pos - 1][BASES.index(fields[2])] = count
    return references


def depth_and_minor(positions):
    depth, minor = [], []
    for counts in positions:
        total = sum(counts)
        depth.append(total)
        minor.append(sorted(counts)[2] / total if total else 0.0)
    return depth, minor


def binned(values, size, combine):
    return [combine(values[i:i + size]) for i in range(0, len(values), size)]


def safe_name(name):
    return re.sub(r"[^A-Za-z0-9._-]", "_", name) or "_"


def plot_reference(name, samples, prefix, min_depth, log_scale):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, (top, bottom) = plt.subplots(2, 1, figsize=(12, 6), dpi=100, sharex=True)
    for label, positions in samples:
        depth, minor = depth_and_minor(positions)
        size = max(1, -(-len(depth) // MAX_POINTS))
        x = list(range(1, len(depth) + 1, size))
        low = binned([d < min_depth for d in depth], size, any)
        depth = binned(depth, size, lambda v: sum(v) / len(v))
        minor = binned(minor, size, max)
        line, = top.plot(x, [max(d, 0.5) for d in depth] if log_scale else depth, linewidth=0.8, label=label)
        bottom.plot(x, minor, linewidth=0.8, color=line.get_color())
        low_x = [p for p, flag in zip(x, low) if flag]
        if low_x:
            top.scatter(low_x, [0.5 if log_scale else 0] * len(low_x), marker="|", s=30, color="red")
            bottom.scatter(low_x, [0] * len(low_x), marker="|", s=30, color="red")
    if log_scale:
        top.set_yscale("log")
    top.axhline(max(min_depth, 0.5) if log_scale else min_depth, color="red", linestyle=":", linewidth=0.8,
                label=f"depth {min_depth}")
    top.set_ylabel("depth")
    top.set_title(name)
    top.legend(loc="upper right", fontsize="small")
    bottom.set_ylabel("minor-variant frequency")
    bottom.set_xlabel("position")
    bottom.set_ylim(0, 1)
    fig.tight_layout()
    base = f"{prefix}.{safe_name(name)}"
    fig.savefig(base + ".png")
    fig.savefig(base + ".svg")
    plt.close(fig)
    return base


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tables", nargs="+", metavar="TABLE")
    parser.add_argument("-o", dest="prefix", required=True, metavar="PREFIX")
    parser.add_argument("--min-depth", type=int, default=10, metavar="N")
    parser.add_argument("--log", action="store_true", help="depth on a log scale")
    args = parser.parse_args()
    try:
        tables = [(path, read_table(path)) for path in args.tables]
    except TableError as e:
        print(f"Error: {e}.", file=sys.stderr)
        return 1
    names = []
    for _, references in tables:
        names.extend(n for n in references if n not in names)
    for name in names:
        samples = [(label, refs[name]) for label, refs in tables if name in refs]
        base = plot_reference(name, samples, args.prefix, args.min_depth, args.log)
        print(f"{base}.png {base}.svg")
    return 0


if __name__ == "__main__":
    sys.exit(main())
