"""Reading Tolvane count tables as a stream, for the plotting and summary
scripts: the table is cut into blocks of whole positions and each block is
parsed with numpy at once, so that a 5 Mb genome (20 million rows) reads in
seconds, in memory that does not grow with the genome."""
import collections
import gzip
import os
import struct
import zlib

import numpy

HEADER = "Chr\tPos\tBase\tRefBase\tCount\tAvgQ\tAvgReadPos"
EXTENDED_HEADER = HEADER + "\tForward\tReverse"
BASES = "ACGT"
CHUNK_BYTES = 1 << 21


class TableError(Exception):
    pass


class _Bgzf:
    """Reads a BGZF file (bgzip, Tolvane's .gz tables) block by block, each
    inflated by zlib at once: faster than gzip's stream reader."""

    def __init__(self, path):
        self.file = open(path, "rb")
        self.rest = b""
        self.out = collections.deque()
        self.done = False

    def _blocks(self, data):
        """The complete BGZF blocks at the start of `data`, and what follows."""
        blocks, at = [], 0
        while at + 18 <= len(data):
            if data[at:at + 4] != b"\x1f\x8b\x08\x04" or data[at + 12:at + 14] != b"BC":
                raise OSError("not BGZF")
            size = struct.unpack_from("<H", data, at + 16)[0] + 1
            if at + size > len(data):
                break
            blocks.append(data[at + 18:at + size - 8])
            at += size
        return blocks, data[at:]

    def read(self, size):
        pieces, got = [], 0
        while got < size:
            if not self.out:
                if self.done:
                    break
                data = self.file.read(1 << 20)
                if not data:
                    self.done = True
                    if self.rest:
                        raise OSError("cut short")
                    continue
                blocks, self.rest = self._blocks(self.rest + data)
                self.out.extend(zlib.decompress(b, -15) for b in blocks)
                continue
            piece = self.out.popleft()
            pieces.append(piece)
            got += len(piece)
        return b"".join(pieces)

    def readline(self):
        data = self.read(1 << 16)
        cut = data.find(b"\n") + 1 or len(data)
        if cut < len(data):
            self.out.appendleft(data[cut:])
        return data[:cut]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.file.close()


def _open(path):
    with open(path, "rb") as f:
        start = f.read(16)
    if start[:4] == b"\x1f\x8b\x08\x04" and start[12:14] == b"BC":
        return _Bgzf(path)
    return gzip.open(path, "rb") if start[:2] == b"\x1f\x8b" else open(path, "rb")


