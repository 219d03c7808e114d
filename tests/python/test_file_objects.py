"""Readers served from Python file objects through the library's file operations."""

import io
import os
import zlib

import pytest

from conftest import DATA, readable, tool_info

READABLE = readable()


class ReadSeek:
    """A file object with read, seek and tell only (no readinto), as many wrappers are."""

    def __init__(self, data):
        self._f = io.BytesIO(data)

    def read(self, n=-1):
        return self._f.read(min(n, 1000))  # short reads, as a socket gives them

    def seek(self, offset, whence=0):
        return self._f.seek(offset, whence)

    def tell(self):
        return self._f.tell()


def as_bytesio(path):
    with open(path, "rb") as f:
        return io.BytesIO(f.read())


def as_open_file(path):
    return open(path, "rb")


def as_read_seek(path):
    with open(path, "rb") as f:
        return ReadSeek(f.read())


@pytest.mark.parametrize("make", [as_bytesio, as_open_file, as_read_seek])
@pytest.mark.parametrize("name", READABLE)
def test_file_objects_give_what_the_path_gives(aacrdr, name, make):
    path = os.path.join(DATA, name)
    obj = make(path)
    try:
        with aacrdr.open(obj) as reader:
            assert reader.info == tool_info(path)
            with aacrdr.open(path) as by_path:
                assert [(f.number, zlib.crc32(f.data)) for f in reader] == [
                    (f.number, zlib.crc32(f.data)) for f in by_path]
                if len(by_path):
                    assert reader[len(by_path)] == by_path[len(by_path)]
                assert reader.picture == by_path.picture
    finally:
        if hasattr(obj, "close"):
            obj.close()


def test_the_object_is_read_from_its_start_and_left_open(aacrdr):
    path = os.path.join(DATA, "adts_44k_stereo_tagged.aac")
    f = as_bytesio(path)
    f.seek(1000)
    with aacrdr.open(f) as reader:
        assert reader.info == tool_info(path)
    assert not f.closed


class ForwardOnly(io.RawIOBase):
    """A pipe-like object: reads forward, cannot seek."""

    def __init__(self, data):
        self._data, self._pos = data, 0

    def readable(self):
        return True

    def readinto(self, b):
        n = min(len(b), len(self._data) - self._pos)
        b[:n] = self._data[self._pos:self._pos + n]
        self._pos += n
        return n


class ReadOnly:
    def read(self, n=-1):
        return b""


@pytest.mark.parametrize("obj", [ForwardOnly(b"\xff\xf1" * 100), ReadOnly()],
                         ids=["seekable-false", "no-seek"])
def test_an_object_that_only_reads_forward_is_refused_with_the_reason(aacrdr, obj):
    with pytest.raises(io.UnsupportedOperation, match="cannot seek.*BytesIO"):
        aacrdr.open(obj)


@pytest.mark.parametrize("obj, message", [
    (io.StringIO("text"), "binary file object"),
    (42, "path or a binary file object"),
    (None, "path or a binary file object"),
])
def test_what_is_no_file_is_refused(aacrdr, obj, message):
    with pytest.raises(TypeError, match=message):
        aacrdr.open(obj)


class Failing(io.BytesIO):
    """Fails its `n`th read with OSError."""

    def __init__(self, data, n):
        super().__init__(data)
        self.reads, self.fail_at = 0, n

    def readinto(self, b):
        self.reads += 1
        if self.reads == self.fail_at:
            raise OSError(5, "Input/output error")
        return super().readinto(b)


def test_a_failing_read_is_an_error_with_its_cause(aacrdr):
    data = open(os.path.join(DATA, "tags", "mutagen_v23_utf16.aac"), "rb").read()
    # Failing at the first read: the open fails, naming the library's code, with the
    # object's exception as the cause (and nothing printed by a callback).
    with pytest.raises(aacrdr.AacRdrError) as e:
        aacrdr.open(Failing(data, 1))
    assert e.value.code < 0
    assert isinstance(e.value.__cause__, OSError) and e.value.__cause__.errno == 5


def test_a_read_returning_text_is_an_error(aacrdr):
    class TextRead(ReadSeek):
        def read(self, n=-1):
            return "x" * n

    with pytest.raises(aacrdr.AacRdrError) as e:
        aacrdr.open(TextRead(b""))
    assert isinstance(e.value.__cause__, TypeError)


def test_a_callback_error_prints_nothing(aacrdr, capfd):
    with pytest.raises(aacrdr.AacRdrError):
        aacrdr.open(Failing(b"\xff" * 5000, 1))
    out, err = capfd.readouterr()
    assert out == "" and err == ""


def test_a_read_failing_after_the_open_is_an_error_and_the_reader_goes_on(aacrdr):
    data = open(os.path.join(DATA, "adts_44k_stereo.aac"), "rb").read()
    with aacrdr.open(io.BytesIO(data)) as plain:
        frames = [f.data for f in plain]
    f = Failing(data, 0)
    with aacrdr.open(f) as reader:
        f.fail_at = f.reads + 1
        with pytest.raises(aacrdr.AacRdrError) as e:
            reader[100]
        assert isinstance(e.value.__cause__, OSError) and "frame 100" in str(e.value)
        assert reader[100] == frames[99]
        assert [x.data for x in reader] == frames


def test_an_interrupt_inside_a_read_goes_on_as_itself(aacrdr):
    class Interrupted(io.BytesIO):
        def readinto(self, b):
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        aacrdr.open(Interrupted(b"\xff" * 100))


@pytest.mark.parametrize("name", ["tags/mutagen_v23_utf16.aac", "decoder/lc_44k_stereo.raw",
                                  "decoder/lc_44k_stereo.adif"])
def test_the_reader_stops_asking_once_the_file_has_ended(aacrdr, name):
    """Once a read has come back empty, the reader does not ask again until it moves: a file
    read in order costs one read at its end, not one per frame left in the buffer."""
    class Counting(io.BytesIO):
        empty = 0

        def readinto(self, b):
            n = super().readinto(b)
            Counting.empty += n == 0
            return n

    data = open(os.path.join(DATA, name), "rb").read()
    with aacrdr.open(Counting(data)) as reader:
        at_open = Counting.empty
        frames = sum(1 for _ in reader)
    assert frames > 50
    assert at_open <= 2 and Counting.empty <= 4


def test_a_failing_seek_is_an_error_with_its_cause(aacrdr):
    class SeekFails(io.BytesIO):
        def seek(self, offset, whence=0):
            if whence == 2:  # the reader asks where the file ends
                raise OSError(29, "Illegal seek")
            return super().seek(offset, whence)

    data = open(os.path.join(DATA, "adts_44k_stereo.aac"), "rb").read()
    with pytest.raises(aacrdr.AacRdrError) as e:
        aacrdr.open(SeekFails(data))
    assert e.value.code < 0 and isinstance(e.value.__cause__, OSError)
    assert e.value.__cause__.errno == 29
