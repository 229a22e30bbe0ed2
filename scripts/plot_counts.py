#!/usr/bin/python3
"""Plots Tolvane count tables: depth and non-reference fraction per position.

  plot_counts.py TABLE [TABLE ...] -o PREFIX [--labels NAME ...] [--min-depth N] [--log]
                 [--bins BINS.tsv]

Writes PREFIX.<reference>.png and PREFIX.<reference>.svg for every reference
sequence of the tables (a plasmid gets its own figure; characters other than
letters, digits, '.', '_' and '-' of the name become '_'). Each table is one
sample, named by its --labels entry or its file name without the extension,
and gets a row of two panels on the shared position axis: its depth (the sum
of the A, C, G and T counts) and its non-reference fraction (1 - reference
count / depth), so that fixed variants and minor ones both show.

The positions are binned to the figure's width (1,200 bins at most; a bin
per position for a short reference): each bin is drawn as the band from its
smallest to its largest value with its median as a line, so that a 5 Mb
genome reads like a 50 kb one. A strip under the depth panel marks every bin
with positions below --min-depth, a bin wide at least so that it shows at any
scale, and the darker the larger the share of such positions: a stretch
without reads is solid crimson, scattered low positions a light tint. The legend stands outside the panels. --bins writes the
binned values as a table. Tables are read as a stream (plain, gzip or bgzip;
plain or extended): a compressed table with its tabix index (as Tolvane
writes it) in memory that follows the bins, not the genome; a plain table
with 8 bytes a position of its reference records while they are read.
"""
import argparse
import os
import re
import sys

WIDTH_INCHES = 12
DPI = 100
MAX_BINS = WIDTH_INCHES * DPI  # one bin a pixel column at most


def safe_name(name):
    return re.sub(r"[^A-Za-z0-9._-]", "_", name) or "_"


def default_label(path):
    name = os.path.basename(path)
    if name.endswith(".gz"):
        name = name[:-3]
    return os.path.splitext(name)[0] or name


