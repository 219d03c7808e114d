#!/usr/bin/env python3
"""Tests of the inputs the aacrdr tool takes: standard input, a pipe named by path, a FIFO, a
file cut while it is listed, the small faults of a path, and a stream past 2^32 samples.

Every command must give for standard input, a pipe or a FIFO exactly what it gives for the same
bytes in a file. Nothing here waits on a clock: the FIFO's writer is a thread the tool's open
releases, and the file is cut while the tool is held up writing to a pipe the test does not
read yet.

Usage: input_test.py TOOL DATA_DIR [unittest arguments]"""

import errno
import json
import os
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_test as base  # noqa: E402

# Pipes by path and FIFOs are POSIX things; under an emulator (qemu-arm) they work too, but not
# under wine, whose file system layer has no FIFOs and no /dev/fd.
UNDER_WINE = any("wine" in os.path.basename(a) for a in base.LAUNCHER)
POSIX = os.name == "posix" and not UNDER_WINE


def adts_frame(length, sf=3, channels=1, fill=0x11):
    """One ADTS frame of `length` bytes (AAC LC, no CRC): a header and a payload of `fill`."""
    header = bytes([0xFF, 0xF1, (1 << 6) | (sf << 2) | (channels >> 2),
                    ((channels & 3) << 6) | ((length >> 11) & 3), (length >> 3) & 0xFF,
                    ((length & 7) << 5) | 0x1F, 0xFC])
    return header + bytes([fill]) * (length - 7)


def files():
    """(name, bytes) of each stream form, tags and a picture included."""
    return [
        ("tagged.aac", base.fixture("tags/mutagen_v23_utf16.aac")),
        ("plain.aac", base.fixture("adts_48k_mono.aac")),
        ("stream.adif", base.fixture("decoder/lc_44k_stereo.adif")),
        ("stream.raw", base.fixture("decoder/lc_48k_5_1.raw")),
    ]


# Every command, with {} where the input goes.
COMMANDS = [
    ["info", "{}"], ["info", "--json", "{}"], ["frames", "--crc", "{}"],
    ["frames", "--from", "40", "--count", "5", "{}"], ["read", "{}", "7"], ["cover", "{}"],
    ["header", "{}"], ["to-adts", "-o", "-", "{}"], ["scan", "--json", "{}"], ["scan", "{}"],
]


def args_for(command, where):
    return [where if a == "{}" else a for a in command]


def same_output(test, by_file, got, where):
    """`got` (rc, out, err) must be `by_file` with the input's name in place of the path."""
    rc, out, err = by_file
    test.assertEqual(got[0], rc, where)
    test.assertEqual(got[1], out.replace(where[0].encode(), where[1].encode()), where)
    test.assertEqual(got[2], err.replace(where[0], where[1]), where)


def without_time(result):
    """scan's summary line ends with the time taken, which differs from run to run."""
    rc, out, err = result
    return rc, out, "\n".join(line.rsplit(", time:", 1)[0] for line in err.splitlines())


def run_with_pipe(args, data, path_of):
    """Runs the tool with a pipe that a thread fills with `data`; path_of(read_fd) names it."""
    r, w = os.pipe()

    def feed():
        try:
            with os.fdopen(w, "wb") as f:
                f.write(data)
        except BrokenPipeError:
            pass

    writer = threading.Thread(target=feed)
    writer.start()
    try:
        p = subprocess.run(base.LAUNCHER + [base.TOOL] + args_for(args, path_of(r)),
                           capture_output=True, timeout=base.TIMEOUT, pass_fds=(r,))
    finally:
        os.close(r)
        writer.join()
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


