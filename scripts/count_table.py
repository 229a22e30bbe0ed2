"""Reading Tolvane count tables as a stream, for the plotting and summary
scripts: the table is cut into blocks of whole positions and each block is
parsed with numpy at once, so that a 5 Mb genome (20 million rows) reads in
seconds, in memory that does not grow with the genome."""
import collections
import gc
import gzip
import os
import struct
import zlib

import numpy

HEADER = "Chr\tPos\tBase\tRefBase\tCount\tAvgQ\tAvgReadPos"
EXTENDED_HEADER = HEADER + "\tForward\tReverse"
BASES = "ACGT"
CHUNK_BYTES = 1 << 21
# Past 12, more cost memory and add little: one reader takes their chunks in
# turn. On the 633 MB table of the 5 Mb bacterium (15 cores), the summary
# took 0.52 s with 8, 0.41 s with 12 and 0.41 s with 15, for a peak of
# 152, 174 and 197 MB in all processes (proportional set sizes).
MAX_WORKERS = 12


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
        data = b"".join(pieces)
        if len(data) > size:
            self.out.appendleft(data[size:])
        return data[:size]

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


def _layout(path):
    """(header bytes, tabs a row, rows a position) of a table; TableError
    when it cannot be read or does not start with the table header."""
    try:
        with _open(path) as f:
            header = f.readline()
    except (OSError, EOFError) as e:
        raise TableError(f"cannot read {path}: {getattr(e, 'strerror', None) or e}")
    text = header.decode("latin-1").rstrip("\r\n")
    if text not in (HEADER, EXTENDED_HEADER):
        raise TableError(f"{path} is not a Tolvane count table (its first line is not the table header)")
    extended = text == EXTENDED_HEADER
    return len(header), 9 if extended else 7, 6 if extended else 4


