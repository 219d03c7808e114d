#!/usr/bin/env python3
"""Tests of the aacrdr tool, driving the built binary.

Usage: cli_test.py TOOL DATA_DIR [unittest arguments, e.g. a test class name]

Expected values come from the files themselves, read here independently of the tool: ADTS
headers walked by frame_length, CRCs from zlib, raw and ADIF streams and ID3 tags built by
aacstreams.py."""

import atexit
import json
import math
import os
import random
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import aacstreams as aac  # noqa: E402

TOOL = None
DATA = None
TIMEOUT = 20
HEADER_COPY = 12288

INFO_KEYS = {
    "format", "sample_rate", "frame_length", "frame_ms", "frame_count", "duration_ms", "duration_s",
    "scanned_frames", "scanned_bytes", "data_size", "header_len", "object_type", "channels",
    "channel_layout", "sbr", "ps", "id3v1", "id3v2", "tags_found", "tags", "sources", "picture",
    "parts",
}


# A cross-built tool runs under an emulator named here (qemu-arm ..., wine).
LAUNCHER = shlex.split(os.environ.get("AACRDR_TOOL_LAUNCHER", ""))


def run(*args, stdin=None):
    """(exit status, stdout bytes, stderr text); fails the test on a hang."""
    for _ in range(3 if LAUNCHER else 1):
        p = subprocess.run(LAUNCHER + [TOOL] + [str(a) for a in args], capture_output=True,
                           timeout=TIMEOUT, input=stdin)
        # Under wine, one of many processes started at once now and then fails to start and
        # ends with status 1 having written nothing (seen in CI). The tool never fails without
        # saying why on stderr, so such a run is a failed start: it is started again.
        if not (LAUNCHER and p.returncode != 0 and not p.stdout and not p.stderr):
            break
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def fixture(name):
    with open(os.path.join(DATA, name), "rb") as f:
        return f.read()


