"""The reader: one open file, its facts, tags, picture and frames."""

import collections
import ctypes
import fractions
import itertools
import os
import sys
import threading

from . import _io
from . import _lib

CDLL, PYDLL, LIBRARY_PATH = _lib.load()
HAVE = _lib.declare(CDLL, PYDLL)

_byref = ctypes.byref
_utf16 = "utf-16-le" if sys.byteorder == "little" else "utf-16-be"


class AacRdrError(Exception):
    """A call into the library failed. `code` is its result code (AACRDR_ERR_...), `name` the
    code's name, `reason` what failed, `path` the file when there is one. When a file
    operation the package served raised, that exception is the `__cause__`."""

    def __init__(self, code, reason, path=None):
        self.code, self.name, self.reason, self.path = code, _lib.result_name(code), reason, path
        text = "%s (%s)" % (reason, self.name)
        super().__init__("%s: %s" % (path, text) if path is not None else text)


Picture = collections.namedtuple("Picture", "mime type data")
Picture.__doc__ = "The tag's picture: MIME type, picture type (3: front cover) and the bytes."
Frame = collections.namedtuple("Frame", "number data start")
Frame.__doc__ = "One frame: its number (from 1), its bytes and its start time in seconds."


class Tags(dict):
    """The merged tag texts by field name; `sources` says which tag gave each of them (and the
    picture): "ID3v2", "APEv2", "APEv1" or "ID3v1"."""

    def __init__(self, texts, sources):
        super().__init__(texts)
        self.sources = sources


def _source_name(summary, source):
    if source == _lib.TAG_ID3V2:
        return "ID3v2"
    if source == _lib.TAG_APE:
        return "APEv1" if summary.apeVersion == 1000 else "APEv2"
    if source == _lib.TAG_ID3V1:
        return "ID3v1"
    return "none"


_UNITS = ctypes.c_uint16 * (1 << 28)  # a view to index, never read whole


def _string_at_utf16(address):
    """A zero-terminated UTF-16 string in host byte order, as text; a surrogate without its
    partner becomes U+FFFD. Reads unit by unit up to the terminator and not a byte past it (the
    string's block ends there)."""
    n = len(list(itertools.takewhile(bool, _UNITS.from_address(address))))
    return ctypes.string_at(address, 2 * n).decode(_utf16, "replace")


def split_picture(address):
    """(MIME type for a host, MIME type as stored, picture type, data) of the library's
    picture record, or None."""
    if not address:
        return None
    parts = _lib.PictureParts()
    parts.structSize = ctypes.sizeof(parts)
    if PYDLL.AacRdrParsePicture(address, _byref(parts)) != _lib.OK:
        return None
    return (parts.mimeType.decode("utf-8", "replace"),
            (parts.mimeAsStored or b"").decode("utf-8", "replace"), parts.pictureType,
            ctypes.string_at(parts.data, parts.dataSize) if parts.dataSize else b"")