def _parse(text, tabs_per_row, rows, path, line):
    """Parses whole positions: `text` starts at a row and ends with the
    line end of a position's last row. Returns ([(index, name)] of the
    positions that start a record, depths (int64), non-reference fractions
    (float64)); TableError naming `line`, the line number of its first row,
    for anything that is not such rows."""
    buf = numpy.frombuffer(text, dtype=numpy.uint8)
    # The tabs and line ends, found in one scan.
    every = numpy.flatnonzero((buf == 9) | (buf == 10))
    ends = every[buf[every] == 10]
    usable = len(ends)
    if usable % rows or not len(buf) or buf[-1] != 10:
        raise TableError(f"{path} is not a Tolvane count table (line {line + usable - usable % rows} is cut short)")
    starts = numpy.concatenate(([0], ends[:-1] + 1))
    # A table's rows all have the same number of tabs, the last one right
    # before the line end: the separators then fall into rows as they are.
    # Any other text is looked at line by line.
    where = None
    if len(every) == (tabs_per_row + 1) * usable:
        rows_of = every.reshape(usable, tabs_per_row + 1)
        where = rows_of[:, :tabs_per_row]
        if not (numpy.array_equal(rows_of[:, -1], ends) and numpy.array_equal(where[:, -1], ends - 1)):
            where = None
    if where is None:
        tabs = numpy.flatnonzero(buf == 9)
        first_tab = numpy.searchsorted(tabs, starts)
        counted = numpy.searchsorted(tabs, ends) - first_tab
        bad = numpy.flatnonzero(counted != tabs_per_row)
        if len(bad) == 0:
            where = tabs[first_tab[:, None] + numpy.arange(tabs_per_row)]
            bad = numpy.flatnonzero(where[:, -1] != ends - 1)
        raise TableError(f"{path} is not a Tolvane count table (line {line + int(bad[0]) if len(bad) else line})")
    letters = numpy.frombuffer(b"ACGTDI"[:rows], dtype=numpy.uint8)
    bad = numpy.flatnonzero(buf[where[:, 1] + 1] != numpy.tile(letters, usable // rows))
    if len(bad):
        raise TableError(f"{path} is not a Tolvane count table (line {line + int(bad[0])})")
    a_rows = where[::rows]
    # A new record starts where the position is 1.
    pos_start, pos_end = a_rows[:, 0] + 1, a_rows[:, 1]
    new_record = numpy.flatnonzero((pos_end - pos_start == 1) & (buf[pos_start] == ord("1")))
    records = [(int(k), bytes(buf[starts[k * rows]:a_rows[k, 0]]).decode("latin-1")) for k in new_record]
    acgt = where.reshape(-1, rows, tabs_per_row)[:, :4].reshape(-1, tabs_per_row)
    counts = _numbers(buf, acgt[:, 3] + 1, acgt[:, 4], path, line).reshape(-1, 4)
    refbases = bytes(buf[a_rows[:, 2] + 1])
    return records, depths(counts), non_reference_fractions(counts, refbases)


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


def _serial_pieces(path, layout):
    """(text, line) of whole positions, in table order, read in one stream."""
    header_bytes, _, rows = layout
    carry = b""
    line = 2  # the line number of the first row of the piece
    try:
        f = _open(path)
        f.read(header_bytes)
    except (OSError, EOFError) as e:
        raise TableError(f"cannot read {path}: {getattr(e, 'strerror', None) or e}")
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
                return
            # Whole positions only: the rest waits for the next chunk.
            lines = text.count(b"\n")
            usable = lines - lines % rows
            if usable == 0:
                carry = text
                continue
            cut = text.rfind(b"\n")
            for _ in range(lines - usable):
                cut = text.rfind(b"\n", 0, cut)
            carry = text[cut + 1:]
            yield text[:cut + 1], line
            line += usable


def _bgzf_chunks(path):
    """[(offset, end, text offset, last block)] of a BGZF file: runs of whole
    blocks that inflate to about CHUNK_BYTES, where their text starts in the
    inflated table, and the offset of their last block; and the length of
    the inflated table. None for a file that is not whole BGZF blocks."""
    chunks, at, inflated, begin, text_begin, last = [], 0, 0, 0, 0, 0
    with open(path, "rb") as f:
        data, base = f.read(1 << 20), 0
        while True:
            if at + 18 > base + len(data) or (
                    at + 18 <= base + len(data) and
                    at + struct.unpack_from("<H", data, at - base + 16)[0] + 1 > base + len(data)):
                more = f.read(1 << 20)
                if not more:
                    if at != base + len(data):
                        return None
                    break
                data, base = data[at - base:] + more, at
                continue
            head = data[at - base:at - base + 18]
            if head[:4] != b"\x1f\x8b\x08\x04" or head[12:14] != b"BC":
                return None
            block = struct.unpack_from("<H", head, 16)[0] + 1
            inflated += struct.unpack_from("<I", data, at - base + block - 4)[0]
            last, at = at, at + block
            if inflated - text_begin >= CHUNK_BYTES:
                chunks.append((begin, at, text_begin, last))
                begin, text_begin = at, inflated
    if at > begin:
        chunks.append((begin, at, text_begin, last))
    return chunks, inflated


def _inflate(data):
    out, at = [], 0
    while at < len(data):
        block = struct.unpack_from("<H", data, at + 16)[0] + 1
        out.append(zlib.decompress(data[at + 18:at + block - 8], -15))
        at += block
    return b"".join(out)


class _ChunkSource:
    """The text of one chunk of a plain or BGZF table, the byte before it,
    and more of the table after it on demand."""

    def __init__(self, path, kind, begin, end, before):
        self.file = open(path, "rb")
        self.kind, self.end = kind, end
        self.text = self._read(begin, end - begin)
        if kind == "plain":
            self.before = self._read(begin - 1, 1) if begin > 0 else b"\n"
        else:
            self.before = self._read(before, begin - before)[-1:] if begin > 0 else b"\n"

    def _read(self, offset, size):
        data = os.pread(self.file.fileno(), size, offset)
        return data if self.kind == "plain" else _inflate(data)

    def more(self):
        """The next piece of the table after what was read; b"" at its end."""
        if self.kind == "plain":
            data = os.pread(self.file.fileno(), 1 << 16, self.end)
            self.end += len(data)
            return data
        head = os.pread(self.file.fileno(), 18, self.end)
        if len(head) < 18:
            return b""
        block = struct.unpack_from("<H", head, 16)[0] + 1
        data = os.pread(self.file.fileno(), block, self.end)
        self.end += block
        return _inflate(data)

    def close(self):
        self.file.close()


def _first_row(text, at, rows):
    """Where the first row of a position (its base A) starts, from the line
    that starts at `at`: (offset, lines looked at); offset None when the
    text ends first, -1 when no such row is in `rows` lines."""
    for looked in range(rows):
        line_end = text.find(b"\n", at)
        if line_end < 0:
            return None, looked
        tab = text.find(b"\t", at, line_end)
        tab = text.find(b"\t", tab + 1, line_end) if tab >= 0 else -1
        if tab >= 0 and text[tab + 1:tab + 3] == b"A\t":
            return at, looked
        at = line_end + 1
    return -1, rows


def _chunk_job(task):
    """Worker: parses the positions whose first row starts in a chunk,
    reading past the chunk for the rows of its last one. Returns ("ok",
    text start, text end, parsed) with the part of the inflated table they
    span, ("none",) for a chunk where no position starts, ("bad",) for
    one that does not parse (the reader then reads serially, for the exact
    message)."""
    path, kind, begin, end, before, text_begin, skip, tabs_per_row, rows, slot = task
    source = None
    try:
        source = _ChunkSource(path, kind, begin, end, before)
        text, size = source.text, len(source.text)
        if skip:
            at = skip
        elif source.before == b"\n":
            at = 0
        else:
            at = text.find(b"\n") + 1
            if at == 0 or at >= size:
                return ("none",)
        start, _ = _first_row(text, at, rows)
        if start is None:
            # No line starts and ends here: the chunk is the end of rows
            # that start before it, or it is not a table.
            return ("none",)
        if start < 0 or (skip and start != skip):
            return ("bad",)
        if start >= size:
            return ("none",)
        # Line starts in the chunk from `start`: its positions, and the lines
        # they need, the last ones maybe beyond the chunk.
        newlines = int(numpy.count_nonzero(numpy.frombuffer(text, dtype=numpy.uint8)[start:] == 10))
        starting = newlines + (text[-1] != 10)
        needed = -(-starting // rows) * rows
        have = newlines
        pieces = [text]
        while have < needed:
            more = source.more()
            if not more:
                return ("bad",)
            pieces.append(more)
            have += more.count(b"\n")
        text = b"".join(pieces) if len(pieces) > 1 else text
        cut = text.rfind(b"\n")
        for _ in range(have - needed):
            cut = text.rfind(b"\n", start, cut)
        records, depth, fraction = _parse(memoryview(text)[start:cut + 1], tabs_per_row, rows, path, 0)
        # The values go back through the shared slot: a pipe is slow for them.
        shared = _slot(slot, len(depth))
        if shared is None:
            return ("ok", text_begin + start, text_begin + cut + 1, (records, depth, fraction))
        shared[0][:] = depth
        shared[1][:] = fraction
        return ("ok", text_begin + start, text_begin + cut + 1, (records, len(depth)))
    except (TableError, OSError, zlib.error, struct.error, ValueError, IndexError):
        return ("bad",)
    finally:
        if source is not None:
            source.close()


def _workers():
    try:
        cores = len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        cores = os.cpu_count() or 1
    return max(1, min(MAX_WORKERS, cores))


def _parallel_pieces(path, layout, workers):
    """Parsed whole positions in table order, the chunks of a plain or BGZF
    table parsed by `workers` processes; None when the table cannot be cut
    so."""
    header_bytes, tabs_per_row, rows = layout
    with open(path, "rb") as f:
        start = f.read(16)
        size = os.fstat(f.fileno()).st_size
    if start[:4] == b"\x1f\x8b\x08\x04" and start[12:14] == b"BC":
        found = _bgzf_chunks(path)
        if not found:
            return None
        chunks, size = found
        tasks = [("bgzf", b, e, chunks[k - 1][3] if k else 0, t, header_bytes if k == 0 else 0)
                 for k, (b, e, t, _) in enumerate(chunks)]
    elif start[:2] == b"\x1f\x8b":
        return None
    else:
        bounds = list(range(header_bytes, size, CHUNK_BYTES)) + [size]
        tasks = [("plain", b, e, 0, b, 0) for b, e in zip(bounds, bounds[1:])]
    if len(tasks) < 2:
        return None
    tasks = [(path, *task, tabs_per_row, rows, k % (2 * workers)) for k, task in enumerate(tasks)]
    # A row has 7 tabs and a line end at least: the most positions that can
    # start in a chunk (a BGZF one inflates to a block more at most).
    capacity = (CHUNK_BYTES + (1 << 16)) // (rows * (tabs_per_row + 1)) + 2
    return _ordered_results(tasks, workers, header_bytes, size, capacity)


_SHARED = None  # (shared memory, positions a slot), made before the workers fork


def _slot(slot, positions):
    """(depths, fractions) views of a slot of the shared memory for that
    many positions; None when they do not fit."""
    memory, capacity = _SHARED
    if positions > capacity:
        return None
    offset = slot * capacity * 16
    return (numpy.frombuffer(memory, dtype=numpy.int64, count=positions, offset=offset),
            numpy.frombuffer(memory, dtype=numpy.float64, count=positions, offset=offset + capacity * 8))


def _worker(tasks, results, done):
    """A worker process: its chunks in turn, each into the next of its two
    slots once the reader is done with that slot's previous chunk."""
    for k, task in enumerate(tasks):
        if k >= 2:
            done.recv_bytes()
        results.send(_chunk_job(task))


def _ordered_results(tasks, workers, header_bytes, size, capacity):
    """The workers' parsed positions in table order: chunk k is worker k
    mod `workers`'s. Each chunk's positions must start where the previous
    ones end and the last end at the table's end, else the table is read
    serially. A worker runs two chunks ahead at most, each into its slot of
    shared memory, so that memory follows the workers, not the table. The
    reader has no threads: pool threads in it wait for the interpreter
    lock while it works, and hold the workers up."""
    import mmap
    import multiprocessing

    global _SHARED
    _SHARED = (mmap.mmap(-1, 2 * workers * capacity * 16), capacity)
    context = multiprocessing.get_context("fork")
    processes, results, done = [], [], []
    gc.freeze()  # the reader's objects out of the collector's lists while the workers fork
    try:
        for w in range(workers):
            result_out, result_in = context.Pipe(duplex=False)
            done_out, done_in = context.Pipe(duplex=False)
            mine = [task[:-1] + (2 * w + (k // workers) % 2,)
                    for k, task in enumerate(tasks) if k % workers == w]
            process = context.Process(target=_worker, args=(mine, result_in, done_out), daemon=True)
            process.start()
            result_in.close()
            done_out.close()
            processes.append(process)
            results.append(result_out)
            done.append(done_in)
        gc.unfreeze()
        reached = header_bytes
        for k in range(len(tasks)):
            w = k % workers
            try:
                result = results[w].recv()
            except (EOFError, OSError):
                raise _Serial()
            if result[0] == "ok" and len(result[3]) == 2:
                # Copied out before the slot takes the worker's next chunk.
                records, count = result[3]
                depth, fraction = _slot(2 * w + (k // workers) % 2, count)
                result = result[:3] + ((records, depth.copy(), fraction.copy()),)
                del depth, fraction
            if k + 2 * workers < len(tasks):  # the worker waits for it to go on
                done[w].send_bytes(b"1")
            if result[0] == "none":
                continue
            if result[0] == "bad" or result[1] != reached:
                raise _Serial()
            reached = result[2]
            yield result[3]
        if reached != size:
            raise _Serial()
    finally:
        gc.unfreeze()
        for process in processes:
            process.terminate()
        for process in processes:
            process.join()
        _SHARED = None


class _Serial(Exception):
    """A chunk did not parse: the table is read again serially, which
    names the first bad line."""


def read_blocks(path):
    """Yields (reference, first, depths, fractions) for consecutive positions
    of one reference record, in table order: `first` is the 0-based place of
    the block's first position in its record, `depths` the sums of the A, C,
    G and T counts (int64), `fractions` 1 - reference count / depth (0
    without depth). Plain and extended tables (-e 1), plain or gzip/bgzip-
    compressed. A plain or bgzip table of several chunks is parsed by as
    many processes as there are cores to use (up to MAX_WORKERS), in the
    same order and to the same values as one process."""
    layout = _layout(path)
    workers = _workers()
    pieces = _parallel_pieces(path, layout, workers) if workers > 1 else None
    if pieces is not None:
        try:
            yield from _records(pieces, path, None)
            return
        except (_Serial, TableError):
            pass
        # Only a bad table gets here: read serially, which raises its message.
        for _ in _records((_parse(text, *layout[1:], path, line) for text, line in
                           _serial_pieces(path, layout)), path, 2):
            pass
        raise TableError(f"{path} is not a Tolvane count table")
    yield from _records((_parse(text, *layout[1:], path, line) for text, line in
                         _serial_pieces(path, layout)), path, 2)


def _records(pieces, path, line):
    """The blocks of parsed pieces, cut where records start and named."""
    name, place = None, 0
    for records, depth, fraction in pieces:
        begin = 0
        for cut, next_name in records + [(len(depth), None)]:
            if cut > begin:
                if name is None:
                    raise TableError(f"{path} is not a Tolvane count table (line {line}: no position 1)"
                                     if line else f"{path} is not a Tolvane count table")
                yield name, place, depth[begin:cut], fraction[begin:cut]
                place += cut - begin
            if next_name is not None:
                name, place = next_name, 0
            begin = cut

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
    """Yields (reference, first, depths, fractions) as read_blocks does, but
    each position of a name once: a name given twice adds only the
    positions beyond its earlier record's (its counts are the same)."""
    seen = {}
    for name, first, depth, fraction in read_blocks(path):
        done = seen.get(name, 0)
        skip = max(0, min(len(depth), done - first))
        if skip < len(depth):
            yield name, first + skip, depth[skip:], fraction[skip:]
        seen[name] = max(done, first + len(depth))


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
