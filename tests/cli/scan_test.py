#!/usr/bin/env python3
"""Tests of `aacrdr scan` over a folder tree built here: every line is checked against what
`aacrdr info --json` gives for the same file.

Usage: scan_test.py TOOL DATA_DIR [unittest arguments]"""

import errno
import functools
import json
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_test as base  # noqa: E402

# Under wine the tool sees the tree through the emulator's own file system layer, which has no
# FIFOs or dangling links to show, and paths come back with backslashes.
UNDER_WINE = any("wine" in os.path.basename(a) for a in base.LAUNCHER)
NATIVE = not base.LAUNCHER

SUMMARY = re.compile(r"^aacrdr scan: files read: (\d+), refused: (\d+), "
                     r"audio: (\d+):(\d\d):(\d\d)\.(\d{3}), time: \d+\.\d\d s$")
BAD_TAG = b"ID3\x03\0\0\0\0\x7f\x7f" + b"\0" * 100  # claims more bytes than the file holds


def norm(path):
    return path.replace("\\", "/") if UNDER_WINE else path


class Tree:
    """A folder tree of readable, refused and unreadable files, with what scan must say of
    each: None for a file that reads, else (result code name, reason). Tree.get() builds it
    once for all the tests."""

    @classmethod
    @functools.lru_cache(maxsize=None)
    def get(cls):
        return cls()

    def __init__(self):
        self.root = os.path.join(base.Work().dir, "library")
        self.expect = {}
        data = base.DATA
        self.file("a.aac", os.path.join(data, "adts_44k_stereo.aac"))
        self.file("nested/b.adts", os.path.join(data, "adts_48k_mono.aac"))
        self.file("nested/deeper/c.adif", os.path.join(data, "decoder", "lc_44k_stereo.adif"))
        self.file("nested/deeper/d.RAW", os.path.join(data, "decoder", "lc_48k_5_1.raw"))
        self.file("nested/deeper/e.raw", os.path.join(data, "decoder", "lc_16000_mono.raw"))
        self.file("tagged/utf16.aac", os.path.join(data, "tags", "mutagen_v23_utf16.aac"))
        self.file("tagged/cp936.aac", os.path.join(data, "tags", "builder_cp936_unsync.aac"))
        self.file("tagged/v2_and_v1.aac", os.path.join(data, "adts_44k_stereo_tagged.aac"))
        self.file("tagged/v1.aac", os.path.join(data, "adts_48k_mono_v1.aac"))
        # A folder named like a file is walked, not read.
        self.file("folder.aac/inside.aac", os.path.join(data, "adts_32k_stereo.aac"))
        self.file("refused/text.aac", b"not audio at all\n" * 40,
                  ("AACRDR_ERR_FAIL", "cannot be read as AAC"))
        self.file("refused/empty.aac", b"", ("AACRDR_ERR_FAIL", "cannot be read as AAC"))
        self.file("refused/short_tag.aac", BAD_TAG,
                  ("AACRDR_ERR_TAG_PAST_END", "its ID3v2 tag runs past the end of the file"))
        # Files the walk passes over: other extensions, and a link to a folder.
        self.file("nested/notes.txt", b"hello")
        self.file("nested/deeper/cover.png", os.path.join(data, "tags", "cover.png"))
        del self.expect[self.path("nested/notes.txt")]
        del self.expect[self.path("nested/deeper/cover.png")]
        self.unreadable = []
        if not UNDER_WINE:
            os.symlink(self.path("nested"), self.path("tagged/link_to_folder.aac"))
            os.symlink(self.path("a.aac"), self.path("nested/link.aac"))
            self.expect[self.path("nested/link.aac")] = None
            # Root reads every file it may see, so the unreadable files are ones nobody can
            # open: a link to nowhere, and a FIFO, which the scan must not open at all (the
            # open would wait for a writer).
            os.symlink(self.path("gone.aac"), self.path("refused/dangling.aac"))
            self.expect[self.path("refused/dangling.aac")] = (
                "AACRDR_ERR_OPEN", "cannot be opened: " + os.strerror(errno.ENOENT))
            os.mkfifo(self.path("refused/fifo.aac"))
            self.expect[self.path("refused/fifo.aac")] = ("AACRDR_ERR_OPEN", "not a regular file")
            self.unreadable = [self.path("refused/dangling.aac"), self.path("refused/fifo.aac")]
            if os.geteuid() != 0:
                path = self.file("refused/no_access.aac", os.path.join(data, "adts_48k_mono.aac"),
                                 ("AACRDR_ERR_OPEN",
                                  "cannot be opened: " + os.strerror(errno.EACCES)))
                os.chmod(path, 0)
                self.unreadable.append(path)

    def path(self, rel):
        return os.path.join(self.root, *rel.split("/"))

    def file(self, rel, source, error=None):
        path = self.path(rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(source, bytes):
            with open(path, "wb") as f:
                f.write(source)
        else:
            shutil.copyfile(source, path)
        self.expect[path] = error
        return path

    def readable(self):
        return sorted(p for p, e in self.expect.items() if e is None)


def walk_order(folder):
    """Files to scan under `folder`, depth first, each folder's entries in the byte order of
    their names, links to folders not followed."""
    out = []
    with os.scandir(folder) as entries:
        for entry in sorted(entries, key=lambda e: os.fsencode(e.name)):
            if entry.is_dir(follow_symlinks=False):
                out += walk_order(entry.path)
            elif not (entry.is_symlink() and os.path.isdir(entry.path)) and \
                    os.path.splitext(entry.name)[1].lower() in (".aac", ".adts", ".adif", ".raw"):
                out.append(entry.path)
    return out


def scan(*args):
    rc, out, err = base.run("scan", *args)
    return rc, out.decode("utf-8"), err


def scan_json(test, *args):
    rc, out, err = scan("--json", *args)
    lines = out.splitlines()
    docs = [json.loads(line) for line in lines]
    for doc in docs:
        doc["path"] = norm(doc["path"])
    return rc, docs, err


def duration_of(info):
    return info["frame_count"] * info["frame_length"] / info["sample_rate"]


class ScanTest(unittest.TestCase):
    def check_summary(self, err, read, refused, seconds):
        lines = err.splitlines()
        self.assertEqual(len(lines), 1, err)
        m = SUMMARY.match(lines[0])
        self.assertIsNotNone(m, err)
        h, mi, s, ms = (int(g) for g in m.groups()[2:])
        self.assertEqual((int(m.group(1)), int(m.group(2))), (read, refused))
        self.assertAlmostEqual(h * 3600 + mi * 60 + s + ms / 1000, seconds, delta=0.0011)

    def test_every_line_holds_what_info_gives(self):
        tree = Tree.get()
        rc, docs, err = scan_json(self, "--jobs", "4", tree.root)
        self.assertEqual(rc, 1, err)
        self.assertEqual(sorted(d["path"] for d in docs), sorted(tree.expect))
        total = 0.0
        for doc in docs:
            with self.subTest(doc["path"]):
                error = tree.expect[doc["path"]]
                if error is None:
                    info = base.info_json(self, doc["path"])
                    self.assertEqual(set(doc), set(info) | {"path"})
                    self.assertEqual({k: v for k, v in doc.items() if k != "path"}, info)
                    self.assertAlmostEqual(doc["duration_s"], duration_of(info), delta=5e-7)
                    total += duration_of(info)
                else:
                    self.assertEqual(doc, {"path": doc["path"], "error": error[0],
                                           "reason": error[1]})
                    if not doc["path"].endswith("fifo.aac"):  # info would wait on the FIFO
                        # info refuses the file with the same code and reason
                        rc1, out1, err1 = base.run("info", "--json", doc["path"])
                        self.assertEqual((rc1, out1), (1, b""))
                        self.assertEqual(err1.strip(), "aacrdr: %s: %s (%s)"
                                         % (doc["path"], error[1], error[0]))
        self.check_summary(err, len(tree.readable()), len(tree.expect) - len(tree.readable()),
                           total)

    def test_order_whatever_the_jobs(self):
        tree = Tree.get()
        first = tree.path("tagged/utf16.aac")
        last = tree.path("a.aac")
        operands = [first, tree.path("nested"), tree.path("refused/empty.aac"), last]
        runs = {}
        for jobs in ("1", "8"):
            rc, docs, err = scan_json(self, "--jobs", jobs, *operands)
            self.assertEqual(rc, 1, err)
            runs[jobs] = [d["path"] for d in docs]
        self.assertEqual(runs["1"], runs["8"])
        paths = runs["1"]
        nested = [p for p in tree.expect if p.startswith(tree.path("nested") + os.sep)]
        self.assertEqual(paths[0], first)
        self.assertEqual(sorted(paths[1:-2]), sorted(nested))
        self.assertEqual(paths[-2:], [tree.path("refused/empty.aac"), last])
        # Depth first: the files of a folder and of the folders inside it come together.
        deeper = [i for i, p in enumerate(paths) if "deeper" in p]
        self.assertEqual(deeper, list(range(deeper[0], deeper[0] + 3)))
        if NATIVE:
            self.assertEqual(paths[1:-2], walk_order(tree.path("nested")))
        # Name order, not the system's listing order: files made in reverse order come sorted.
        work = base.Work()
        names = ["b.aac", "B.aac", "a.aac", "a0.aac", "_.aac", "10.aac", "9.aac"]
        for name in reversed(sorted(names)):
            with open(os.path.join(work.dir, name), "wb") as f:
                f.write(base.fixture("adts_48k_mono.aac"))
        rc, docs, _ = scan_json(self, work.dir)
        self.assertEqual(rc, 0)
        self.assertEqual([os.path.basename(d["path"]) for d in docs],
                         sorted(names, key=os.fsencode))
        # The same tree many times over: more files than the threads keep in flight.
        rc, docs, _ = scan_json(self, "--jobs", "8", *([tree.path("nested")] * 40))
        self.assertEqual(rc, 0)
        self.assertEqual([d["path"] for d in docs], runs["1"][1:-2] * 40)

    def test_exit_status_and_named_files(self):
        tree = Tree.get()
        readable = tree.readable()
        # A file named directly is read whatever its name.
        odd = tree.file("named/odd.bin", base.DATA + "/adts_48k_mono.aac")
        del tree.expect[odd]
        rc, docs, err = scan_json(self, odd, *readable)
        self.assertEqual(rc, 0, err)
        self.assertEqual([d["path"] for d in docs], [odd] + readable)
        self.assertNotIn("error", docs[0])
        self.assertEqual(docs[0]["format"], "adts")
        rc, docs, err = scan_json(self, tree.path("refused/empty.aac"))
        self.assertEqual(rc, 1)
        self.assertEqual(docs[0]["error"], "AACRDR_ERR_FAIL")
        empty = os.path.join(base.Work().dir, "empty_folder")
        os.mkdir(empty)
        rc, docs, err = scan_json(self, empty)
        self.assertEqual((rc, docs), (0, []))
        self.check_summary(err, 0, 0, 0)

    def test_usage_errors(self):
        path = base.DATA + "/adts_48k_mono.aac"
        for args in [[], ["--jobs", "0", path], ["--jobs", "x", path], ["--jobs", "1025", path],
                     ["--jobs", path], ["--scan-limit", "ten", path], ["--bogus", path],
                     ["--json=yes", path]]:
            with self.subTest(args):
                rc, out, err = scan(*args)
                self.assertEqual((rc, out), (2, ""))
                self.assertNotEqual(err, "")
        rc, out, err = base.run("scan", "--help")
        self.assertEqual((rc, err), (0, ""))
        self.assertTrue(out.decode().startswith("usage: aacrdr scan "))
        self.assertIn("scan", base.run("--help")[1].decode())

    def test_scan_limit_passed_to_each_reader(self):
        path = Tree.get().path("a.aac")
        rc, docs, err = scan_json(self, "--scan-limit", "2000", path)
        self.assertEqual(rc, 0, err)
        doc = docs[0]
        info = base.info_json(self, path, "--scan-limit", "2000")
        self.assertIsNone(info["scanned_frames"])
        self.assertEqual({k: v for k, v in doc.items() if k != "path"}, info)

    def test_table(self):
        tree = Tree.get()
        rc, out, err = scan("--jobs", "3", tree.root)
        self.assertEqual(rc, 1, err)
        lines = out.splitlines()
        header = lines[0]
        self.assertEqual(header.split(), ["FORMAT", "RATE", "CH", "FRAMES", "DURATION", "TAGS",
                                          "PARTS", "PATH"])
        column = header.index("PATH")
        self.assertEqual(len(lines) - 1, len(tree.expect))
        for line in lines[1:]:
            # Aligned: every path begins under the heading.
            self.assertEqual(line[column - 1], " ", line)
            cells, path = line[:column].split(), norm(line[column:])
            with self.subTest(path):
                if path in tree.expect:
                    info = base.info_json(self, path)
                    ms = int(duration_of(info) * 1000 + 0.5)
                    tags = "+".join((["v2.%d" % info["id3v2"]["version"]] if info["id3v2"] else [])
                                    + (["v1"] if info["id3v1"] else [])) or "-"
                    self.assertEqual(cells, [
                        info["format"], str(info["sample_rate"]), str(info["channels"]),
                        str(info["frame_count"]),
                        "%d:%02d:%02d.%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60,
                                               ms % 1000), tags, str(len(info["parts"]))])
                else:
                    # A refused file: no values, and the reason after its path.
                    self.assertEqual(cells, ["-"] * 7)
                    named = next(p for p in tree.expect if path.startswith(p + ": "))
                    reason = path[len(named) + 2:]
                    code, why = tree.expect[named]
                    self.assertEqual(reason, "%s (%s)" % (why, code))

    @unittest.skipIf(UNDER_WINE, "Windows names files in UTF-16, which such a name does not "
                     "come through")
    def test_file_name_not_utf8(self):
        # Two names that differ only in bytes that are not UTF-8 print differently, as
        # surrogate escapes that give the bytes back.
        work = base.Work()
        names = [b"caf\xe9 \xff.aac", b"caf\xe8 \xff.aac", "caf\u00e9 \u00ff.aac".encode()]
        for raw in names:
            with open(os.path.join(os.fsencode(work.dir), raw), "wb") as f:
                f.write(base.fixture("adts_48k_mono.aac"))
        p = subprocess.run(base.LAUNCHER + [base.TOOL, "scan", "--json", work.dir],
                           capture_output=True, timeout=base.TIMEOUT)
        self.assertEqual(p.returncode, 0, p.stderr)
        docs = [json.loads(line) for line in p.stdout.decode("utf-8").splitlines()]  # valid
        self.assertEqual(len(docs), 3)
        if NATIVE:
            self.assertEqual(sorted(os.fsencode(d["path"]) for d in docs),
                             sorted(os.path.join(os.fsencode(work.dir), n) for n in names))
        self.assertEqual(len({d["path"] for d in docs}), 3)
        self.assertEqual([d["frame_count"] for d in docs], [95] * 3)

    @unittest.skipIf(UNDER_WINE, "Windows file names cannot hold control characters")
    def test_table_escapes_control_characters(self):
        work = base.Work()
        names = {"new\nline.aac": "new\\x0aline.aac",
                 "esc\x1b[31mred.aac": "esc\\x1b[31mred.aac",
                 "csi\u009b2J.aac": "csi\\xc2\\x9b2J.aac",
                 "back\\slash.aac": "back\\\\slash.aac",
                 "tab\there.aac": "tab\\x09here.aac",
                 "plain é.aac": "plain é.aac"}
        for name in names:
            with open(os.path.join(work.dir, name), "wb") as f:
                f.write(base.fixture("adts_48k_mono.aac"))
        rc, out, err = scan(work.dir)
        self.assertEqual(rc, 0, err)
        lines = out.splitlines()
        self.assertEqual(len(lines), 1 + len(names), out)  # a newline in a name splits no row
        column = lines[0].index("PATH")
        shown = sorted(line[column:] for line in lines[1:])
        self.assertEqual(shown, sorted(os.path.join(work.dir, v) for v in names.values()))
        self.assertNotIn("\x1b", out)
        self.assertNotIn("\u009b", out)

    @unittest.skipUnless(NATIVE, "needs a terminal for the tool's standard error")
    def test_progress_only_on_a_terminal(self):
        tree = Tree.get()
        master, slave = pty.openpty()
        p = subprocess.Popen([base.TOOL, "scan", "--json", tree.path("nested")],
                             stdout=subprocess.PIPE, stderr=slave)
        os.close(slave)
        shown = b""
        while True:
            ready, _, _ = select.select([master], [], [], base.TIMEOUT)
            if not ready:
                break
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the tool closed the terminal
                break
            if not chunk:
                break
            shown += chunk
        out, _ = p.communicate(timeout=base.TIMEOUT)
        os.close(master)
        self.assertEqual(p.returncode, 0)
        text = shown.decode()
        self.assertRegex(text, r"\r\d+/\d+\+? files, \d+ files/s, ")
        # The progress line is wiped before the summary, which ends the output.
        last = text.replace("\r\n", "\n").rsplit("\r", 1)[-1].strip()
        self.assertRegex(last, SUMMARY)
        self.assertEqual(len(out.decode().splitlines()), len(walk_order(tree.path("nested"))))
        # Not a terminal: the summary alone (the other tests check it).
        rc, _, err = scan("--json", tree.path("nested"))
        self.assertNotIn("files/s", err)


if __name__ == "__main__":
    base.TOOL, base.DATA = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=1)