def read_blocks(path, counts=True):
    """Yields (reference, first, refbases, counts) for consecutive positions
    of one reference record, in table order: `first` is the 0-based place of
    the block's first position in its record, `refbases` the reference
    letters (bytes), `counts` an (n, 4) int64 array of the A, C, G, T
    counts (None with counts=False). Plain and extended tables (-e 1),
    plain or gzip/bgzip-compressed."""
    try:
        f = _open(path)
        header = f.readline().decode("latin-1").rstrip("\r\n")
    except (OSError, EOFError) as e:
        raise TableError(f"cannot read {path}: {getattr(e, 'strerror', None) or e}")
    if header not in (HEADER, EXTENDED_HEADER):
        raise TableError(f"{path} is not a Tolvane count table (its first line is not the table header)")
    tabs_per_row = 9 if header == EXTENDED_HEADER else 7
    rows = 6 if header == EXTENDED_HEADER else 4
    letters = numpy.frombuffer(b"ACGTDI"[:rows], dtype=numpy.uint8)
    carry = b""
    line = 2  # the line number of the first row of the chunk
    name, place = None, 0
    with f:
        while True:
            try:
                data = f.read(CHUNK_BYTES)
            except (OSError, EOFError) as e:
                raise TableError(f"cannot read {path} past line {line}: {e}")
            text = carry + data
            if not data:
                if text:
                    raise TableError(f"{path} is not a Tolvane count table (line {line} is cut short)")
                break
            buf = numpy.frombuffer(text, dtype=numpy.uint8)
            # The tabs and line ends, found in one scan.
            every = numpy.flatnonzero((buf == 9) | (buf == 10))
            newline = buf[every] == 10
            ends = every[newline]
            # Whole positions only: the rest waits for the next chunk.
            usable = len(ends) - len(ends) % rows
            if usable == 0:
                carry = text
                continue
            ends = ends[:usable]
            carry = text[ends[-1] + 1:]
            starts = numpy.concatenate(([0], ends[:-1] + 1))
            body = buf[:ends[-1] + 1]
            separators = every[:numpy.searchsorted(every, ends[-1]) + 1]
            # A table's rows all have the same number of tabs, the last one
            # right before the line end: the separators then fall into rows
            # as they are. Any other chunk is looked at line by line.
            where = None
            if len(separators) == (tabs_per_row + 1) * usable:
                rows_of = separators.reshape(usable, tabs_per_row + 1)
                where = rows_of[:, :tabs_per_row]
                if not (numpy.array_equal(rows_of[:, -1], ends) and
                        numpy.array_equal(where[:, -1], ends - 1)):
                    where = None
            if where is None:
                tabs = numpy.flatnonzero(body == 9)
                first_tab = numpy.searchsorted(tabs, starts)
                counted = numpy.searchsorted(tabs, ends) - first_tab
                bad = numpy.flatnonzero(counted != tabs_per_row)
                if len(bad) == 0:
                    where = tabs[first_tab[:, None] + numpy.arange(tabs_per_row)]
                    bad = numpy.flatnonzero(where[:, -1] != ends - 1)
                raise TableError(f"{path} is not a Tolvane count table (line {line + int(bad[0]) if len(bad) else line})")
            bad = numpy.flatnonzero(buf[where[:, 1] + 1] != numpy.tile(letters, usable // rows))
            if len(bad):
                raise TableError(f"{path} is not a Tolvane count table (line {line + int(bad[0])})")
            a_rows = where[::rows]
            # A new record starts where the position is 1.
            pos_start, pos_end = a_rows[:, 0] + 1, a_rows[:, 1]
            new_record = (pos_end - pos_start == 1) & (buf[pos_start] == ord("1"))
            refbases = bytes(buf[a_rows[:, 2] + 1])
            values = None
            if counts:
                acgt = where.reshape(-1, rows, tabs_per_row)[:, :4].reshape(-1, tabs_per_row)
                values = _numbers(buf, acgt[:, 3] + 1, acgt[:, 4], path, line).reshape(-1, 4)
            cuts = list(numpy.flatnonzero(new_record)) + [len(a_rows)]
            begin = 0
            for cut in cuts:
                if cut > begin:
                    if name is None:
                        raise TableError(f"{path} is not a Tolvane count table (line {line}: no position 1)")
                    yield name, place, refbases[begin:cut], None if values is None else values[begin:cut]
                    place += cut - begin
                if cut < len(a_rows):
                    row = starts[cut * rows]
                    name = bytes(buf[row:a_rows[cut, 0]]).decode("latin-1")
                    place = 0
                begin = cut
            line += usable


def _numbers(buf, begin, end, path, line):
    """The decimal numbers in buf[begin:end] of each row, as int64."""
    length = end - begin
    if len(length) and (length.min() < 1 or length.max() > 18):
        raise TableError(f"{path} is not a Tolvane count table (near line {line})")
    value = numpy.zeros(len(begin), dtype=numpy.int64)
    for k in range(int(length.max()) if len(length) else 0):
        inside = k < length
        digit = buf[numpy.where(inside, begin + k, 0)].astype(numpy.int64) - 48
        if numpy.any(inside & ((digit < 0) | (digit > 9))):
            raise TableError(f"{path} is not a Tolvane count table (near line {line})")
        value = numpy.where(inside, value * 10 + digit, value)
    return value


def reference_lengths(path):
    """{reference: length}, in table order (a name given twice: its longest
    record)."""
    lengths = {}
    for name, first, refbases, _ in read_blocks(path, counts=False):
        lengths[name] = max(lengths.get(name, 0), first + len(refbases))
    return lengths


def index_lengths(path):
    """{reference: length} from the tabix index beside a compressed table
    (PATH.tbi, as Tolvane writes it), without reading the table: each
    reference's rows are counted in the index, 4 (or 6) a position. None
    when there is no index, or one older than the table."""
    index = path + ".tbi"
    try:
        if os.path.getmtime(index) < os.path.getmtime(path):
            return None
        with gzip.open(index, "rb") as f:
            data = f.read()
        with _open(path) as table:
            extended = table.readline().decode("latin-1").rstrip("\r\n") == EXTENDED_HEADER
    except (OSError, EOFError):
        return None
    rows = 6 if extended else 4
    try:
        if data[:4] != b"TBI\x01":
            return None
        n_ref, = struct.unpack_from("<i", data, 4)
        l_nm, = struct.unpack_from("<i", data, 32)
        names = data[36:36 + l_nm].split(b"\0")[:n_ref]
        at = 36 + l_nm
        lengths = {}
        for name in names:
            n_bin, = struct.unpack_from("<i", data, at)
            at += 4
            mapped = 0
            for _ in range(n_bin):
                bin_number, n_chunk = struct.unpack_from("<Ii", data, at)
                at += 8
                if bin_number == 37450 and n_chunk == 2:  # the pseudo-bin: its rows
                    mapped, = struct.unpack_from("<Q", data, at + 16)
                at += 16 * n_chunk
            n_intv, = struct.unpack_from("<i", data, at)
            at += 4 + 8 * n_intv
            lengths[name.decode("latin-1")] = mapped // rows
        return lengths
    except struct.error:
        return None


def positions(path):
    """Yields (reference, first, refbases, counts) as read_blocks does, but
    each position of a name once: a name given twice adds only the
    positions beyond its earlier record's (its counts are the same)."""
    seen = {}
    for name, first, refbases, counts in read_blocks(path):
        done = seen.get(name, 0)
        skip = max(0, min(len(refbases), done - first))
        if skip < len(refbases):
            yield name, first + skip, refbases[skip:], counts[skip:]
        seen[name] = max(done, first + len(refbases))


def depths(counts):
    return counts.sum(axis=1)


def non_reference_fractions(counts, refbases):
    """1 - reference count / depth per position; 0 without depth. A reference
    letter other than A, C, G, T (N, say) has no reference count."""
    total = counts.sum(axis=1)
    upper = numpy.frombuffer(refbases.upper(), dtype=numpy.uint8)
    index = numpy.full(len(upper), -1)
    for k, base in enumerate(b"ACGT"):
        index[upper == base] = k
    reference = numpy.where(index >= 0, counts[numpy.arange(len(upper)), numpy.maximum(index, 0)], 0)
    with numpy.errstate(invalid="ignore", divide="ignore"):
        fraction = 1.0 - reference / total
    return numpy.where(total > 0, fraction, 0.0)
