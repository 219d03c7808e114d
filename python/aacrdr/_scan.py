"""aacrdr.scan: the records of `aacrdr scan --json`, in its order, on several processes."""

import collections
import concurrent.futures
import ctypes
import multiprocessing
import os
import stat
import threading

from . import _io
from . import _lib
from ._reader import AacRdrError, Reader, collect

SCAN_EXTENSIONS = (".aac", ".adts", ".adif", ".raw")
# Files read whole into memory before the reader opens them (one read instead of one per
# block the reader asks for); larger ones are read through positioned reads.
_IN_MEMORY = 64 << 20
# Files per task handed to a worker process, and tasks waiting per process.
CHUNK = 64
_WINDOW_PER_JOB = 4
# Below this many files the scan runs in this process: starting workers would take longer.
_IN_PROCESS = 256


def walk(paths):
    """(path, walk error or None, named) for each file to scan: each operand that is not a
    folder as it is (named), and inside each folder operand the files with a scanned extension,
    depth first, in the byte order of each folder's names (as the tool lists them). Links to
    folders inside a walk are not followed."""
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    for operand in paths:
        operand = os.fspath(operand)
        if isinstance(operand, bytes):
            operand = os.fsdecode(operand)
        if os.path.isdir(operand):
            yield from _walk_folder(operand)
        else:
            yield operand, None, True


def _walk_folder(folder):
    try:
        it = os.scandir(folder)
    except OSError as e:
        yield folder, "folder cannot be read: " + (e.strerror or str(e)), False
        return
    entries = []
    with it:
        while True:
            try:
                entries.append(next(it))
            except StopIteration:
                break
            except OSError as e:
                yield folder, "folder cannot be read: " + (e.strerror or str(e)), False
                return
    entries.sort(key=lambda e: os.fsencode(e.name))
    for entry in entries:
        try:
            if entry.is_dir(follow_symlinks=False):
                yield from _walk_folder(entry.path)
                continue
            if entry.is_symlink() and entry.is_dir():
                continue
        except OSError:
            pass
        if entry.name.lower().endswith(SCAN_EXTENSIONS):
            yield entry.path, None, False


def shown_path(path):
    """The path as the tool shows it: bytes that are not UTF-8 as lone surrogates U+DC80 to
    U+DCFF, which is how os.fsdecode gives them, so the path is shown as it is."""
    return path


class _Buffer:
    """A growing block of memory a scanning process reads each file into."""

    def __init__(self):
        self.block = bytearray(1 << 20)
        self.address = ctypes.addressof((ctypes.c_char * len(self.block)).from_buffer(
            self.block))

    def fit(self, size):
        if size > len(self.block):
            self.block = bytearray(max(size, 2 * len(self.block)))
            self.address = ctypes.addressof((ctypes.c_char * len(self.block)).from_buffer(
                self.block))


_local = threading.local()


def _read_into_memory(fd, path):
    """A MemorySource of the file's bytes in this thread's buffer, or None for a file too large
    to hold (it is then read through positioned reads)."""
    size = os.fstat(fd).st_size
    if size > _IN_MEMORY:
        return None
    buf = getattr(_local, "buffer", None)
    if buf is None:
        buf = _local.buffer = _Buffer()
    buf.fit(size + 1)
    view = memoryview(buf.block)
    got = 0
    try:
        while True:  # to the end, whatever the size said
            n = os.readv(fd, [view[got:]])
            if n == 0:
                break
            got += n
            if got == len(buf.block):
                view.release()
                buf.fit(2 * got)
                view = memoryview(buf.block)
    finally:
        view.release()
    return _io.MemorySource(buf.address, got, buf, path)


def _refused(path, code, reason):
    return {"path": shown_path(path), "error": _lib.result_name(code), "reason": reason}


