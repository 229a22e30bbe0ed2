#!/usr/bin/python3
"""Sums a sample up from its Tolvane count table, and merges such summaries.

  summarize_counts.py TABLE -o SUMMARY.tsv [--sample NAME] [--consensus FASTA]
  summarize_counts.py --merge SUMMARY.tsv [...] -o ALL.tsv [--multiqc ALL_mqc.tsv]

One row per reference sequence, tab-separated, after a header line:
  sample, reference, length, mean_depth, median_depth,
  breadth_1x, breadth_10x, breadth_30x   (fractions of the positions with
                                          depth at least 1, 10 and 30),
  consensus_N                            (positions where the consensus is N),
  nonref_0.05, nonref_0.5                (positions whose non-reference
                                          fraction is at least 0.05 and 0.5),
  counted_bases                          (the bases counted, all positions),
  note                                   ("no reads counted: do the reference
                                          names match the alignments?" when
                                          the table counted no base at all).
Depth is the sum of the A, C, G and T counts. consensus_N is counted in the
consensus FASTA when one is given (it also knows the read bases N), otherwise
from the table by Tolvane's rule without N counts: positions without depth.
The sample name defaults to the table's file name without its extension.
The table is read as a stream, in memory that does not grow with it.
With --merge, the summaries are put into one table, and --multiqc also writes
it as MultiQC custom content (a table with one row per sample and reference).
"""
import argparse
import os
import sys

import numpy

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from count_table import TableError, positions  # noqa: E402

COLUMNS = ["sample", "reference", "length", "mean_depth", "median_depth", "breadth_1x",
           "breadth_10x", "breadth_30x", "consensus_N", "nonref_0.05", "nonref_0.5",
           "counted_bases", "note"]
NO_READS = "no reads counted: do the reference names match the alignments?"
DESCRIPTIONS = {
    "length": "Reference length (bases)",
    "mean_depth": "Mean depth",
    "median_depth": "Median depth",
    "breadth_1x": "Fraction of positions with depth >= 1",
    "breadth_10x": "Fraction of positions with depth >= 10",
    "breadth_30x": "Fraction of positions with depth >= 30",
    "consensus_N": "Positions where the consensus is N",
    "nonref_0.05": "Positions with a non-reference fraction >= 0.05",
    "nonref_0.5": "Positions with a non-reference fraction >= 0.5",
    "counted_bases": "Read bases counted",
    "note": "A warning about the sample",
}
# The columns MultiQC shows as whole numbers.
WHOLE = {"length", "consensus_N", "nonref_0.05", "nonref_0.5", "counted_bases"}


def read_consensus(path):
    """{name: number of N letters} of a consensus FASTA."""
    counts, name = {}, None
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith(">"):
                name = line[1:]
                counts.setdefault(name, 0)
            elif name is not None:
                counts[name] += line.count("N")
    return counts


def number(value):
    """Whole numbers as such, others with four decimals, text as it is."""
    if isinstance(value, str):
        return value
    return str(value) if isinstance(value, int) else f"{value:.4f}"