class InputTest(unittest.TestCase):
    def setUp(self):
        self.work = base.Work()

    def by_file(self, name, data, command):
        path = self.work.write(name, data)
        return path, without_time(base.run(*args_for(command, path)))

    def test_standard_input_is_read_like_the_file(self):
        for name, data in files():
            for command in COMMANDS:
                with self.subTest(name=name, command=command):
                    path, expected = self.by_file(name, data, command)
                    # From a pipe: read into memory, then served from there.
                    got = without_time(base.run(*args_for(command, "-"), stdin=data))
                    same_output(self, expected, got, (path, "-"))
                    # From the file itself as standard input: read in place.
                    with open(path, "rb") as f:
                        p = subprocess.run(base.LAUNCHER + [base.TOOL] + args_for(command, "-"),
                                           stdin=f, capture_output=True, timeout=base.TIMEOUT)
                    got = without_time((p.returncode, p.stdout, p.stderr.decode()))
                    same_output(self, expected, got, (path, "-"))

    @unittest.skipUnless(POSIX, "needs /dev/fd")
    def test_pipe_by_path_is_read_like_the_file(self):
        for name, data in files():
            for command in COMMANDS:
                with self.subTest(name=name, command=command):
                    path, expected = self.by_file(name, data, command)
                    where = []
                    got = without_time(run_with_pipe(
                        command, data, lambda fd: where.append("/dev/fd/%d" % fd) or where[0]))
                    same_output(self, expected, got, (path, where[0]))

    @unittest.skipUnless(POSIX, "needs FIFOs")
    def test_fifo_with_a_writer_is_read_like_the_file(self):
        # The tool opens the FIFO once: a second open would wait for a writer that never
        # comes, and the run would time out.
        for name, data in files():
            for command in (["info", "--json", "{}"], ["frames", "--crc", "{}"],
                            ["read", "{}", "3"], ["scan", "--json", "{}"]):
                with self.subTest(name=name, command=command):
                    path, expected = self.by_file(name, data, command)
                    fifo = self.work.path("fifo-" + name)
                    os.mkfifo(fifo)

                    def write():
                        with open(fifo, "wb") as f:  # waits for the tool's open
                            try:
                                f.write(data)
                            except BrokenPipeError:
                                pass

                    writer = threading.Thread(target=write)
                    writer.start()
                    try:
                        got = without_time(base.run(*args_for(command, fifo)))
                    finally:
                        writer.join(timeout=base.TIMEOUT)
                        os.unlink(fifo)
                    same_output(self, expected, got, (path, fifo))

    @unittest.skipUnless(POSIX, "truncates a file another process holds open")
    def test_file_cut_while_it_is_listed(self):
        # A stream much longer than what the tool can write ahead into a pipe nobody reads:
        # after the first line the tool is held up at most 64 KiB of output (some 2,700
        # frames, under 1 MB of the file) in, so cutting the file to half of its 22 MB then
        # is sure to come before the tool reaches the cut.
        unit = base.fixture("adts_44k_stereo.aac")
        data = unit * 600
        path = self.work.write("long.aac", data)
        whole = base.run("frames", "--crc", path)
        self.assertEqual(whole[0], 0, whole[2])
        p = subprocess.Popen(base.LAUNCHER + [base.TOOL, "frames", "--crc", path],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        first = p.stdout.readline()
        os.truncate(path, len(data) // 2)
        rest = p.stdout.read()  # the rest of the buffered stream, then the end
        err = p.stderr.read()
        p.wait(timeout=base.TIMEOUT)
        p.stdout.close()
        p.stderr.close()
        listed = (first + rest).splitlines()
        self.assertEqual(p.returncode, 1, err)
        self.assertLess(len(listed), len(whole[1].splitlines()))
        self.assertEqual(listed, whole[1].splitlines()[:len(listed)])
        err = err.decode()
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn(path, err)
        self.assertIn("changed while it was read", err)
        self.assertIn("AACRDR_ERR_READ", err)

    def test_small_faults_each_say_what_they_are(self):
        folder = self.work.path("folder.aac")
        os.mkdir(folder)
        long_name = self.work.path("x" * 300 + ".aac")
        header_only = self.work.write("header_only.aac", adts_frame(200)[:7])
        past_end = self.work.write("tag.aac", b"ID3\x03\0\0\0\0\x7f\x7f" + b"\0" * 100)
        cases = [
            (folder, "is a directory", "AACRDR_ERR_OPEN"),
            (long_name, "cannot be opened: " + os.strerror(errno.ENAMETOOLONG),
             "AACRDR_ERR_OPEN"),
            (header_only, "holds no frame", "AACRDR_ERR_END"),
            (past_end, "its ID3v2 tag runs past the end of the file", "AACRDR_ERR_TAG_PAST_END"),
        ]
        if UNDER_WINE:
            del cases[1]  # Windows has its own limits for names
        for path, reason, code in cases:
            for command in (["info"], ["frames"], ["read", "{}", "1"], ["header"],
                            ["to-adts", "-o", self.work.path("out.aac")]):
                command = command if "{}" in command else command + ["{}"]
                with self.subTest(path=os.path.basename(path)[:20], command=command[0]):
                    rc, out, err = base.run(*args_for(command, path))
                    self.assertEqual((rc, out), (1, b""))
                    self.assertEqual(err.rstrip("\r\n"), "aacrdr: %s: %s (%s)" % (path, reason, code))
            if os.path.isfile(path) or path == long_name:
                rc, docs, _ = base.run("scan", "--json", path)
                self.assertEqual(rc, 1)
                doc = json.loads(docs)
                self.assertEqual((doc["error"], doc["reason"]), (code, reason))

    def test_start_times_past_two_to_the_32_samples(self):
        # 4.3 million frames at 48 kHz (25.5 hours) of 9 bytes each: frame 4194305 is the
        # first to start past 2^32 samples.
        frames = 4300000
        path = self.work.write("long48.aac", adts_frame(9, fill=0x21) * frames)
        rc, out, err = base.run("frames", "--from", "4194303", "--count", "4", path)
        self.assertEqual(rc, 0, err)
        rows = [line.split(b"\t") for line in out.splitlines()]
        self.assertEqual([int(r[0]) for r in rows], list(range(4194303, 4194307)))
        self.assertEqual([int(r[2]) for r in rows],
                         [(n - 1) * 1024 * 1000 // 48000 for n in range(4194303, 4194307)])
        rc, out, err = base.run("frames", "--from", str(frames), path)
        self.assertEqual(rc, 0, err)
        self.assertEqual(out.split(b"\t")[0], str(frames).encode())
        self.assertEqual(int(out.split(b"\t")[2]), (frames - 1) * 1024 * 1000 // 48000)
        info = base.info_json(self, path)
        self.assertEqual(info["frame_count"], frames)
        self.assertAlmostEqual(info["duration_s"], frames * 1024 / 48000, places=5)


if __name__ == "__main__":
    base.TOOL, base.DATA = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=1)