def bin_size(length):
    return max(1, -(-length // MAX_BINS))


def binned_table(path, min_depth):
    """({reference: length}, {reference: (starts, depth (min, median, max,
    share below min_depth), fraction (min, median, max))}) for the bins of
    each reference, in one
    pass over the table. The bin size needs the length: a compressed table
    with its index gives it at once, and its bins are made as the positions
    stream by; otherwise the values are kept until the reference ends."""
    import numpy
    from count_table import index_lengths, positions

    known = index_lengths(path) or {}
    bins = {}     # reference: lists of finished (depth, fraction) bin rows
    pending = {}  # reference: depth and fraction values of its unfinished bins
    lengths = {}

    def take(name, depth, fraction, size, final):
        whole = len(depth) if final else len(depth) // size * size
        rows = bins.setdefault(name, ([], []))
        full = whole // size * size
        if full:
            d = depth[:full].reshape(-1, size)
            f = fraction[:full].reshape(-1, size)
            rows[0].append(numpy.stack([d.min(1), numpy.median(d, 1), d.max(1),
                                        (d < min_depth).mean(1)], 1))
            rows[1].append(numpy.stack([f.min(1), numpy.median(f, 1), f.max(1)], 1))
        if final and whole > full:
            d, f = depth[full:whole], fraction[full:whole]
            rows[0].append(numpy.array([[d.min(), numpy.median(d), d.max(),
                                         (d < min_depth).mean()]]))
            rows[1].append(numpy.array([[f.min(), numpy.median(f), f.max()]]))
        pending[name] = (depth[whole:], fraction[whole:]) if not final else None

    kept = {}  # reference: blocks of values kept whole, for a length not known yet
    for name, first, d, f in positions(path):
        end = first + len(d)
        lengths[name] = max(lengths.get(name, 0), end)
        d, f = d.astype(numpy.float32), f.astype(numpy.float32)
        if name in known and known[name] >= end:
            if pending.get(name) is not None:
                d = numpy.concatenate([pending[name][0], d])
                f = numpy.concatenate([pending[name][1], f])
            take(name, d, f, bin_size(known[name]), False)
        else:
            kept.setdefault(name, []).append((d, f))
    for name, blocks in kept.items():
        pending[name] = (numpy.concatenate([d for d, _ in blocks]),
                         numpy.concatenate([f for _, f in blocks]))
    kept.clear()
    out = {}
    for name, length in lengths.items():
        size = bin_size(length)
        if pending.get(name) is not None:
            take(name, *pending[name], size, True)
        depth_rows, fraction_rows = bins.get(name, ([], []))
        d = numpy.concatenate(depth_rows) if depth_rows else numpy.zeros((0, 4))
        f = numpy.concatenate(fraction_rows) if fraction_rows else numpy.zeros((0, 3))
        out[name] = (numpy.arange(len(d)) * size + 1, d, f)
    return lengths, out


def plot_reference(plt, name, length, samples, prefix, min_depth, log_scale):
    import numpy
    from matplotlib.patches import Patch
    from matplotlib.ticker import FuncFormatter
    size = bin_size(length)
    rows = len(samples)
    fig, axes = plt.subplots(2 * rows, 1, figsize=(WIDTH_INCHES, 1.2 + 2.6 * rows), dpi=DPI,
                             sharex=True, squeeze=False, gridspec_kw={"hspace": 0.15})
    axes = axes[:, 0]
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    handles = []
    for k, (label, (starts, depth, fraction)) in enumerate(samples):
        colour = colours[k % len(colours)]
        top, bottom = axes[2 * k], axes[2 * k + 1]
        x = starts + (size - 1) / 2 if size > 1 else starts
        lo = depth[:, 0] if not log_scale else [max(v, 0.5) for v in depth[:, 0]]
        hi = depth[:, 2] if not log_scale else [max(v, 0.5) for v in depth[:, 2]]
        mid = depth[:, 1] if not log_scale else [max(v, 0.5) for v in depth[:, 1]]
        band = top.fill_between(x, lo, hi, color=colour, alpha=0.3, linewidth=0, step="mid")
        line, = top.plot(x, mid, color=colour, linewidth=0.8, drawstyle="steps-mid")
        bottom.fill_between(x, fraction[:, 0], fraction[:, 2], color=colour, alpha=0.3,
                            linewidth=0, step="mid")
        bottom.plot(x, fraction[:, 1], color=colour, linewidth=0.8, drawstyle="steps-mid")
        # Low depth: a strip under the panel, a bin wide at least, tinted by
        # the share of the bin's positions below the threshold; the faintest
        # tint stays visible so that a single low position is not lost.
        low = numpy.flatnonzero(depth[:, 3] > 0)
        tints = [(0.86, 0.08, 0.24, 0.2 + 0.8 * depth[b, 3]) for b in low]
        top.broken_barh([(starts[b] - 0.5, size) for b in low], (-0.08, 0.06),
                              transform=top.get_xaxis_transform(), facecolors=tints,
                              clip_on=False)
        key = Patch(color="crimson")
        if log_scale:
            top.set_yscale("log")
        top.axhline(max(min_depth, 0.5) if log_scale else min_depth, color="grey", linestyle=":",
                    linewidth=0.8)
        top.set_ylabel(f"{label}\ndepth")
        bottom.set_ylabel("non-reference\nfraction")
        bottom.set_ylim(0, 1.02)
        handles += [(line, f"{label}: median"), (band, f"{label}: min-max")]
        if k == 0:
            handles.append((key, f"depth < {min_depth}\n(tint: share of bin)"))
    axes[0].set_title(name)
    axes[-1].set_xlabel("position" + (f" (bins of {size} bases)" if size > 1 else ""))
    axes[-1].set_xlim(1, max(length, 2))
    # Whole positions with thousands separators, not "1e6" beside the axis.
    axes[-1].xaxis.set_major_formatter(FuncFormatter(lambda v, _: f"{v:,.0f}"))
    fig.legend([h for h, _ in handles], [t for _, t in handles], loc="upper left",
               bbox_to_anchor=(0.83, 0.98), fontsize="small", frameon=False)
    fig.subplots_adjust(left=0.08, right=0.82, top=0.93, bottom=0.08)
    base = f"{prefix}.{safe_name(name)}"
    fig.savefig(base + ".png")
    fig.savefig(base + ".svg")
    plt.close(fig)
    return base


class Drawer:
    """A process that imports matplotlib while the tables are read (the
    import takes about as long as reading a 5 Mb genome) and then draws the
    figures it is sent. Forked before the table readers, so that nothing
    forks beside a thread."""

    def __init__(self):
        jobs_out, self.jobs = os.pipe()
        self.answers, answers_in = os.pipe()
        sys.stdout.flush()
        sys.stderr.flush()
        self.pid = os.fork()
        if self.pid == 0:
            os.close(self.jobs)
            os.close(self.answers)
            status = 0
            try:
                self._serve(jobs_out, answers_in)
            except BaseException:
                status = 1
            os._exit(status)
        os.close(jobs_out)
        os.close(answers_in)

    @staticmethod
    def _serve(jobs_out, answers_in):
        import pickle
        try:
            import matplotlib
            matplotlib.use("Agg")
            import matplotlib.pyplot as plt
            failure = None
        except ImportError as e:
            failure = f"plotting needs matplotlib and numpy ({e})."
        with os.fdopen(jobs_out, "rb") as jobs, os.fdopen(answers_in, "wb") as answers:
            try:
                figures = pickle.load(jobs)
            except EOFError:
                return  # the reader stopped: nothing to draw
            if failure is None:
                try:
                    answer = [plot_reference(plt, *figure) for figure in figures]
                except OSError as e:
                    answer = f"cannot write the figures: {e.strerror or e}."
            else:
                answer = failure
            pickle.dump(answer, answers)

    def draw(self, figures):
        """The figures' file prefixes, or a message when they were not drawn."""
        import pickle
        try:
            with os.fdopen(self.jobs, "wb") as jobs:
                pickle.dump(figures, jobs)
            with os.fdopen(self.answers, "rb") as answers:
                answer = pickle.load(answers)
        except (OSError, EOFError, pickle.UnpicklingError):
            answer = "the drawing process failed."
        os.waitpid(self.pid, 0)
        return answer

    def stop(self):
        os.close(self.jobs)
        os.close(self.answers)
        os.waitpid(self.pid, 0)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tables", nargs="+", metavar="TABLE")
    parser.add_argument("-o", dest="prefix", required=True, metavar="PREFIX")
    parser.add_argument("--labels", nargs="+", metavar="NAME", help="one sample name per table")
    parser.add_argument("--min-depth", type=int, default=10, metavar="N")
    parser.add_argument("--log", action="store_true", help="depth on a log scale")
    parser.add_argument("--bins", metavar="TSV", help="also write the binned values")
    args = parser.parse_args()
    if args.labels and len(args.labels) != len(args.tables):
        print("Error: give one label per table.", file=sys.stderr)
        return 1
    # matplotlib first: a missing one is told before any table is read.
    import importlib.util
    missing = [m for m in ("matplotlib", "numpy") if importlib.util.find_spec(m) is None]
    if missing:
        print(f"Error: plotting needs matplotlib and numpy (No module named '{missing[0]}').",
              file=sys.stderr)
        return 1
    drawer = Drawer()
    sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
    from count_table import TableError

    labels = args.labels or [default_label(p) for p in args.tables]
    try:
        read = [binned_table(path, args.min_depth) for path in args.tables]
    except TableError as e:
        drawer.stop()
        print(f"Error: {e}.", file=sys.stderr)
        return 1
    lengths = [table_lengths for table_lengths, _ in read]
    tables = [(label, bins) for label, (_, bins) in zip(labels, read)]
    names = []
    for table_lengths in lengths:
        names.extend(n for n in table_lengths if n not in names)
    if args.bins:
        with open(args.bins, "w") as out:
            out.write("reference\tsample\tstart\tend\tdepth_min\tdepth_median\tdepth_max\t"
                      "fraction_min\tfraction_median\tfraction_max\tlow_depth_share\n")
            for name in names:
                for (label, bins), table_lengths in zip(tables, lengths):
                    if name not in bins:
                        continue
                    starts, depth, fraction = bins[name]
                    size = bin_size(table_lengths[name])
                    for s, d, f in zip(starts, depth, fraction):
                        end = min(s + size - 1, table_lengths[name])
                        out.write(f"{name}\t{label}\t{s}\t{end}\t" + "\t".join(f"{v:g}" for v in d[:3]) +
                                  "\t" + "\t".join(f"{v:.6g}" for v in f) + f"\t{d[3]:.6g}\n")
    figures = []
    for name in names:
        samples = [(label, bins[name]) for label, bins in tables if name in bins]
        length = max(table_lengths.get(name, 0) for table_lengths in lengths)
        figures.append((name, length, samples, args.prefix, args.min_depth, args.log))
    drawn = drawer.draw(figures)
    if isinstance(drawn, str):
        print(f"Error: {drawn}", file=sys.stderr)
        return 1
    for base in drawn:
        print(f"{base}.png {base}.svg")
    return 0


if __name__ == "__main__":
    sys.exit(main())