def scan_file(path, scan_limit=None, walk_error=None, named=False):
    """One file's record, as one line of `aacrdr scan --json`."""
    if walk_error is not None:
        return _refused(path, _lib.ERR_OPEN, walk_error)
    # A FIFO or a device found in a folder could block the open or never end: only regular
    # files found there go to the reader. One named as an operand is read like a file (whole,
    # into memory, as the reader's open does for what is no regular file).
    regular = True
    try:
        st = os.stat(path)
        regular = stat.S_ISREG(st.st_mode)
        if not regular and not named:
            return _refused(path, _lib.ERR_OPEN, "not a regular file")
    except (OSError, ValueError):
        pass
    source = None
    if regular:
        try:
            fd = os.open(path, os.O_RDONLY | getattr(os, "O_BINARY", 0))
        except (OSError, ValueError) as e:
            why = getattr(e, "strerror", None)
            return _refused(path, _lib.ERR_OPEN, "cannot be opened" + (": " + why if why else ""))
        try:
            source = _read_into_memory(fd, path)
        except OSError:
            source = None
        finally:
            os.close(fd)
    if source is None:
        source = _io.PathSource(path)
    try:
        reader = Reader(source, scan_limit, path)
    except AacRdrError as e:
        # The tool's words: why the open failed, that the stream holds no frame, that a pipe
        # is too long to hold.
        if isinstance(e.__cause__, _io.TooLongInput):
            return _refused(path, e.code, str(e.__cause__).replace("the package", "the tool"))
        keep = e.code in (_lib.ERR_OPEN, _lib.ERR_END)
        return _refused(path, e.code, e.reason if keep else _lib.open_failure(e.code))
    try:
        record = {"path": shown_path(path)}
        record.update(collect(reader._handle, source))
        return record
    finally:
        reader.close()


def scan_files(items, scan_limit=None):
    """Records of walk items (path, walk error, named), in their order, in this process."""
    return [scan_file(path, scan_limit, error, named) for path, error, named in items]


def _context():
    methods = multiprocessing.get_all_start_methods()
    # fork is the fastest start, and safe while this process runs no other thread; otherwise a
    # fork server (started without threads) forks the workers.
    if "fork" in methods and threading.active_count() == 1:
        return multiprocessing.get_context("fork")
    if "forkserver" in methods:
        ctx = multiprocessing.get_context("forkserver")
        ctx.set_forkserver_preload(["aacrdr"])
        return ctx
    return multiprocessing.get_context("spawn")


def scan(paths, jobs=None, scan_limit=None):
    """The records `aacrdr scan --json` prints for `paths` (files and folders, walked as the
    tool walks them), as dicts, in the same order, refused files included. `jobs` worker
    processes read the files (default: the machine's processors); each opens its files with
    readers of its own. Returns an iterator; the walk runs alongside the reading, and the
    records waiting to be taken stay bounded however many files there are."""
    if jobs is None:
        jobs = os.cpu_count() or 1
    if jobs < 1:
        raise ValueError("jobs is a process count, at least 1")
    if scan_limit is not None and scan_limit < 0:
        raise ValueError("scan_limit is a byte count, at least 0")
    return _scan(walk(paths), jobs, scan_limit)


def _chunks(items, size):
    chunk = []
    for item in items:
        chunk.append(item)
        if len(chunk) == size:
            yield chunk
            chunk = []
    if chunk:
        yield chunk


def _scan(items, jobs, scan_limit):
    items = iter(items)
    if jobs == 1:
        for path, error, named in items:
            yield scan_file(path, scan_limit, error, named)
        return
    first = []
    for item in items:
        first.append(item)
        if len(first) > _IN_PROCESS:
            break
    if len(first) <= _IN_PROCESS:
        for path, error, named in first:
            yield scan_file(path, scan_limit, error, named)
        return
    chunks = _chunks(_chain(first, items), CHUNK)
    pending = collections.deque()
    pool = concurrent.futures.ProcessPoolExecutor(max_workers=jobs, mp_context=_context())
    try:
        for chunk in chunks:
            pending.append(pool.submit(scan_files, chunk, scan_limit))
            if len(pending) >= jobs * _WINDOW_PER_JOB:
                yield from pending.popleft().result()
        while pending:
            yield from pending.popleft().result()
    finally:
        pool.shutdown(wait=True, cancel_futures=True)


def _chain(first, rest):
    yield from first
    yield from rest