class Reference:
    """What the summary needs of one reference, gathered block by block: a
    histogram of the depths (for the median) and counts of positions.
    Depths beyond the histogram's range are kept as they are: a table of
    absurd counts costs memory by its positions, not by its largest count."""

    HISTOGRAM_DEPTHS = 1 << 20

    def __init__(self):
        self.length = 0
        self.total = 0
        self.histogram = numpy.zeros(1, dtype=numpy.int64)
        self.deep = []
        self.at_least = {1: 0, 10: 0, 30: 0}
        self.uncovered = 0
        self.nonref = {0.05: 0, 0.5: 0}

    def add(self, d, fraction):
        self.length += len(d)
        self.total += int(d.sum())
        shallow = d < self.HISTOGRAM_DEPTHS
        if not shallow.all():
            self.deep.append(d[~shallow])
            d_in = d[shallow]
        else:
            d_in = d
        if len(d_in):
            grown = numpy.bincount(d_in, minlength=len(self.histogram))
            grown[:len(self.histogram)] += self.histogram
            self.histogram = grown
        for k in self.at_least:
            self.at_least[k] += int((d >= k).sum())
        self.uncovered += int((d == 0).sum())
        covered = fraction[d > 0]
        for k in self.nonref:
            self.nonref[k] += int((covered >= k).sum())

    def median(self):
        """The median depth, as statistics.median gives it."""
        n = self.length
        cumulative = numpy.cumsum(self.histogram)
        deep = numpy.sort(numpy.concatenate(self.deep)) if self.deep else None
        def kth(k):  # the k-th smallest depth, 0-based
            if k < cumulative[-1]:
                return int(numpy.searchsorted(cumulative, k + 1))
            return int(deep[k - cumulative[-1]])
        if n % 2:
            return float(kth(n // 2))
        return (kth(n // 2 - 1) + kth(n // 2)) / 2


def summarize(sample, table, consensus):
    references = {}
    for name, _, depth, fraction in positions(table):
        references.setdefault(name, Reference()).add(depth, fraction)
    # A table that counted nothing at all, most often because the reference
    # names are not those of the alignments.
    note = NO_READS if all(r.total == 0 for r in references.values()) else ""
    rows = []
    for name, r in references.items():
        n = r.length
        rows.append([
            sample, name, n,
            r.total / n if n else 0.0,
            r.median() if n else 0.0,
            r.at_least[1] / n if n else 0.0,
            r.at_least[10] / n if n else 0.0,
            r.at_least[30] / n if n else 0.0,
            consensus[name] if consensus is not None and name in consensus else r.uncovered,
            r.nonref[0.05],
            r.nonref[0.5],
            r.total,
            note,
        ])
    return rows


def write_rows(path, rows):
    with open(path, "w") as out:
        out.write("\t".join(COLUMNS) + "\n")
        for row in rows:
            out.write("\t".join(str(v) if i < 2 else number(v) for i, v in enumerate(row)) + "\n")


def read_rows(path):
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        if header != COLUMNS:
            raise TableError(f"{path} is not a sample summary")
        return [line.rstrip("\n").split("\t") for line in f if line.strip()]


def write_multiqc(path, rows):
    with open(path, "w") as out:
        out.write("# id: 'smallgenome_summary'\n")
        out.write("# section_name: 'Depth and breadth'\n")
        out.write("# description: 'Per sample and reference sequence, from the Tolvane count tables.'\n")
        out.write("# plot_type: 'table'\n")
        out.write("# pconfig:\n")
        out.write("#     id: 'smallgenome_summary_table'\n")
        out.write("#     namespace: 'Tolvane'\n")
        out.write("# headers:\n")
        for column in COLUMNS[2:]:
            out.write(f"#     {column}:\n")
            out.write(f"#         title: '{column}'\n")
            out.write(f"#         description: '{DESCRIPTIONS[column]}'\n")
            if column in WHOLE:
                out.write("#         format: '{:,.0f}'\n")
        out.write("Sample\t" + "\t".join(COLUMNS[2:]) + "\n")
        for row in rows:
            # One row per sample and reference; MultiQC names rows by their first cell.
            out.write(f"{row[0]}: {row[1]}\t" + "\t".join(row[2:]) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("inputs", nargs="+", metavar="FILE")
    parser.add_argument("-o", dest="output", required=True)
    parser.add_argument("--sample")
    parser.add_argument("--consensus", metavar="FASTA")
    parser.add_argument("--merge", action="store_true")
    parser.add_argument("--multiqc", metavar="MQC_TSV")
    args = parser.parse_args()
    try:
        if args.merge:
            rows = [row for path in args.inputs for row in read_rows(path)]
            with open(args.output, "w") as out:
                out.write("\t".join(COLUMNS) + "\n")
                for row in rows:
                    out.write("\t".join(row) + "\n")
            if args.multiqc:
                write_multiqc(args.multiqc, rows)
            return 0
        if len(args.inputs) != 1:
            print("Error: give one count table (or --merge summaries).", file=sys.stderr)
            return 1
        table = args.inputs[0]
        name = os.path.basename(table)
        sample = args.sample or os.path.splitext(name[:-3] if name.endswith(".gz") else name)[0]
        consensus = read_consensus(args.consensus) if args.consensus else None
        write_rows(args.output, summarize(sample, table, consensus))
    except (TableError, OSError) as e:
        print(f"Error: {e}.", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
