#!/usr/bin/python3
"""Plots Tolvane count tables: depth and non-reference fraction per position.

  plot_counts.py TABLE [TABLE ...] -o PREFIX [--labels NAME ...] [--min-depth N] [--log]

Writes PREFIX.<reference>.png and PREFIX.<reference>.svg for every reference
sequence of the tables (characters other than letters, digits, '.', '_' and
'-' of the name become '_'). Several tables (one per sample) are drawn in the
same panels, each named by its --labels entry or its file name without the
extension. The top panel shows the depth (the sum of the A, C, G and T
counts), with the stretches where a sample's depth is below --min-depth
shaded in that sample's colour; the bottom panel the non-reference fraction
(1 - reference count / depth), so that fixed variants and minor ones both
show. References longer than the picture has room for are drawn in bins:
the depth is the mean of each bin, the fraction its largest value, and the
bin size is written on the axis.
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from count_table import TableError, depth, non_reference_fraction, read_table  # noqa: E402

WIDTH_INCHES = 12
MAX_POINTS = 1000 * WIDTH_INCHES  # more points than this are binned


def safe_name(name):
    return re.sub(r"[^A-Za-z0-9._-]", "_", name) or "_"


def default_label(path):
    name = os.path.basename(path)
    if name.endswith(".gz"):
        name = name[:-3]
    return os.path.splitext(name)[0] or name


def binned(values, size, combine):
    return [combine(values[i:i + size]) for i in range(0, len(values), size)]


def stretches(flags, x, size):
    """(start, end) positions of the runs of set flags."""
    runs, start = [], None
    for flag, pos in zip(flags, x):
        if flag and start is None:
            start = pos
        elif not flag and start is not None:
            runs.append((start, pos))
            start = None
    if start is not None:
        runs.append((start, x[-1] + size))
    return runs


def plot_reference(name, samples, prefix, min_depth, log_scale):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, (top, bottom) = plt.subplots(2, 1, figsize=(WIDTH_INCHES, 6), dpi=100, sharex=True)
    size = 1
    for label, (refbases, positions) in samples:
        depths = [depth(c) for c in positions]
        fractions = [non_reference_fraction(c, r) for c, r in zip(positions, refbases)]
        size = max(1, -(-len(depths) // MAX_POINTS))
        x = list(range(1, len(depths) + 1, size))
        depths = binned(depths, size, lambda v: sum(v) / len(v))
        fractions = binned(fractions, size, max)
        shown = [max(d, 0.5) for d in depths] if log_scale else depths
        line, = top.plot(x, shown, linewidth=0.8, label=label)
        bottom.plot(x, fractions, linewidth=0.8, color=line.get_color(), label=label)
        low = stretches([d < min_depth for d in depths], x, size)
        for k, (start, end) in enumerate(low):
            top.axvspan(start - 0.5, end - 0.5, color=line.get_color(), alpha=0.15, linewidth=0,
                        label=f"{label}: depth < {min_depth}" if k == 0 else None)
    if log_scale:
        top.set_yscale("log")
    top.axhline(max(min_depth, 0.5) if log_scale else min_depth, color="grey", linestyle=":",
                linewidth=0.8, label=f"depth {min_depth}")
    top.set_ylabel("depth" + (" (mean per bin)" if size > 1 else ""))
    top.set_title(name)
    top.legend(loc="upper right", fontsize="small")
    bottom.set_ylabel("non-reference fraction" + (" (largest per bin)" if size > 1 else ""))
    bottom.set_xlabel("position" + (f" (bins of {size} bases)" if size > 1 else ""))
    bottom.set_ylim(0, 1.02)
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
    parser.add_argument("--labels", nargs="+", metavar="NAME", help="one sample name per table")
    parser.add_argument("--min-depth", type=int, default=10, metavar="N")
    parser.add_argument("--log", action="store_true", help="depth on a log scale")
    args = parser.parse_args()
    if args.labels and len(args.labels) != len(args.tables):
        print("Error: give one label per table.", file=sys.stderr)
        return 1
    labels = args.labels or [default_label(p) for p in args.tables]
    try:
        tables = [(label, read_table(path)) for label, path in zip(labels, args.tables)]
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