class Reader:
    """An open AAC file. Made by aacrdr.open; a context manager that closes it. Every method may
    be called from any thread: the calls of one reader take turns."""

    def __init__(self, source, scan_limit=None, path=None):
        self._handle = None
        self._lock = threading.Lock()
        self._source = source
        self.path = path
        if scan_limit is not None and scan_limit < 0:
            raise ValueError("scan_limit is a byte count, at least 0")
        self._key = _io.register(source)
        handle = ctypes.c_void_p()
        name = b"%d" % self._key
        try:
            if "AacRdrOpenFile64" in HAVE:
                limit = _lib.WHOLE_FILE_64 if scan_limit is None else min(scan_limit,
                                                                          _lib.WHOLE_FILE_64)
                params = _lib.OpenParams64(ctypes.sizeof(_lib.OpenParams64), limit)
                rc = CDLL.AacRdrOpenFile64(_byref(handle), name, _byref(_io.FILE_OPS64),
                                           _byref(params))
            else:
                limit = _lib.WHOLE_FILE_32 if scan_limit is None else min(scan_limit,
                                                                          _lib.WHOLE_FILE_32)
                params = _lib.OpenParams(ctypes.pointer(_io.FILE_OPS), limit)
                rc = CDLL.gKoAacRdrOpenFile(_byref(handle), name, _byref(params))
        except BaseException:
            _io.unregister(self._key)
            raise
        if rc != _lib.OK:
            _io.unregister(self._key)
            _pass_on_interrupt(source.error)
            error = source.error
            reason = _lib.open_failure(rc)
            if isinstance(error, _io.TooLongInput):
                rc, reason = _lib.ERR_READ, str(error)
            elif isinstance(error, IsADirectoryError):
                reason = str(error)  # the tool's words
            elif rc == _lib.ERR_OPEN and error is not None:  # why the package's open failed
                reason += ": " + (getattr(error, "strerror", None) or str(error))
            raise AacRdrError(rc, reason, path) from error
        if source.error is not None:
            # The library went on past a failed file operation (a read that fails looks like
            # the end of the file to it): what it found may come from bytes it never got.
            CDLL.gKoAacRdrCloseFile(handle)
            _io.unregister(self._key)
            _pass_on_interrupt(source.error)
            raise AacRdrError(_lib.ERR_READ, "a file operation failed: %s" % source.error,
                              path) from source.error
        self._handle = handle
        self._buf = None
        self._stream = _lib.StreamInfo()
        PYDLL.AacRdrGetStreamInfo(handle, _byref(self._stream))
        if self._stream.frameCountExact and self._stream.frameCount == 0:
            # A stream with no frame at all (an ADTS header alone), refused as the tool does.
            self._handle = None
            CDLL.gKoAacRdrCloseFile(handle)
            _io.unregister(self._key)
            raise AacRdrError(_lib.ERR_END, "holds no frame", path)
        self._parts = _read_parts(handle, self._stream)

    # -- lifetime -----------------------------------------------------------------------------
    def close(self):
        """Closes the reader (and the file, when the package opened it). Safe to call again."""
        with self._lock:
            if self._handle is not None:
                handle, self._handle = self._handle, None
                CDLL.gKoAacRdrCloseFile(handle)
                _io.unregister(self._key)

    @property
    def closed(self):
        return self._handle is None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:  # noqa: BLE001 - interpreter shutdown
            pass

    def __repr__(self):
        state = "closed" if self._handle is None else "%d frames" % len(self)
        return "<aacrdr.Reader %s, %s>" % (self._source.name, state)

    def _live(self):
        if self._handle is None:
            raise ValueError("the reader is closed")
        return self._handle

    def _raise(self, rc, reason):
        raise AacRdrError(rc, reason, self.path) from self._source.error

    # -- facts --------------------------------------------------------------------------------
    @property
    def info(self):
        """What `aacrdr info --json` prints for the file: a dict with the same keys and values."""
        with self._lock:
            return collect(self._live(), self._source)

    def _media(self, handle):
        media = _lib.MediaDetails()
        if PYDLL.gKoAacRdrGetMediaDetails(handle, _byref(media)) != _lib.OK:
            return 0
        return media.frameCount

    def __len__(self):
        """The frame count: exact when the scan at open covered the file, else an estimate."""
        with self._lock:
            return self._media(self._live())

    @property
    def tags(self):
        with self._lock:
            handle = self._live()
            summary = _lib.TagSummary()
            PYDLL.AacRdrGetTagSummary(handle, _byref(summary))
            texts, sources = read_texts(handle, summary)
            picture = read_picture(handle)
            if picture is not None:
                sources["picture"] = _source_name(summary, summary.pictureSource)
            return Tags(texts, sources)

    @property
    def picture(self):
        """The tag's picture as a Picture (mime, type, data), or None."""
        with self._lock:
            found = read_picture(self._live())
        if found is None:
            return None
        return Picture(found[0], found[2], found[3])

    # -- time ---------------------------------------------------------------------------------
    @property
    def parts(self):
        """The stream's format parts, in order: (first frame, frames, sample rate, samples per
        frame, exact start in seconds as a Fraction). One part unless the format changes."""
        return list(self._parts)

    def _check_timing(self):
        for part in self._parts:
            if part.rate == 0 or part.spf == 0:
                raise AacRdrError(_lib.ERR_FAIL, "the stream has no sample rate or frame "
                                  "length", self.path)

    def _part_of(self, n):
        parts = self._parts
        if len(parts) == 1 or n < parts[1].first:
            return parts[0]
        lo, hi = 0, len(parts) - 1  # the last part whose first frame is at most n
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if parts[mid].first <= n:
                lo = mid
            else:
                hi = mid - 1
        return parts[lo]

    def _start(self, n):
        part = self._part_of(n)
        if part.first == 1:
            return (n - 1) * part.spf / part.rate  # exact integers, one rounding
        return float(part.start + fractions.Fraction((n - part.first) * part.spf, part.rate))

    def time_of(self, n):
        """The exact start time of frame n, in seconds: the frames before it, each at its own
        part's samples per frame and rate ((n - 1) x samples per frame / rate with one part)."""
        with self._lock:
            count = self._media(self._live())
        n = _frame_number(n)
        if n < 1 or (self._stream.frameCountExact and n > count):
            raise IndexError("frame %d is not in the stream (frames 1 to %d)" % (n, count))
        self._check_timing()
        return self._start(n)

    def frame_at(self, seconds):
        """The number of the frame playing at `seconds` from the start."""
        if seconds < 0:
            raise ValueError("a time from the start of the stream, at least 0")
        with self._lock:
            count = self._media(self._live())
        self._check_timing()
        t = fractions.Fraction(seconds)
        part = self._parts[0]
        for later in self._parts[1:]:
            if later.start > t:
                break
            part = later
        n = part.first + int((t - part.start) * part.rate // part.spf)
        if self._start(n + 1) <= seconds:  # a time given as frame n + 1's rounded start
            n += 1
        if self._stream.frameCountExact and n > count:
            raise IndexError("%r s is past the end of the stream (%r s)" % (
                seconds, self._start(count + 1)))
        return n

    # -- frames -------------------------------------------------------------------------------
    def _read(self, handle, n):
        if self._buf is None:
            self._buf = ctypes.create_string_buffer(_lib.MAX_SAMPLE_SIZE)
        req = _lib.SampleReq(n, 0, ctypes.addressof(self._buf))
        self._source.error = None
        rc = CDLL.gKoAacRdrReadSample(handle, _byref(req))
        if self._source.error is not None:
            error, self._source.error = self._source.error, None
            _pass_on_interrupt(error)
            raise AacRdrError(rc if rc < 0 else _lib.ERR_READ,
                              "frame %d: a file operation failed: %s" % (n, error),
                              self.path) from error
        if rc == _lib.OK:
            return rc, ctypes.string_at(self._buf, req.size), req.sampleNum
        return rc, None, req.sampleNum

    def __getitem__(self, n):
        """Frame n's bytes, n from 1 as the library numbers them. IndexError past the end."""
        n = _frame_number(n)
        if n < 1 or n > 0xFFFFFFFF:
            raise IndexError("frame numbers start at 1 (got %d)" % n)
        with self._lock:
            rc, data, _ = self._read(self._live(), n)
        if rc == _lib.OK:
            return data
        if rc == _lib.ERR_END:
            raise IndexError("frame %d is past the end of the stream" % n)
        self._raise(rc, "frame %d cannot be read" % n)

    def __iter__(self):
        """Every frame in order, as Frame(number, data, start). A frame the reader refuses is
        left out (its number too), as `aacrdr frames` leaves it out with a warning."""
        self._check_timing()
        n = 1
        while n <= 0xFFFFFFFF:
            with self._lock:
                rc, data, reached = self._read(self._live(), n)
            if rc == _lib.ERR_END or rc == _lib.ERR_NEED_DATA:
                return
            if rc != _lib.OK:
                if reached != n:
                    self._raise(rc, "frame %d cannot be reached" % n)
                n += 1
                continue
            yield Frame(n, data, self._start(n))
            n += 1

    def header(self):
        """The first 12288 bytes of the stream (zero past the end of a short file)."""
        with self._lock:
            handle = self._live()
            buf = ctypes.create_string_buffer(_lib.MAX_SAMPLE_SIZE)
            size = ctypes.c_uint32(_lib.MAX_SAMPLE_SIZE)
            rc = CDLL.gKoAacRdrGetHeader(handle, buf, _byref(size))
        if rc != _lib.OK:
            self._raise(rc, "the header copy cannot be had")
        return buf.raw[:size.value]


Part = collections.namedtuple("Part", "first frames rate spf start")
Part.__doc__ = ("A format part: its first frame, its frames, its sample rate and samples per "
                "frame, and its exact start in seconds (a Fraction).")


def _read_parts(handle, stream):
    """The parts, with each one's exact start summed from the parts before it."""
    count = ctypes.c_uint32(1)
    if PYDLL.AacRdrGetPartCount(handle, _byref(count)) != _lib.OK or count.value < 2:
        return [Part(1, stream.frameCount, stream.sampleRate, stream.samplesPerFrame,
                     fractions.Fraction(0))]
    parts, start = [], fractions.Fraction(0)
    raw = _lib.Part()
    for i in range(count.value):
        raw.structSize = ctypes.sizeof(raw)
        if PYDLL.AacRdrGetPart(handle, i, _byref(raw)) != _lib.OK:
            break
        parts.append(Part(raw.firstFrame, raw.frameCount, raw.sampleRate, raw.samplesPerFrame,
                          start))
        if raw.sampleRate:
            start += fractions.Fraction(raw.frameCount * raw.samplesPerFrame, raw.sampleRate)
    return parts


def _pass_on_interrupt(error):
    """Ctrl-C (or an exit) met inside a file operation goes on as itself."""
    if isinstance(error, (KeyboardInterrupt, SystemExit)):
        raise error


def _frame_number(n):
    if isinstance(n, bool) or not hasattr(n, "__index__"):
        raise TypeError("frame numbers are whole numbers, not %s" % type(n).__name__)
    return n.__index__()


def read_texts(handle, summary):
    info = _lib.Id3Info()
    texts, sources = {}, {}
    if CDLL.PopulateId3Info(handle, _byref(info)) != _lib.OK:
        return texts, sources
    try:
        for i, name in enumerate(_lib.TEXT_FIELDS):
            address = getattr(info, name)
            if address:
                texts[name] = _string_at_utf16(address)
                sources[name] = _source_name(summary, summary.textSource[i])
    finally:
        if info.release:
            info.release(_byref(info))
    return texts, sources


def read_picture(handle):
    extn = _lib.Id3InfoExtn()
    if CDLL.PopulateId3InfoExtn(handle, _byref(extn)) != _lib.OK:
        return None
    try:
        return split_picture(extn.picture)
    finally:
        if extn.release:
            extn.release(_byref(extn))


def _tags_found(s):
    found = {}
    if s.id3v2Version:
        found["ID3v2.%d" % s.id3v2Version] = s.id3v2Bytes
    if s.apeVersion:
        found["APEv1" if s.apeVersion == 1000 else "APEv2"] = s.apeBytes
    if s.lyrics3Bytes:
        found["Lyrics3v2"] = s.lyrics3Bytes
    if s.id3v1Bytes:
        found["ID3v1"] = s.id3v1Bytes
    return found


def read_parts(handle):
    """The stream's format parts as `aacrdr info --json` lists them."""
    count = ctypes.c_uint32()
    if PYDLL.AacRdrGetPartCount(handle, _byref(count)) != _lib.OK:
        return []
    parts = []
    for i in range(count.value):
        part = _lib.Part()
        part.structSize = ctypes.sizeof(part)
        if PYDLL.AacRdrGetPart(handle, i, _byref(part)) == _lib.OK:
            parts.append({
                "first_frame": part.firstFrame, "frame_count": part.frameCount,
                "sample_rate": part.sampleRate, "frame_length": part.samplesPerFrame,
                "channels": part.channels, "object_type": part.objectType,
                "offset": part.fileOffset, "start_s": float("%.6f" % (part.startNs / 1e9)),
            })
    return parts


def collect(handle, source=None):
    """The dict `aacrdr info --json` prints, for an open reader."""
    get = PYDLL
    summary = _lib.TagSummary()
    get.AacRdrGetTagSummary(handle, _byref(summary))
    details = _lib.StreamDetails()
    details.structSize = ctypes.sizeof(details)
    have = get.AacRdrGetStreamDetails(handle, _byref(details)) == _lib.OK
    stream = details.info
    ms = ctypes.c_uint32()
    frame_ms = ms.value if get.gKoAacRdrGetFrameDuration(handle, _byref(ms)) == _lib.OK else None
    media = _lib.MediaDetails()
    have_media = get.gKoAacRdrGetMediaDetails(handle, _byref(media)) == _lib.OK
    frame_count = media.frameCount if have_media else None
    rate = stream.sampleRate if have else None
    spf = stream.samplesPerFrame if have else None
    parts = read_parts(handle)
    duration_s = None
    if len(parts) > 1:
        # Each part's frames at its own rate, summed in order as the tool sums them.
        if all(p["sample_rate"] for p in parts):
            duration_s = float("%.6f" % sum(p["frame_count"] * p["frame_length"] / p["sample_rate"]
                                            for p in parts))
    elif frame_count is not None and spf is not None and rate:
        duration_s = float("%.6f" % (frame_count * spf / rate))
    exact = have and stream.frameCountExact
    texts, sources = read_texts(handle, summary)
    picture = read_picture(handle)
    if picture is not None:
        sources["picture"] = _source_name(summary, summary.pictureSource)
    return {
        "format": _lib.FORMAT_NAMES.get(get.gKoAacframetype(handle), "unknown"),
        "sample_rate": rate,
        "frame_length": spf,
        "frame_ms": frame_ms,
        "frame_count": frame_count,
        "duration_ms": media.durationMs if have_media else None,
        "duration_s": duration_s,
        "parts": parts,
        "scanned_frames": stream.scannedFrames if exact else None,
        "scanned_bytes": details.scannedBytes if exact else None,
        "data_size": details.dataSize if have else None,
        "header_len": stream.headerLen if have else None,
        "object_type": stream.objectType if have else None,
        "channels": stream.channels if have else None,
        "channel_layout": _lib.LAYOUT_NAMES.get(details.channelMask) if have else None,
        "sbr": bool(stream.sbr) if have else None,
        "ps": bool(stream.ps) if have else None,
        "id3v1": summary.id3v1Bytes != 0,
        "id3v2": {"version": summary.id3v2Version, "size": summary.id3v2Bytes}
        if summary.id3v2Version else None,
        "tags_found": _tags_found(summary),
        "tags": texts,
        "sources": sources,
        "picture": {"mime": picture[1], "type": picture[2], "size": len(picture[3])}
        if picture is not None else None,
    }


def open(source, scan_limit=None):  # noqa: A001 - the package's verb, as io.open
    """Opens an AAC file: a path (str, bytes or os.PathLike) or a binary file object with read
    and seek, read through the library's file operations. `scan_limit` is the byte budget of
    the measurement at open (None: the whole file, so the frame count is exact)."""
    if isinstance(source, (str, bytes, os.PathLike)):
        path = os.fspath(source)
        return Reader(_io.PathSource(path), scan_limit, os.fsdecode(path))
    _io.check_file_object(source)
    return Reader(_io.FileObjectSource(source), scan_limit, getattr(source, "name", None))
