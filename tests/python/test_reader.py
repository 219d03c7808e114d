"""The reader against the tool, on every committed fixture: info, tags, picture, frames,
time, errors, threads."""

import concurrent.futures
import io
import os
import zlib

import pytest

from conftest import DATA, FIXTURES, readable, tool, tool_info

READABLE = readable()


def frames_listing(path):
    """`aacrdr frames --crc`: (number, size, crc) per frame."""
    rc, out, _ = tool("frames", "--crc", path)
    assert rc == 0
    rows = []
    for line in out.decode().splitlines():
        number, size, _, crc = line.split("\t")
        rows.append((int(number), int(size), int(crc, 16)))
    return rows


@pytest.mark.parametrize("name", FIXTURES)
def test_info_equals_the_tool(aacrdr, name):
    path = os.path.join(DATA, name)
    want = tool_info(path)
    if isinstance(want, str):  # the tool refuses the file: the package does, with its code
        with pytest.raises(aacrdr.AacRdrError) as e:
            aacrdr.open(path)
        assert e.value.name == want
        return
    with aacrdr.open(path) as reader:
        got = reader.info
        assert list(got.items()) == list(want.items())  # the same keys in the same order
        assert len(reader) == want["frame_count"]
        tags = reader.tags
        assert dict(tags) == want["tags"]
        assert tags.sources == want["sources"]


@pytest.mark.parametrize("name", [n for n in FIXTURES if n.endswith((".aac", ".adif", ".raw"))
                                  and not n.startswith("tags")][::3])
@pytest.mark.parametrize("limit", [0, 3000, 20000])
def test_info_under_a_scan_limit_equals_the_tool(aacrdr, name, limit):
    path = os.path.join(DATA, name)
    with aacrdr.open(path, scan_limit=limit) as reader:
        assert reader.info == tool_info(path, "--scan-limit", limit)


