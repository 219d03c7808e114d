"""The six file operations the library reads through, served from Python.

One table of callbacks serves every reader of the process: the path the library is handed is
a key into a registry of sources, and the `file` value the open callback returns is that key.
A callback never lets an exception escape into the library: it records it on the source (the
reader raises it as the cause of its error) and returns the failure value the library expects.
"""

import ctypes
import io
import itertools
import os
import stat

from . import _lib

_sources = {}
_keys = itertools.count(1)
_memmove = ctypes.memmove


class Source:
    """A file as the callbacks see it: `readinto(address, n)` -> bytes delivered, `seek(offset,
    whence)`, `tell()`, `close()`, with the read position kept here or in the object."""

    error = None  # the first exception a callback met
    name = "<file object>"

    def close(self):
        pass


class MemorySource(Source):
    """A block of memory: `address` and `size`, kept alive by `owner`."""

    def __init__(self, address, size, owner=None, name="<memory>"):
        self.address, self.size, self.owner, self.name = address, size, owner, name
        self.pos = 0

    def open(self):
        self.pos = 0

    def readinto(self, dst, n):
        left = self.size - self.pos
        if n > left:
            n = left if left > 0 else 0
        if n:
            _memmove(dst, self.address + self.pos, n)
            self.pos += n
        return n

    def seek(self, offset, whence):
        base = self.size if whence == 2 else (self.pos if whence == 1 else 0)
        if base + offset < 0:
            return False
        self.pos = base + offset
        return True

    def tell(self):
        return self.pos


# The most a path that is no regular file (a pipe, a FIFO, a device) may hold: such an input is
# read whole into memory first, as the tool reads it.
MAX_HELD_INPUT = 1 << 30
MAX_HELD_INPUT_TEXT = "1 GiB"


class TooLongInput(OSError):
    pass


def read_whole(fd):
    """The rest of `fd`'s bytes, up to MAX_HELD_INPUT."""
    parts, have = [], 0
    while True:
        chunk = os.read(fd, 1 << 16)
        if not chunk:
            return b"".join(parts)
        parts.append(chunk)
        have += len(chunk)
        if have > MAX_HELD_INPUT:
            raise TooLongInput(
                "is not a regular file and is longer than %s, the most the package holds in "
                "memory: give it as a file" % MAX_HELD_INPUT_TEXT)


class PathSource(Source):
    """A file named by its path, opened when the library opens it (once), read with positioned
    reads straight into the library's buffer. A path that is no regular file (a pipe, a FIFO)
    is read whole into memory at open and served from there."""

    def __init__(self, path):
        self.path = path
        self.name = os.fsdecode(path)
        self.fd = None
        self.pos = 0
        self.size = 0
        self.held = None

    def open(self):
        fd = os.open(self.path, os.O_RDONLY | getattr(os, "O_BINARY", 0))
        try:
            st = os.fstat(fd)
            if stat.S_ISDIR(st.st_mode):
                raise IsADirectoryError("is a directory")
            if not stat.S_ISREG(st.st_mode):
                self.held = read_whole(fd)
                os.close(fd)
                fd = None
                self.pos, self.size = 0, len(self.held)
                return
        except BaseException:
            if fd is not None:
                os.close(fd)
            raise
        self.fd, self.pos, self.size = fd, 0, st.st_size

    def readinto(self, dst, n):
        if self.held is not None:
            data = self.held[self.pos:self.pos + n]
            _memmove(dst, data, len(data))
            self.pos += len(data)
            return len(data)
        return self._pread(dst, n)

    if hasattr(os, "preadv"):
        def _pread(self, dst, n):
            got = os.preadv(self.fd, [(ctypes.c_char * n).from_address(dst)], self.pos)
            self.pos += got
            return got
    else:  # pragma: no cover - platforms without preadv
        def _pread(self, dst, n):
            data = os.pread(self.fd, n, self.pos)
            _memmove(dst, data, len(data))
            self.pos += len(data)
            return len(data)

    def seek(self, offset, whence):
        if whence == 2:
            base = self.size if self.held is not None else os.fstat(self.fd).st_size
        else:
            base = self.pos if whence == 1 else 0
        if base + offset < 0:
            return False
        self.pos = base + offset
        return True

    def tell(self):
        return self.pos

    def close(self):
        self.held = None
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