class Work:
    """A temporary folder for built files."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="aacrdr-cli-")
        atexit.register(shutil.rmtree, self.dir, True)

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def path(self, name):
        return os.path.join(self.dir, name)


def expected_text(units):
    """What UTF-16 code units should become: pairs joined, lone surrogates as U+FFFD."""
    out = []
    i = 0
    while i < len(units):
        u = units[i]
        if 0xD800 <= u <= 0xDBFF and i + 1 < len(units) and 0xDC00 <= units[i + 1] <= 0xDFFF:
            out.append(chr(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)))
            i += 2
            continue
        out.append("\ufffd" if 0xD800 <= u <= 0xDFFF else chr(u))
        i += 1
    return "".join(out)


class Streams:
    """The streams the tests run on, with what each should give."""

    _cache = None

    @classmethod
    def get(cls):
        if cls._cache is None:
            cls._cache = cls()
        return cls._cache

    def __init__(self):
        self.work = Work()
        self.cases = {}
        for name in ("adts_44k_stereo.aac", "adts_48k_mono.aac", "adts_32k_stereo.aac"):
            data = fixture(name)
            frames = aac.split_adts(data)
            f0 = frames[0][0]
            rate = aac.RATES[f0["sampling_index"]]
            channels = f0["channel_config"]
            units = aac.access_units(frames)
            base = name[:-4]
            self.add(base, data, "adts", rate, channels, [fr for _, fr in frames], 0,
                     adts=frames)
            config = aac.audio_specific_config(2, f0["sampling_index"], channels)
            self.add(base + "_raw", aac.raw_stream(config, units), "raw", rate, channels,
                     units, len(config) + 1, adts=frames)
            adif = aac.adif_stream(1, f0["sampling_index"], channels, units)
            header_len = len(adif) - sum(len(u) for u in units)
            self.add(base + "_adif", adif, "adif", rate, channels, units, header_len,
                     adts=frames)
        # The committed tagged copies: an ID3v2.3 tag in front, an ID3v1 tag at the end.
        tagged = fixture("adts_44k_stereo_tagged.aac")
        plain = fixture("adts_44k_stereo.aac")
        lead = tagged.index(plain[:64])
        self.add_tagged("adts_44k_stereo_tagged", tagged, self.cases["adts_44k_stereo"], lead,
                        True)
        v1 = fixture("adts_48k_mono_v1.aac")
        self.add_tagged("adts_48k_mono_v1", v1, self.cases["adts_48k_mono"], 0, True)

    def add(self, name, data, form, rate, channels, frames, header_len, adts):
        self.cases[name] = {
            "path": self.work.write(name + ".aac", data), "data": data, "format": form,
            "rate": rate, "channels": channels, "frames": frames, "header_len": header_len,
            "stream_start": 0, "id3v1": False, "adts": adts,
        }

    def add_tagged(self, name, data, plain, lead, v1):
        case = dict(plain)
        case.update(path=os.path.join(DATA, name + ".aac"), data=data, stream_start=lead,
                    id3v1=data[-128:-125] == b"TAG" and v1)
        self.cases[name] = case


def info_json(test, path, *extra):
    rc, out, err = run("info", "--json", *extra, path)
    test.assertEqual(rc, 0, err)
    doc = json.loads(out.decode("utf-8"))
    test.assertEqual(set(doc), INFO_KEYS)
    return doc


class InfoTest(unittest.TestCase):
    def test_json_on_every_form(self):
        for name, case in Streams.get().cases.items():
            with self.subTest(name):
                doc = info_json(self, case["path"])
                frames = case["frames"]
                frame_ms = 1024 * 1000 // case["rate"]
                stream_bytes = sum(len(f) for f in frames)
                tag_bytes = case["stream_start"] + (128 if case["id3v1"] else 0)
                self.assertEqual(doc["format"], case["format"])
                self.assertEqual(doc["sample_rate"], case["rate"])
                self.assertEqual(doc["frame_length"], 1024)
                self.assertEqual(doc["frame_ms"], frame_ms)
                self.assertEqual(doc["frame_count"], len(frames))
                self.assertEqual(doc["duration_ms"], len(frames) * frame_ms)
                self.assertAlmostEqual(doc["duration_s"],
                                       len(frames) * doc["frame_length"] / doc["sample_rate"],
                                       delta=5e-7)
                self.assertEqual(doc["scanned_frames"], len(frames))
                self.assertEqual(doc["scanned_bytes"], stream_bytes)
                # One format throughout: one part, the whole stream.
                self.assertEqual(len(doc["parts"]), 1)
                self.assertEqual(doc["parts"][0]["first_frame"], 1)
                self.assertEqual(doc["parts"][0]["frame_count"], len(frames))
                self.assertEqual(doc["parts"][0]["sample_rate"], case["rate"])
                self.assertEqual(doc["parts"][0]["start_s"], 0)
                self.assertEqual(doc["header_len"], case["header_len"])
                self.assertEqual(doc["data_size"],
                                 len(case["data"]) - tag_bytes - case["header_len"])
                self.assertEqual(doc["object_type"], 2)
                self.assertEqual(doc["channels"], case["channels"])
                self.assertEqual(doc["channel_layout"], {1: "mono", 2: "stereo"}[case["channels"]])
                self.assertIs(doc["sbr"], False)
                self.assertIs(doc["ps"], False)
                self.assertIs(doc["id3v1"], case["id3v1"])
                if case["stream_start"]:
                    self.assertEqual(doc["id3v2"], {"version": 3, "size": case["stream_start"]})
                else:
                    self.assertIsNone(doc["id3v2"])

    def test_bundled_sample_tags_and_text_output(self):
        path = os.path.join(DATA, "adts_44k_stereo_tagged.aac")
        doc = info_json(self, path)
        # The ID3v1 tag gives the year the ID3v2 tag lacks.
        self.assertEqual(doc["tags"], {"title": "Sine at 440 Hz", "artist": "aacrdr tests",
                                       "year": "2026"})
        self.assertIsNone(doc["picture"])
        rc, out, err = run("info", path)
        self.assertEqual(rc, 0, err)
        lines = dict(line.split(":", 1) for line in out.decode().splitlines())
        lines = {k: v.strip() for k, v in lines.items()}
        self.assertEqual(lines["format"], "adts")
        self.assertEqual(lines["frames"], "131")
        self.assertEqual(lines["title"], "Sine at 440 Hz")
        self.assertEqual(lines["ID3v2"], "version 2.3, %d bytes" % doc["id3v2"]["size"])

    @unittest.skipIf(LAUNCHER, "control characters in an argument pass through an emulator")
    def test_file_name_shown_escaped(self):
        work = Work()
        names = {"new\nline.aac": "new\\x0aline.aac",
                 "esc\x1b[31mred.aac": "esc\\x1b[31mred.aac",
                 "plain é.aac": "plain é.aac"}
        for name, shown in names.items():
            with self.subTest(name):
                path = os.path.join(work.dir, name)
                with open(path, "wb") as f:
                    f.write(fixture("adts_48k_mono.aac"))
                rc, out, err = run("info", path)
                self.assertEqual(rc, 0, err)
                text = out.decode()
                self.assertNotIn("\x1b", text)
                first = text.splitlines()[0]
                self.assertEqual(first.split(":", 1)[1].strip(), os.path.join(work.dir, shown))
                self.assertTrue(text.splitlines()[1].startswith("format:"), text)

    def test_utf16_text_and_json_escaping(self):
        # code units -> the tag frames that carry them
        texts = {
            "title": aac.units_of("Quote \" backslash \\ slash / done"),
            "artist": aac.units_of("clef \U0001D11E and emoji \U0001F600"),
            "album": [0x41, 0xD834, 0x42],  # high surrogate without its partner
            "year": [0xDD1E, 0x43],  # low surrogate on its own
            "genre": [0x41, 0xD834],  # high surrogate at the end
            "composer": aac.units_of("tab\there\nnew line\x01\x1f\x7f"),
            "origArtist": aac.units_of("caf\u00e9 \u65e5\u672c \u2028"),
        }
        ids = {"title": "TIT2", "artist": "TPE1", "album": "TALB", "year": "TYER",
               "genre": "TCON", "composer": "TCOM", "origArtist": "TOPE"}
        frames = [aac.id3_frame(ids[k], aac.utf16_text(v)) for k, v in texts.items()]
        picture = bytes(range(256)) * 3 + b"\0\0end"
        frames.append(aac.apic("image/png", 3, picture))
        work = Work()
        path = work.write("t.aac", aac.id3v23(frames) + fixture("adts_48k_mono.aac"))
        doc = info_json(self, path)
        self.assertEqual(doc["tags"], {k: expected_text(v) for k, v in texts.items()})
        self.assertEqual(doc["picture"], {"mime": "image/png", "type": 3, "size": len(picture)})
        rc, out, _ = run("info", "--json", path)
        raw = out.decode("utf-8")
        # Control characters are escaped, never written raw inside strings.
        self.assertIn(r"tab\there\nnew line\u0001\u001f", raw)
        self.assertNotIn("\t", raw)
        rc, out, err = run("cover", path)
        self.assertEqual((rc, out), (0, picture), err)

    def test_tag_fixtures_text_and_cover(self):
        # Tags written by mutagen and by the tag fixtures' own builder; cover.png is the
        # picture both carry.
        with open(os.path.join(DATA, "tags", "cover.png"), "rb") as f:
            cover = f.read()
        for name, texts in [
            ("mutagen_v23_utf16", {"title": "Sine at 440 Hz \u2013 \u6807\u9898",
                                   "artist": "A\u00efda & the \u266b Band",
                                   "album": "Fixtures, Vol. \U0001D7D9",
                                   "composer": "Compos\u00e9r", "track": "3/12"}),
            ("builder_cp936_unsync", {"title": "\u6d41\u884c\u6b4c\u66f2",
                                      "artist": "\u6b4c\u624b \u20ac5"}),
        ]:
            with self.subTest(name):
                path = os.path.join(DATA, "tags", name + ".aac")
                doc = info_json(self, path)
                self.assertEqual({k: doc["tags"].get(k) for k in texts}, texts)
                self.assertEqual(doc["picture"], {"mime": "image/png", "type": 3,
                                                  "size": len(cover)})
                rc, out, err = run("cover", path)
                self.assertEqual((rc, out), (0, cover), err)

    def test_tags_found_and_sources(self):
        # Each committed tag fixture: the tags info names, which tag gave each text and the
        # picture, and a data size that leaves every tag out (the untagged file's size).
        plain = len(fixture("adts_44k_stereo.aac"))
        cases = [
            ("mutagen_v24_utf8", {"ID3v2.4"}, {"title": "ID3v2", "picture": "ID3v2"},
             {"artist": "First Artist; Second Artist", "year": "2023", "genre": "Pop"}),
            ("builder_v22", {"ID3v2.2"}, {"title": "ID3v2", "picture": "ID3v2"},
             {"title": "Title two-two", "genre": "Rock"}),
            ("mutagen_apev2_id3v1", {"APEv2", "ID3v1"},
             {"title": "APEv2", "year": "ID3v1", "genre": "ID3v1", "picture": "APEv2"},
             {"title": "APE Title \u266b", "year": "2021", "genre": "Ambient"}),
            ("builder_id3v1_gbk", {"ID3v1"}, {"title": "ID3v1"},
             {"title": "\u6d41\u884c\u6b4c\u66f2", "track": "11", "genre": "Pop"}),
            ("builder_lyrics3_id3v1", {"Lyrics3v2", "ID3v1"}, {"title": "ID3v1"},
             {"title": "After lyrics"}),
        ]
        for name, found, sources, texts in cases:
            with self.subTest(name):
                path = os.path.join(DATA, "tags", name + ".aac")
                doc = info_json(self, path)
                self.assertEqual(set(doc["tags_found"]), found)
                if "ID3v1" in found:
                    self.assertEqual(doc["tags_found"]["ID3v1"], 128)
                self.assertEqual({k: doc["sources"].get(k) for k in sources}, sources)
                self.assertEqual(set(doc["sources"]) - {"picture"}, set(doc["tags"]))
                self.assertEqual({k: doc["tags"].get(k) for k in texts}, texts)
                self.assertEqual(doc["data_size"], plain)
                rc, out, err = run("info", path)
                self.assertEqual(rc, 0, err)
                line = [l for l in out.decode().splitlines() if l.startswith("tags found:")]
                self.assertEqual(len(line), 1)
                for tag in found:
                    self.assertIn(tag + " (", line[0])

    def test_data_size_leaves_out_every_tag_and_junk(self):
        # The stream's bytes only, however many tags and stepped-over bytes surround it.
        mono = fixture("adts_48k_mono.aac")
        junk = bytes(range(1, 101))  # no 0xFF: no false sync
        work = Work()
        for name, before, after in [
            ("two leading tags", aac.id3v23([], 20) + aac.id3v23([], 30), b""),
            ("two tags and junk", aac.id3v23([], 20) + aac.id3v23([], 30) + junk, b""),
            ("tag, junk, ID3v1", aac.id3v23([], 20) + junk, aac.id3v1()),
        ]:
            with self.subTest(name):
                path = work.write("d.aac", before + mono + after)
                doc = info_json(self, path)
                self.assertEqual(doc["data_size"], len(mono))
                self.assertEqual(doc["scanned_bytes"], len(mono))
                rc, out, err = run("info", path)
                self.assertEqual(rc, 0, err)
                self.assertIn("data size:      %d bytes\n" % len(mono), out.decode())

    def test_scan_limit(self):
        case = Streams.get().cases["adts_44k_stereo"]
        exact = info_json(self, case["path"], "--scan-limit", str(len(case["data"])))
        self.assertEqual(exact["frame_count"], len(case["frames"]))
        self.assertEqual(exact["scanned_frames"], len(case["frames"]))
        small = info_json(self, case["path"], "--scan-limit", "2000")
        # Only part of the stream was scanned: the count is an estimate and the scanned
        # figures are not given.
        self.assertIsNone(small["scanned_frames"])
        self.assertIsNone(small["scanned_bytes"])
        self.assertGreater(small["frame_count"], 0)
        self.assertLess(abs(small["frame_count"] - len(case["frames"])), len(case["frames"]) / 2)
        self.assertEqual(small["data_size"], exact["data_size"])


def with_mpeg2_flag(frame):
    return frame[:1] + bytes([frame[1] | 0x08]) + frame[2:]


def with_crc_word(frame):
    """The frame (a 7-byte header) with a 2-byte CRC word after its header (not a real CRC:
    nothing here checks it)."""
    h = bytearray(frame[:7])
    n = len(frame) + 2
    h[1] &= 0xFE
    h[3] = (h[3] & 0xFC) | (n >> 11)
    h[4] = (n >> 3) & 0xFF
    h[5] = ((n & 7) << 5) | (h[5] & 0x1F)
    return bytes(h) + b"\x5a\xc3" + frame[7:]


class PartsTest(unittest.TestCase):
    """Files joined from the fixtures: a change of format is a new part, every frame of every
    part comes out, and the counts and durations are the sums over the parts."""

    # (name, [(fixture, rewrite), ...]): the runs of frames the file is joined from.
    JOINS = [
        ("two_formats", [("adts_44k_stereo.aac", None), ("adts_48k_mono.aac", None)]),
        ("three_formats", [("adts_44k_stereo.aac", None), ("adts_48k_mono.aac", None),
                           ("adts_32k_stereo.aac", None)]),
        ("first_format_again", [("adts_44k_stereo.aac", None), ("adts_48k_mono.aac", None),
                                ("adts_44k_stereo.aac", None)]),
        # An MPEG-2 encoder's file, a CRC word on every other frame, joined to an MPEG-4 one
        # of the same format: one part.
        ("mpeg2_crcs_then_mpeg4", [("adts_44k_stereo.aac", "mpeg2_crc"),
                                   ("adts_44k_stereo.aac", None)]),
    ]

    @classmethod
    def setUpClass(cls):
        cls.work = Work()
        cls.cases = {}
        for name, runs in cls.JOINS:
            frames = []  # (rate, channels, bytes) of every frame in order
            for fixture_name, rewrite in runs:
                for i, (f, data) in enumerate(aac.split_adts(fixture(fixture_name))):
                    if rewrite == "mpeg2_crc":
                        data = with_mpeg2_flag(with_crc_word(data) if i % 2 else data)
                    frames.append((aac.RATES[f["sampling_index"]], f["channel_config"], data))
            path = cls.work.write(name + ".aac", b"".join(d for _, _, d in frames))
            cls.cases[name] = (path, frames)

    @staticmethod
    def expected_parts(frames):
        parts, offset, start = [], 0, Fraction(0)  # start: exact, in seconds
        for n, (rate, channels, data) in enumerate(frames, 1):
            if not parts or (parts[-1]["sample_rate"], parts[-1]["channels"]) != (rate, channels):
                if parts:
                    last = parts[-1]
                    start += Fraction(last["frame_count"] * 1024, last["sample_rate"])
                ns = math.floor(start * 10**9)
                parts.append({"first_frame": n, "frame_count": 0, "sample_rate": rate,
                              "frame_length": 1024, "channels": channels, "object_type": 2,
                              "offset": offset, "start_s": float("%.6f" % (ns / 1e9))})
            parts[-1]["frame_count"] += 1
            offset += len(data)
        return parts

    def test_info_json_and_text(self):
        for name, (path, frames) in self.cases.items():
            with self.subTest(name):
                doc = info_json(self, path)
                parts = self.expected_parts(frames)
                self.assertEqual(doc["frame_count"], len(frames))
                self.assertEqual(doc["parts"], parts)
                self.assertAlmostEqual(
                    doc["duration_s"],
                    sum(p["frame_count"] * 1024 / p["sample_rate"] for p in parts), delta=5e-7)
                self.assertEqual(doc["duration_ms"], sum(
                    p["frame_count"] * (1024 * 1000 // p["sample_rate"]) for p in parts))
                # The stream's own fields describe its first part.
                self.assertEqual(doc["sample_rate"], parts[0]["sample_rate"])
                self.assertEqual(doc["channels"], parts[0]["channels"])
                rc, out, err = run("info", path)
                self.assertEqual(rc, 0, err)
                text = out.decode()
                if len(parts) == 1:
                    self.assertNotIn("format changes:", text)
                    continue
                starts = ", ".join(str(p["first_frame"]) for p in parts[1:])
                self.assertIn("format changes: %d, at frame%s %s\n"
                              % (len(parts) - 1, "s" if len(parts) > 2 else "", starts), text)
                for i, p in enumerate(parts, 1):
                    self.assertIn(
                        "part %d:%s frames %d to %d, %d Hz, %d channel%s, object type 2 (AAC LC), "
                        "from %.6f s, offset %d\n"
                        % (i, " " * (16 - len("part %d:" % i) - 1), p["first_frame"],
                           p["first_frame"] + p["frame_count"] - 1, p["sample_rate"],
                           p["channels"], "" if p["channels"] == 1 else "s", p["start_s"],
                           p["offset"]), text)

    def test_every_frame_at_its_parts_time(self):
        for name, (path, frames) in self.cases.items():
            with self.subTest(name):
                rc, out, err = run("frames", "--crc", path)
                self.assertEqual(rc, 0, err)
                rows = [line.split("\t") for line in out.decode().splitlines()]
                # The first part's times in double precision as they have always been computed;
                # the later parts' exactly.
                want, start, n0, rate0 = [], Fraction(0), 1, frames[0][0]
                for n, (rate, _, data) in enumerate(frames, 1):
                    if rate != rate0:
                        start += Fraction((n - n0) * 1024, rate0)
                        n0, rate0 = n, rate
                    if start == 0:
                        ms = int((n - 1) * 1024 / rate * 1000)
                    else:
                        ms = math.floor((start + Fraction((n - n0) * 1024, rate)) * 1000)
                    want.append([str(n), str(len(data)), str(ms), "%08x" % zlib.crc32(data)])
                self.assertEqual(rows, want)

    @unittest.skipUnless(shutil.which("ffprobe") and not LAUNCHER, "needs ffprobe")
    def test_as_many_frames_as_ffprobe_counts(self):
        for name, (path, frames) in self.cases.items():
            with self.subTest(name):
                p = subprocess.run(["ffprobe", "-v", "error", "-show_packets", "-of", "csv",
                                    path], capture_output=True, timeout=TIMEOUT)
                self.assertEqual(p.returncode, 0, p.stderr)
                packets = [line for line in p.stdout.decode().splitlines()
                           if line.startswith("packet")]
                self.assertEqual(info_json(self, path)["frame_count"], len(packets))

    def test_scan_shows_the_parts(self):
        paths = [self.cases[name][0] for name, _ in self.JOINS]
        rc, out, err = run("scan", "--jobs", "1", *paths)
        self.assertEqual(rc, 0, err)
        lines = out.decode().splitlines()
        self.assertEqual(lines[0].split()[6], "PARTS")
        column = lines[0].index("PATH")
        for line, (name, _) in zip(lines[1:], self.JOINS):
            path, frames = self.cases[name]
            self.assertEqual(line[column:], path)
            self.assertEqual(line[:column].split()[6], str(len(self.expected_parts(frames))))
        rc, out, err = run("scan", "--json", "--jobs", "1", *paths)
        self.assertEqual(rc, 0, err)
        for line, (name, _) in zip(out.decode().splitlines(), self.JOINS):
            self.assertEqual(json.loads(line)["parts"],
                             self.expected_parts(self.cases[name][1]))


class FramesTest(unittest.TestCase):
    def listing(self, path, *extra):
        rc, out, err = run("frames", "--crc", *extra, path)
        self.assertEqual(rc, 0, err)
        rows = [line.split("\t") for line in out.decode().splitlines()]
        for row in rows:
            self.assertEqual(len(row), 4)
            self.assertRegex(row[3], "^[0-9a-f]{8}$")
        return [(int(r[0]), int(r[1]), int(r[2]), r[3]) for r in rows], err

    def expected(self, case, first=1):
        return [(n, len(f), (n - 1) * 1024 * 1000 // case["rate"], "%08x" % zlib.crc32(f))
                for n, f in enumerate(case["frames"], 1)][first - 1:]

    def test_every_frame_of_every_form(self):
        for name, case in Streams.get().cases.items():
            with self.subTest(name):
                rows, err = self.listing(case["path"])
                self.assertEqual(rows, self.expected(case))
                self.assertEqual(err, "")

    def test_without_crc_three_fields(self):
        case = Streams.get().cases["adts_48k_mono"]
        rc, out, _ = run("frames", case["path"])
        self.assertEqual(rc, 0)
        first = out.decode().splitlines()[0]
        self.assertEqual(first, "1\t%d\t0" % len(case["frames"][0]))

    def test_from_and_count(self):
        case = Streams.get().cases["adts_32k_stereo_adif"]
        want = self.expected(case)
        n = len(want)
        for extra, rows in [
            (["--from", "5", "--count", "3"], want[4:7]),
            (["--from", str(n)], want[n - 1:]),
            (["--from", str(n + 1)], []),
            (["--from", "2", "--count", "0"], []),
            (["--count", "1"], want[:1]),
            (["--from=10", "--count=2"], want[9:11]),
        ]:
            with self.subTest(extra):
                self.assertEqual(self.listing(case["path"], *extra)[0], rows)

    def test_damage_between_frames_is_stepped_over(self):
        case = Streams.get().cases["adts_44k_stereo"]
        frames = case["frames"]
        rng = random.Random(5)
        junk = bytes(rng.randrange(0, 0xFF) for _ in range(14000))  # no 0xFF: no sync word
        data = b"".join(frames[:10]) + junk + b"".join(frames[10:])
        work = Work()
        path = work.write("damaged.aac", data)
        rows, err = self.listing(path)
        self.assertEqual(err, "")
        # Every frame keeps its number, size, time and bytes: the junk takes none.
        self.assertEqual(rows, self.expected(case))


class OutputCommandsTest(unittest.TestCase):
    def test_read_frames(self):
        for name in ("adts_44k_stereo_tagged", "adts_48k_mono_raw", "adts_32k_stereo_adif"):
            case = Streams.get().cases[name]
            frames = case["frames"]
            for n in (1, 2, len(frames) // 2, len(frames)):
                with self.subTest(name=name, n=n):
                    rc, out, err = run("read", case["path"], n)
                    self.assertEqual(rc, 0, err)
                    self.assertEqual(out, frames[n - 1])
            with self.subTest(name=name, n="beyond"):
                rc, out, err = run("read", case["path"], len(frames) + 1)
                self.assertEqual((rc, out), (1, b""))
                self.assertIn(case["path"], err)
                self.assertIn("AACRDR_ERR_END", err)

    def test_read_to_file(self):
        case = Streams.get().cases["adts_48k_mono"]
        work = Work()
        for args in (["-o", work.path("a")], ["--output", work.path("a")],
                     ["--output=" + work.path("a")]):
            with self.subTest(args):
                rc, out, err = run("read", *args, case["path"], 3)
                self.assertEqual((rc, out), (0, b""), err)
                with open(work.path("a"), "rb") as f:
                    self.assertEqual(f.read(), case["frames"][2])

    def test_header_copy(self):
        for name in ("adts_44k_stereo_tagged", "adts_48k_mono_raw", "adts_32k_stereo_adif"):
            case = Streams.get().cases[name]
            with self.subTest(name):
                rc, out, err = run("header", case["path"])
                self.assertEqual(rc, 0, err)
                start = case["stream_start"]
                self.assertEqual(out, case["data"][start:start + HEADER_COPY])
        work = Work()
        short = work.write("short.aac", b"".join(Streams.get().cases["adts_48k_mono"]["frames"][:3]))
        rc, out, _ = run("header", short)
        with open(short, "rb") as f:
            data = f.read()
        self.assertEqual(out, data + b"\0" * (HEADER_COPY - len(data)))

    def test_cover_without_picture(self):
        path = os.path.join(DATA, "adts_44k_stereo_tagged.aac")
        rc, out, err = run("cover", path)
        self.assertEqual((rc, out), (1, b""))
        self.assertIn("no picture", err)


class ToAdtsTest(unittest.TestCase):
    def convert(self, path, work):
        rc, out, err = run("to-adts", "-o", work.path("out.aac"), path)
        self.assertEqual(rc, 0, err)
        with open(work.path("out.aac"), "rb") as f:
            return f.read()

    def test_adts_frames_copied_tags_dropped(self):
        work = Work()
        for name in ("adts_44k_stereo_tagged", "adts_48k_mono_v1"):
            with self.subTest(name):
                case = Streams.get().cases[name]
                self.assertEqual(self.convert(case["path"], work), b"".join(case["frames"]))

    def check_rebuilt(self, case, out, pce=b""):
        frames = aac.split_adts(out)
        self.assertEqual(len(frames), len(case["frames"]))
        for n, ((fields, frame), unit) in enumerate(zip(frames, case["frames"]), 1):
            lead = pce if n == 1 else b""
            self.assertEqual(fields["id"], 0)
            self.assertEqual(fields["layer"], 0)
            self.assertEqual(fields["protection_absent"], 1)
            self.assertEqual(fields["profile"], 1)
            self.assertEqual(aac.RATES[fields["sampling_index"]], case["rate"])
            self.assertEqual(fields["channel_config"], 0 if pce else case["channels"])
            self.assertEqual(fields["raw_blocks"], 0)
            self.assertEqual(fields["frame_length"], 7 + len(lead) + len(unit))
            self.assertEqual(frame[7:], lead + unit)
        return frames

    def test_raw_units_wrapped(self):
        work = Work()
        for name in ("adts_44k_stereo_raw", "adts_48k_mono_raw", "adts_32k_stereo_raw"):
            with self.subTest(name):
                case = Streams.get().cases[name]
                out = self.convert(case["path"], work)
                self.check_rebuilt(case, out)
                # Same fields as the encoder's own ADTS headers (buffer fullness aside).
                for (mine, _), (orig, _) in zip(aac.split_adts(out), case["adts"]):
                    orig = dict(orig, buffer_fullness=mine["buffer_fullness"])
                    self.assertEqual(mine, orig)

    def test_adif_first_frame_carries_the_pce(self):
        work = Work()
        for name, comment in (("adts_48k_mono_adif", b""), ("adts_44k_stereo_adif", b"hi!")):
            with self.subTest(name):
                case = Streams.get().cases[name]
                f0 = case["adts"][0][0]
                path = case["path"]
                if comment:
                    data = aac.adif_stream(1, f0["sampling_index"], case["channels"],
                                           case["frames"], comment)
                    path = work.write("comment.aac", data)
                out = self.convert(path, work)
                bits = aac.Bits().put(5, 3)  # ID_PCE
                aac.pce_bits(bits, 1, f0["sampling_index"], case["channels"], comment)
                self.check_rebuilt(case, out, pce=bits.bytes())

    def test_encoder_fixtures_raw_and_adif(self):
        # Raw and ADIF copies of ADTS streams from a real encoder: the rebuilt stream is the
        # encoder's own ADTS stream again, buffer fullness aside. Among them is a stream whose
        # layout comes from a PCE that the encoder put in the first access unit; it must not
        # get a second one.
        folder = os.path.join(DATA, "decoder")
        names = sorted(n[:-4] for n in os.listdir(folder) if n.endswith(".aac")) \
            if os.path.isdir(folder) else []
        if not names:
            self.skipTest("no encoder fixtures")
        work = Work()
        for name in names:
            with open(os.path.join(folder, name + ".aac"), "rb") as f:
                frames = aac.split_adts(f.read())
            for form in ("raw", "adif"):
                path = os.path.join(folder, name + "." + form)
                if not os.path.exists(path):
                    continue
                with self.subTest(name=name, form=form):
                    doc = info_json(self, path)
                    f0 = frames[0][0]
                    self.assertEqual(doc["format"], form)
                    self.assertEqual(doc["frame_count"], len(frames))
                    if doc["sbr"] is False:
                        self.assertEqual(doc["sample_rate"], aac.RATES[f0["sampling_index"]])
                    self.assertEqual(doc["object_type"], f0["profile"] + 1)
                    out = aac.split_adts(self.convert(path, work))
                    self.assertEqual(len(out), len(frames))
                    for (mine, a), (orig, b) in zip(out, frames):
                        orig = dict(orig, buffer_fullness=mine["buffer_fullness"])
                        if orig["channel_config"] != 0 and form == "adif":
                            # ADIF gives its layout by a PCE: config 0 and the PCE up front
                            orig["channel_config"] = 0
                            orig["frame_length"] = mine["frame_length"]
                        self.assertEqual(mine, orig)
                        self.assertTrue(a.endswith(b[7:]))
                    if frames[0][0]["channel_config"] == 0:
                        self.assertEqual([fr for _, fr in out], [fr for _, fr in frames])

    def test_core_fields_for_sbr(self):
        case = Streams.get().cases["adts_44k_stereo_raw"]
        # Explicit SBR signalling: object type 5, core rate 44100 (index 4), SBR rate 88200
        # (index 1), then the core's object type 2.
        config = aac.Bits().put(5, 5).put(4, 4).put(2, 4).put(1, 4).put(2, 5).put(0, 3).bytes()
        work = Work()
        path = work.write("sbr.aac", aac.raw_stream(config, case["frames"]))
        doc = info_json(self, path)
        self.assertEqual((doc["sbr"], doc["sample_rate"], doc["frame_length"]),
                         (True, 88200, 2048))
        self.check_rebuilt(case, self.convert(path, work))

    def test_refusals(self):
        units = Streams.get().cases["adts_44k_stereo_raw"]["frames"]
        explicit_rate = aac.Bits().put(2, 5).put(15, 4).put(44000, 24).put(2, 4).put(0, 3)
        frame_960 = aac.Bits().put(2, 5).put(4, 4).put(2, 4).put(1, 1).put(0, 2)
        two_programs = aac.Bits()
        for c in b"ADIF":
            two_programs.put(c, 8)
        two_programs.put(0, 3).put(1, 1).put(96000, 23).put(1, 4)
        aac.pce_bits(two_programs, 1, 4, 2)
        aac.pce_bits(two_programs, 1, 4, 1)
        work = Work()
        for name, data, reason in [
            ("explicit_rate", aac.raw_stream(explicit_rate.bytes(), units), "44000 Hz"),
            ("frame_960", aac.raw_stream(frame_960.bytes(), units), "960"),
            ("two_programs", two_programs.bytes() + b"".join(units), "every frame"),
        ]:
            with self.subTest(name):
                path = work.write(name + ".aac", data)
                rc, out, err = run("to-adts", "-o", work.path(name + ".out"), path)
                self.assertEqual(rc, 1, err)
                self.assertIn(path, err)
                self.assertIn(reason, err)
                self.assertFalse(os.path.exists(work.path(name + ".out")))


class ExitStatusTest(unittest.TestCase):
    def test_help_and_version(self):
        rc, out, _ = run("--version")
        self.assertEqual(rc, 0)
        # Text output ends its lines the platform's way (CR LF on Windows).
        self.assertRegex(out.decode(), r"^aacrdr \d+\.\d+\.\d+\r?\n$")
        rc, out, _ = run("--help")
        self.assertEqual(rc, 0)
        for command in ("info", "frames", "read", "header", "cover", "to-adts"):
            with self.subTest(command):
                self.assertIn(command, out.decode())
                rc, out2, err = run(command, "--help")
                self.assertEqual((rc, err), (0, ""))
                self.assertTrue(out2.decode().startswith("usage: aacrdr " + command + " "))

    def test_usage_errors(self):
        path = os.path.join(DATA, "adts_48k_mono.aac")
        for args in [
            [], ["nonsense"], ["info"], ["info", path, path], ["info", "--bogus", path],
            ["info", "--scan-limit", path], ["info", "--scan-limit", "ten", path],
            ["info", "--scan-limit", "18446744073709551616", path], ["info", "--json=yes", path],
            ["frames", "--from", "0", path], ["frames", "--from", "x", path],
            ["frames", "--count", "-1", path], ["frames", "--crc", "--crc", path],
            ["read", path], ["read", path, "0"], ["read", path, "1x"], ["read", "-o"],
            ["header"], ["cover", path, "extra"], ["to-adts", path],
        ]:
            with self.subTest(args):
                rc, out, err = run(*args)
                self.assertEqual(rc, 2)
                self.assertEqual(out, b"")
                self.assertNotEqual(err, "")

    def test_unreadable_files(self):
        work = Work()
        cases = [
            (work.path("missing.aac"), "AACRDR_ERR_OPEN"),
            (work.write("empty.aac", b""), "AACRDR_ERR_FAIL"),
            # An ID3v2 tag that claims more bytes than the file holds.
            (work.write("id3.aac", b"ID3\x03\0\0\0\0\x7f\x7f" + b"\0" * 100), "AACRDR_ERR_TAG_PAST_END"),
        ]
        for path, code in cases:
            for args in (["info"], ["info", "--json"], ["frames"], ["header"], ["cover"],
                         ["to-adts", "-o", work.path("o")]):
                with self.subTest(path=os.path.basename(path), args=args):
                    rc, out, err = run(*args, path)
                    self.assertEqual((rc, out), (1, b""))
                    self.assertEqual(len(err.splitlines()), 1, err)
                    self.assertIn(path, err)
                    self.assertIn(code, err)


class RobustnessTest(unittest.TestCase):
    """Truncated and damaged files: every command ends, by itself, with status 0 or 1."""

    COMMANDS = [["info", "--json"], ["frames", "--crc"], ["read", None, "2"], ["header"],
                ["cover"], ["to-adts", "-o", "OUT"]]

    def run_all(self, path, work):
        for command in self.COMMANDS:
            args = [work.path("out") if a == "OUT" else a for a in command]
            if None in args:
                args = [a for a in args if a is not None]
                args.insert(1, path)
            else:
                args.append(path)
            rc, out, err = run(*args)
            self.assertIn(rc, (0, 1), (args, err))
            if args[:2] == ["info", "--json"] and rc == 0:
                self.assertEqual(set(json.loads(out.decode())), INFO_KEYS)

    def test_truncated(self):
        work = Work()
        for name in ("adts_44k_stereo_tagged", "adts_48k_mono_raw", "adts_32k_stereo_adif"):
            data = Streams.get().cases[name]["data"]
            for cut in (1, 2, 5, 9, 12, 64, 200, len(data) // 2, len(data) - 1):
                with self.subTest(name=name, cut=cut):
                    self.run_all(work.write("cut.aac", data[:cut]), work)

    def test_damaged(self):
        work = Work()
        rng = random.Random(1234)
        for name in ("adts_44k_stereo_tagged", "adts_48k_mono_raw", "adts_32k_stereo_adif"):
            data = Streams.get().cases[name]["data"]
            for trial in range(8):
                damaged = bytearray(data)
                for _ in range(rng.choice((1, 10, 200))):
                    damaged[rng.randrange(len(damaged))] = rng.randrange(256)
                with self.subTest(name=name, trial=trial):
                    self.run_all(work.write("bad.aac", bytes(damaged)), work)

    def test_odd_tags(self):
        work = Work()
        stream = fixture("adts_48k_mono.aac")
        cases = {
            # picture frame cut short, text frame with an odd byte count, frame size past the tag
            "short_apic": aac.id3v23([aac.id3_frame("APIC", b"\0image/png")]),
            "odd_text": aac.id3v23([aac.id3_frame("TIT2", b"\x01\xff\xfeA\0B")]),
            "big_frame": aac.id3v23([b"TIT2" + struct.pack(">I", 0x7FFFFFFF) + b"\0\0\x00a"]),
            "v24_footer": b"ID3\x04\x00\x10\x00\x00\x00\x00" + b"3DI\x04\x00\x10\0\0\0\0",
            "v22": b"ID3\x02\x00\x00\x00\x00\x00\x10" + b"TT2\x00\x00\x04\x00abc" + b"\0" * 6,
        }
        for name, tag in cases.items():
            with self.subTest(name):
                self.run_all(work.write(name + ".aac", tag + stream), work)
        doc = info_json(self, work.path("v24_footer.aac"))
        self.assertEqual(doc["id3v2"], {"version": 4, "size": 20})
        self.assertEqual(doc["frame_count"], len(Streams.get().cases["adts_48k_mono"]["frames"]))


if __name__ == "__main__":
    TOOL, DATA = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=1)
