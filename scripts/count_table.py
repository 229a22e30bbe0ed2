"""Reading Tolvane count tables, for the plotting and summary scripts."""
import gzip

HEADER = "Chr\tPos\tBase\tRefBase\tCount\tAvgQ\tAvgReadPos"
BASES = "ACGT"


class TableError(Exception):
    pass


def read_table(path):
    """{reference: (ref_bases, [[A, C, G, T] per position])}, in table order.
    Plain or gzip/bgzip-compressed tables."""
    references = {}
    opener = gzip.open if path.endswith(".gz") else open
    try:
        f = opener(path, "rt", encoding="latin-1")
        header = f.readline().rstrip("\r\n")
    except (OSError, EOFError) as e:
        raise TableError(f"cannot read {path}: {getattr(e, 'strerror', None) or e}")
    with f:
        if header != HEADER:
            raise TableError(f"{path} is not a Tolvane count table (its first line is not the table header)")
        number = 1
        try:
            for number, line in enumerate(f, start=2):
                fields = line.rstrip("\r\n").split("\t")
                if len(fields) != 8 or fields[7] != "" or fields[2] not in BASES:
                    raise TableError(f"{path} is not a Tolvane count table (line {number})")
                try:
                    pos, count = int(fields[1]), int(fields[4])
                except ValueError:
                    raise TableError(f"{path} is not a Tolvane count table (line {number})")
                refbases, positions = references.setdefault(fields[0], ([], []))
                if pos > len(positions):
                    positions.append([0, 0, 0, 0])
                    refbases.append(fields[3])
                positions[pos - 1][BASES.index(fields[2])] = count
        except (OSError, EOFError) as e:
            raise TableError(f"cannot read {path} past line {number}: {e}")
    return references


def depth(counts):
    return counts[0] + counts[1] + counts[2] + counts[3]


def non_reference_fraction(counts, refbase):
    """1 - reference count / depth; 0 without depth. A reference letter other
    than A, C, G, T (N, say) has no reference count."""
    total = depth(counts)
    if total == 0:
        return 0.0
    index = BASES.find(refbase.upper())
    return 1.0 - (counts[index] / total if index >= 0 else 0.0)