@pytest.mark.parametrize("name", READABLE)
def test_frames_equal_the_tools_listing(aacrdr, name):
    path = os.path.join(DATA, name)
    want = frames_listing(path)
    with aacrdr.open(path) as reader:
        got = list(reader)
        assert [(f.number, len(f.data), zlib.crc32(f.data)) for f in got] == want
        info = reader.info
        spf, rate = info["frame_length"], info["sample_rate"]
        if len(reader.parts) == 1:
            assert [f.start for f in got] == [(f.number - 1) * spf / rate for f in got]
        else:  # each part at its own rate: see the parts test below
            assert [f.start for f in got] == [reader.time_of(f.number) for f in got]
        if not got:
            return
        # By number, out of order: the same bytes as in order.
        for frame in [got[-1], got[0], got[len(got) // 2]]:
            assert reader[frame.number] == frame.data
        if info["scanned_frames"] is not None:
            with pytest.raises(IndexError):
                reader[len(reader) + 1]


def test_frame_bytes_equal_the_tools_read(aacrdr, tmp_path):
    path = os.path.join(DATA, "adts_44k_stereo_tagged.aac")
    out = tmp_path / "frame.aac"
    tool("read", "-o", out, path, 5, check=True)
    with aacrdr.open(path) as reader:
        assert reader[5] == out.read_bytes()
        assert len(reader[5]) == 263


@pytest.mark.parametrize("n", [0, -1])
def test_frame_numbers_start_at_one(aacrdr, n):
    with aacrdr.open(os.path.join(DATA, "adts_48k_mono.aac")) as reader:
        with pytest.raises(IndexError):
            reader[n]
        with pytest.raises(IndexError):
            reader.time_of(n)
        with pytest.raises(TypeError):
            reader["1"]
        with pytest.raises(TypeError):
            reader[1.0]


def test_picture_equals_the_tools_cover(aacrdr, tmp_path):
    for name in FIXTURES:
        path = os.path.join(DATA, name)
        want = tool_info(path)
        if isinstance(want, str):
            continue
        with aacrdr.open(path) as reader:
            picture = reader.picture
        if want["picture"] is None:
            assert picture is None, name
            continue
        out = tmp_path / "cover"
        tool("cover", "-o", out, path, check=True)
        assert picture.data == out.read_bytes(), name
        assert (picture.type, len(picture.data)) == (
            want["picture"]["type"], want["picture"]["size"]), name


def id3v23_with_picture(mime, data):
    """An ID3v2.3 tag holding one APIC frame (front cover)."""
    body = b"\0" + mime + b"\0" + b"\x03" + b"\0" + data
    frame = b"APIC" + len(body).to_bytes(4, "big") + b"\0\0" + body
    size = len(frame)
    synchsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    return b"ID3\x03\x00\x00" + synchsafe + frame


@pytest.mark.parametrize("stored, host", [(b"image/jpg", "image/jpeg"), (b"JPG", "image/jpeg"),
                                          (b"image/png", "image/png")])
def test_picture_mime_type_for_a_host_and_as_stored(aacrdr, tmp_path, stored, host):
    path = tmp_path / "cover.aac"
    audio = open(os.path.join(DATA, "adts_48k_mono.aac"), "rb").read()
    path.write_bytes(id3v23_with_picture(stored, b"\xff\xd8\xff picture") + audio)
    with aacrdr.open(path) as reader:
        assert reader.picture == aacrdr.Picture(host, 3, b"\xff\xd8\xff picture")
        assert reader.info == tool_info(path)
        assert reader.info["picture"]["mime"] == stored.decode()  # info shows it as stored


@pytest.mark.parametrize("name", ["adts_44k_stereo.aac", "decoder/lc_8000_mono.raw",
                                  "decoder/lc_96000_mono.adif", "decoder/lc_48k_5_1.aac"])
def test_time_and_frame_numbers_are_inverse(aacrdr, name):
    with aacrdr.open(os.path.join(DATA, name)) as reader:
        info = reader.info
        spf, rate, count = info["frame_length"], info["sample_rate"], len(reader)
        for n in range(1, count + 1):
            start = reader.time_of(n)
            assert start == (n - 1) * spf / rate
            assert reader.frame_at(start) == n
            # Just before the next frame's start is still frame n.
            assert reader.frame_at(n * spf / rate - 1e-9) == n
        assert reader.frame_at(0) == 1
        with pytest.raises(IndexError):
            reader.frame_at(count * spf / rate)  # the end of the stream: no frame plays there
        with pytest.raises(IndexError):
            reader.time_of(count + 1)
        with pytest.raises(ValueError):
            reader.frame_at(-0.5)


def test_missing_and_unreadable_files_raise_the_librarys_code(aacrdr, tmp_path):
    with pytest.raises(aacrdr.AacRdrError) as e:
        aacrdr.open(tmp_path / "missing.aac")
    assert (e.value.code, e.value.name) == (-6, "AACRDR_ERR_OPEN")
    assert "No such file" in str(e.value) and "missing.aac" in str(e.value)
    assert isinstance(e.value.__cause__, FileNotFoundError)

    with pytest.raises(aacrdr.AacRdrError) as e:
        aacrdr.open(tmp_path)
    assert e.value.code == -6 and "directory" in str(e.value)

    for content in [b"", b"not an AAC file at all\n" * 20, b"\xff\xf1\x50\x80\x02\x1f\xfc"]:
        bad = tmp_path / "bad.aac"
        bad.write_bytes(content)
        want = tool_info(bad)
        if isinstance(want, dict):  # the tool takes it: so does the package
            with aacrdr.open(bad) as reader:
                assert reader.info == want
            continue
        with pytest.raises(aacrdr.AacRdrError) as e:
            aacrdr.open(bad)
        assert e.value.name == want and e.value.code < 0
        # The tool's reason: an ADTS header alone holds no frame, the rest is no AAC at all.
        assert ("holds no frame" if content.startswith(b"\xff\xf1") else
                "cannot be read as AAC") in str(e.value)


def test_a_closed_reader_says_so(aacrdr):
    reader = aacrdr.open(os.path.join(DATA, "adts_48k_mono.aac"))
    with reader:
        assert not reader.closed
    assert reader.closed
    reader.close()  # again: nothing happens
    for use in [lambda: reader.info, lambda: len(reader), lambda: reader[1],
                lambda: list(reader), lambda: reader.tags, lambda: reader.picture]:
        with pytest.raises(ValueError, match="closed"):
            use()


def test_readers_on_many_threads_give_what_one_thread_gets(aacrdr):
    names = READABLE

    def digest(name):
        with aacrdr.open(os.path.join(DATA, name)) as reader:
            return reader.info, [(f.number, zlib.crc32(f.data)) for f in reader]

    alone = [digest(n) for n in names]
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        for _ in range(3):
            assert list(pool.map(digest, names)) == alone


def test_one_reader_shared_by_threads(aacrdr):
    path = os.path.join(DATA, "adts_44k_stereo_tagged.aac")
    with aacrdr.open(path) as reader:
        frames = [f.data for f in reader]
        numbers = [(i * 37) % len(frames) + 1 for i in range(400)]
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            got = list(pool.map(lambda n: reader[n], numbers))
        assert got == [frames[n - 1] for n in numbers]


def test_header_is_the_tools_header(aacrdr, tmp_path):
    for name in ["adts_44k_stereo_tagged.aac", "decoder/lc_44k_stereo.raw",
                 "decoder/lc_44k_stereo.adif"]:
        path = os.path.join(DATA, name)
        out = tmp_path / "header"
        tool("header", "-o", out, path, check=True)
        with aacrdr.open(path) as reader:
            assert reader.header() == out.read_bytes()
        with aacrdr.open(io.BytesIO(open(path, "rb").read())) as reader:
            assert reader.header() == out.read_bytes()


@pytest.mark.parametrize("name", ["regress/reader/stream_change_of_rate_and_channels.bin",
                                  "regress/reader/stream_format_change_and_back.bin",
                                  "regress/reader/stream_two_formats_joined.bin"])
def test_times_across_format_parts_are_the_librarys(aacrdr, name):
    import ctypes
    from aacrdr import _reader
    with aacrdr.open(os.path.join(DATA, name)) as reader:
        parts = reader.parts
        assert len(parts) > 1 and parts[0].first == 1
        assert [p.first for p in parts[1:]] == [p.first + p.frames for p in parts[:-1]]
        frames = list(reader)
        assert [f.number for f in frames] == list(range(1, len(reader) + 1))
        ns = ctypes.c_uint64()
        for f in frames:
            assert f.start == reader.time_of(f.number)
            assert reader.frame_at(f.start) == f.number
            assert _reader.PYDLL.AacRdrGetFrameStartNs(reader._handle, f.number,
                                                       ctypes.byref(ns)) == 0
            # The library rounds each part's start down to the nanosecond and adds on.
            assert abs(int(f.start * 10**9) - ns.value) <= len(parts)
        # Each part's frames at its own rate: the step inside a part, not the first part's.
        last = parts[-1]
        assert frames[last.first].start - frames[last.first - 1].start == pytest.approx(
            last.spf / last.rate)


def test_a_fifo_path_is_read_whole_as_the_tool_reads_it(aacrdr, tmp_path):
    import threading
    source = os.path.join(DATA, "decoder", "lc_44k_stereo.adif")
    data = open(source, "rb").read()
    fifo = tmp_path / "pipe.adif"
    os.mkfifo(fifo)

    def write():
        with open(fifo, "wb") as f:
            f.write(data)

    writer = threading.Thread(target=write, daemon=True)
    writer.start()
    with aacrdr.open(fifo) as reader:
        writer.join(30)
        assert reader.info == tool_info(source)
        with aacrdr.open(source) as plain:
            assert [f.data for f in reader] == [f.data for f in plain]
