#!/usr/bin/env python3
"""Files past 2 GiB and streams past 2^32 samples through the aacrdr tool, end to end.

Usage: bench/big_files.py TOOL DATA_DIR [WORK_DIR]

Builds two streams by repeating a committed fixture whole (written out in full, no sparse
regions, in WORK_DIR or the system's temporary folder, and removed at the end):
  - 2.1 GiB, 38.5 hours: adts_48k_7_1_pce.aac (95 frames, 32985 bytes) repeated 68,360 times,
    6,494,200 frames: past 2^31 bytes, and past 2^32 samples too;
  - 25 hours at 48 kHz inside 2 GiB: adts_48k_mono.aac (95 frames) repeated 44,400 times,
    4,218,000 frames, past 2^32 samples from frame 4,194,305 on.
For each it checks: the exact frame count (`info --json`, the whole file scanned), the last
frame by number (`frames --from`, and `read`, whose bytes must be the fixture's last frame),
a start time for every frame (`frames`, every line: (n - 1) x 1024 / 48000 s in whole
milliseconds), the estimate under `--scan-limit 1000000` (probes over the whole file: within
1% of the true count), and that standard input past the tool's 1 GiB bound is refused with its
message. Prints the figures and the time each step took, for bench/RESULTS.md; exit status 1
when a check fails. Too slow and too big for the test suite, whose library tests cover the
same offsets through a host that makes the bytes up (tests/reliability/large_file_test.cpp).
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile
import time

CASES = [
    ("38.5 hours, 2.1 GiB", "adts_48k_7_1_pce.aac", 68360),
    ("25 hours at 48 kHz", "adts_48k_mono.aac", 44400),
]


def adts_frames(data):
    out, pos = [], 0
    while pos < len(data):
        length = ((data[pos + 3] & 0x03) << 11) | (data[pos + 4] << 3) | (data[pos + 5] >> 5)
        out.append(data[pos:pos + length])
        pos += length
    return out


def timed(what, args, **kw):
    start = time.monotonic()
    p = subprocess.run(args, capture_output=True, **kw)
    took = time.monotonic() - start
    print("  %-44s %7.2f s" % (what, took))
    return p


def main():
    tool, data = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="aacrdr-big-", dir=sys.argv[3] if len(sys.argv) > 3 else None)
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)
            print("  FAILED:", what)

    for title, name, copies in CASES:
        unit = open(os.path.join(data, name), "rb").read()
        frames = adts_frames(unit)
        total = len(frames) * copies
        path = os.path.join(work, "big.aac")
        start = time.monotonic()
        with open(path, "wb") as f:
            block = unit * 256
            for _ in range(copies // 256):
                f.write(block)
            f.write(unit * (copies % 256))
        size = os.path.getsize(path)
        print("%s: %s x %d = %d bytes (%.2f GiB), %d frames, %.2f hours; written in %.2f s"
              % (title, name, copies, size, size / 2**30, total, total * 1024 / 48000 / 3600,
                 time.monotonic() - start))
        try:
            p = timed("info --json (whole file)", [tool, "info", "--json", path])
            info = json.loads(p.stdout) if p.returncode == 0 else {}
            check(info.get("frame_count") == total and info.get("scanned_frames") == total,
                  "exact count: %s" % info.get("frame_count"))
            check(abs(info.get("duration_s", 0) - total * 1024 / 48000) < 1e-3,
                  "duration %s" % info.get("duration_s"))
            p = timed("frames --from LAST", [tool, "frames", "--from", str(total), path])
            cells = p.stdout.split(b"\t")
            check(p.returncode == 0 and cells[0] == str(total).encode() and
                  int(cells[2]) == (total - 1) * 1024 * 1000 // 48000,
                  "last frame by number: %r" % p.stdout[:80])
            p = timed("read FILE LAST", [tool, "read", path, str(total)])
            check(p.returncode == 0 and p.stdout == frames[-1], "read of the last frame")
            start = time.monotonic()
            lines = 0
            bad = 0
            with subprocess.Popen([tool, "frames", path], stdout=subprocess.PIPE) as q:
                for line in q.stdout:
                    lines += 1
                    n, _, ms = line.split(b"\t")
                    if int(ms) != (int(n) - 1) * 1024 * 1000 // 48000:
                        bad += 1
            print("  %-44s %7.2f s" % ("frames (every line checked)", time.monotonic() - start))
            check(q.returncode == 0 and lines == total and bad == 0,
                  "frames: %d lines, %d without the right start time" % (lines, bad))
            for what, args in (("frames > /dev/null", []), ("frames --crc > /dev/null (zlib)",
                                                            ["--crc"])):
                start = time.monotonic()
                q = subprocess.run([tool, "frames"] + args + [path], stdout=subprocess.DEVNULL)
                print("  %-44s %7.2f s" % (what, time.monotonic() - start))
                check(q.returncode == 0, what)
            p = timed("info --json --scan-limit 1000000",
                      [tool, "info", "--json", "--scan-limit", "1000000", path])
            est = json.loads(p.stdout) if p.returncode == 0 else {}
            got = est.get("frame_count") or 0
            print("  estimate: %d frames for %d (%+.4f%%)" % (got, total, 100.0 * (got - total) /
                                                              total))
            check(abs(got - total) <= total // 100, "estimate %d for %d" % (got, total))
            if size > 2**30:
                p = timed("info - (a pipe past the 1 GiB bound)",
                          "cat %s | %s info -" % (shlex.quote(path), shlex.quote(tool)),
                          shell=True)
                check(p.returncode == 1 and b"longer than 1 GiB" in p.stderr,
                      "pipe past the bound: %d %r" % (p.returncode, p.stderr))
        finally:
            os.remove(path)
    os.rmdir(work)
    print("all checks passed" if not failures else "%d checks failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
