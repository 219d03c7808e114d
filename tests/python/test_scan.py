"""aacrdr.scan against `aacrdr scan --json`: the same records, line for line."""

import errno
import os
import shutil

import pytest

from conftest import DATA, FIXTURES, place, tool_scan

READABLE_KINDS = ("adts_44k_stereo.aac", "adts_44k_stereo_tagged.aac", "decoder/lc_48k_mono.raw",
                  "decoder/lc_44k_stereo.adif", "tags/mutagen_v23_utf16.aac")


@pytest.fixture(scope="module")
def tree(tmp_path_factory):
    """A library of a few hundred files (enough for the scan to start worker processes), with
    every kind of entry the walk treats on its own."""
    root = tmp_path_factory.mktemp("library")
    for i in range(320):
        folder = root / ("album%02d" % (i // 40)) / ("disc%d" % (i % 2))
        folder.mkdir(parents=True, exist_ok=True)
        place(os.path.join(DATA, READABLE_KINDS[i % len(READABLE_KINDS)]),
              folder / ("track%03d.aac" % i))
    odd = root / "odd"
    odd.mkdir()
    (odd / "not_audio.aac").write_bytes(b"hello\n" * 100)
    (odd / "empty.adts").write_bytes(b"")
    (odd / "notes.txt").write_bytes(b"not scanned: no scanned extension")
    shutil.copy(os.path.join(DATA, "adts_48k_mono.aac"), odd / "LOUD.AAC")
    shutil.copy(os.path.join(DATA, "decoder/pce_44k_stereo.raw"), odd / "x.Raw")
    os.mkfifo(odd / "pipe.aac")
    os.symlink(root / "album00", odd / "link_to_folder")  # not followed inside a walk
    os.symlink(root / "odd" / "LOUD.AAC", odd / "link_to_file.aac")
    os.symlink(root / "nowhere.aac", odd / "dangling.aac")
    with open(os.path.join(os.fsencode(odd), b"name \xff\xe2\x82 bytes.aac"), "wb") as f:
        f.write(open(os.path.join(DATA, "adts_32k_stereo.aac"), "rb").read())
    return root


def operands(tree):
    return [str(tree), os.path.join(DATA, "tags"), str(tree / "missing.aac"),
            os.path.join(DATA, "tags", "cover.png"), str(tree / "odd" / "link_to_folder"),
            str(tree / "odd" / "notes.txt")]


@pytest.mark.parametrize("jobs", [1, 3, None])
def test_scan_equals_the_tool_line_for_line(aacrdr, tree, jobs):
    args = operands(tree)
    want = tool_scan(*args)
    got = list(aacrdr.scan(args, jobs=jobs))
    assert len(got) == len(want) > 320
    for g, w in zip(got, want):
        assert list(g.items()) == list(w.items())
    reasons = {w.get("reason") for w in want}
    assert {"cannot be opened: " + os.strerror(errno.ENOENT), "cannot be read as AAC",
            "not a regular file"} <= reasons


def test_scan_of_every_fixture_equals_the_tool(aacrdr):
    paths = [os.path.join(DATA, n) for n in FIXTURES]
    assert list(aacrdr.scan(paths)) == tool_scan(*paths)
    assert list(aacrdr.scan([DATA], jobs=2)) == tool_scan(DATA)


def test_scan_limit_equals_the_tools(aacrdr, tree):
    assert list(aacrdr.scan([tree], scan_limit=2000)) == tool_scan("--scan-limit", 2000, tree)


def test_one_path_and_path_objects(aacrdr, tree):
    one = os.path.join(DATA, "adts_48k_mono.aac")
    assert list(aacrdr.scan(one)) == tool_scan(one)
    assert list(aacrdr.scan([tree / "odd"])) == tool_scan(tree / "odd")


def test_leaving_a_scan_early_stops_its_workers(aacrdr, tree):
    records = aacrdr.scan([tree, tree, tree], jobs=2)
    first = [next(records) for _ in range(5)]
    records.close()
    assert first == tool_scan(tree)[:5]


@pytest.mark.parametrize("jobs", [0, -2])
def test_a_bad_job_count_is_refused(aacrdr, jobs):
    with pytest.raises(ValueError):
        aacrdr.scan([DATA], jobs=jobs)


def test_scan_from_a_program_with_threads_running(aacrdr, tree):
    """A process with other threads is not forked (a fork copies locks those threads may hold):
    the workers then come from a fork server, with the same records."""
    import threading
    from aacrdr import _scan
    stop = threading.Event()
    busy = threading.Thread(target=stop.wait)
    busy.start()
    try:
        assert _scan._context().get_start_method() != "fork"
        assert list(aacrdr.scan([tree], jobs=2)) == tool_scan(tree)
    finally:
        stop.set()
        busy.join()


def feed(fifo, data):
    """A thread that writes `data` into the FIFO once a reader opens it."""
    import threading

    def write():
        with open(fifo, "wb") as f:
            f.write(data)

    t = threading.Thread(target=write, daemon=True)
    t.start()
    return t


def test_a_fifo_named_as_an_operand_is_read_like_the_file(aacrdr, tmp_path):
    """Named on the command line, a FIFO is read whole (in a folder it is refused unread)."""
    source = os.path.join(DATA, "tags", "mutagen_v23_utf16.aac")
    data = open(source, "rb").read()
    fifo = tmp_path / "pipe.aac"
    os.mkfifo(fifo)
    writer = feed(fifo, data)
    want = tool_scan(fifo)
    writer.join(30)
    writer = feed(fifo, data)
    got = list(aacrdr.scan([fifo], jobs=1))
    writer.join(30)
    assert got == want
    assert {k: v for k, v in got[0].items() if k != "path"} == {
        k: v for k, v in tool_scan(source)[0].items() if k != "path"}