class FileObjectSource(Source):
    """A binary file object with read and seek (io.BytesIO, an open file, a seekable HTTP
    response). The file is the object's bytes from offset 0; the object is not closed."""

    def __init__(self, obj):
        self.obj = obj
        self.name = str(getattr(obj, "name", "<file object>"))
        self.readinto_fn = getattr(obj, "readinto", None)

    def open(self):
        self.obj.seek(0)

    def readinto(self, dst, n):
        if self.readinto_fn is not None:
            got = self.readinto_fn((ctypes.c_char * n).from_address(dst))
            if got is None:  # a non-blocking object with nothing ready
                return 0
            return got
        data = self.obj.read(n)
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError("read() gave %s, not bytes" % type(data).__name__)
        data = bytes(data)[:n]
        _memmove(dst, data, len(data))
        return len(data)

    def seek(self, offset, whence):
        self.obj.seek(offset, whence)
        return True

    def tell(self):
        return self.obj.tell()


def check_file_object(obj):
    """Refuses, with the reason, an object the reader cannot be served from: one without read,
    one that reads text, one that cannot seek (the reader positions itself at open and when a
    frame is asked for by number)."""
    if not callable(getattr(obj, "read", None)):
        raise TypeError("aacrdr.open wants a path or a binary file object with read and seek, "
                        "not %s" % type(obj).__name__)
    if isinstance(obj, io.TextIOBase):
        raise TypeError("aacrdr.open wants a binary file object (opened with 'rb'), not a text "
                        "one")
    seekable = getattr(obj, "seekable", None)
    if not callable(getattr(obj, "seek", None)) or (callable(seekable) and not seekable()):
        raise io.UnsupportedOperation(
            "aacrdr.open: the file object cannot seek, and the reader positions itself in the "
            "file (at open, for the tags at its end, and for frames asked for by number); read "
            "it whole first and pass io.BytesIO(data)")


def register(source):
    key = next(_keys)
    _sources[key] = source
    return key


def unregister(key):
    _sources.pop(key, None)


def _fail(source, exc):
    if source is not None and source.error is None:
        source.error = exc


def _open(path, mode):
    source = None
    try:
        key = int(ctypes.string_at(path))
        source = _sources[key]
        source.open()
        return key
    except BaseException as e:  # noqa: B902 - nothing may cross into the library
        _fail(source, e)
        return None


def _seek(file, offset, origin):
    source = _sources.get(file)
    try:
        return 0 if source.seek(offset, origin) else -1
    except BaseException as e:  # noqa: B902
        _fail(source, e)
        return -1


def _read(dst, size, count, file):
    source = _sources.get(file)
    try:
        if size == 0 or count == 0:
            return 0
        want = size * count
        got = source.readinto(dst, want)
        if got > want or got < 0:
            raise ValueError("read delivered %d bytes of %d asked for" % (got, want))
        if size != 1 and got % size:
            source.seek(-(got % size), 1)  # whole items only, as fread delivers them
        return got // size
    except BaseException as e:  # noqa: B902
        _fail(source, e)
        return 0


def _reserved():
    pass


def _close(file):
    source = _sources.get(file)
    try:
        source.close()
        return 0
    except BaseException as e:  # noqa: B902
        _fail(source, e)
        return -1


def _tell(file):
    source = _sources.get(file)
    try:
        return source.tell()
    except BaseException as e:  # noqa: B902
        _fail(source, e)
        return -1


def _tell32(file):
    pos = _tell(file)
    return pos if 0 <= pos <= 0x7FFFFFFF else -1


def _seek32(file, offset, origin):
    return _seek(file, offset, origin)


# The tables, alive as long as the module (the library copies a table at open, but calls the
# functions in it for as long as the reader lives).
_callbacks = (_lib.OPEN_FN(_open), _lib.SEEK_FN(_seek32), _lib.READ_FN(_read),
              _lib.RESERVED_FN(_reserved), _lib.CLOSE_FN(_close), _lib.TELL_FN(_tell32),
              _lib.SEEK64_FN(_seek), _lib.TELL64_FN(_tell))
FILE_OPS = _lib.FileOps(*_callbacks[:6])
FILE_OPS64 = _lib.FileOps64(ctypes.sizeof(_lib.FileOps64), _callbacks[0], _callbacks[6],
                            _callbacks[2], _callbacks[4], _callbacks[7])
