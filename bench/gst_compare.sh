#!/usr/bin/env bash
# aacrdrdemux against GStreamer's aacparse on the hour-long stream, in one run:
#   1. `filesrc ! aacrdrdemux ! fakesink` on the ADTS, raw and ADIF forms, and
#      `filesrc ! aacparse ! fakesink` on the ADTS form: whole processes, timed by bash;
#   2. the duration each reports against the true one (frames x 1024 / rate);
#   3. 100 random flushing accurate seeks through each (bench/peers/gst_seek.c, in-program);
#   4. the preroll of a 5-hour raw file (the open's small budget, the count found afterwards).
# Writes its tables into bench/RESULTS.md between the lines <!-- gst:begin --> and
# <!-- gst:end --> (appending the block when it is missing); the rest of the file is
# bench/compare.sh's.
# Needs: cmake, g++, GStreamer's development packages, gstreamer1.0-tools,
# gstreamer1.0-plugins-good (aacparse).
# Environment: BUILD_DIR (default build-gst-bench), REPS (default 5), SEEKS (default 100),
# SECONDS_LONG (default 3600), FIXTURE, RESULTS, KEEP_TMP=1 to keep the long files.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-gst-bench}
REPS=${REPS:-5}
SEEKS=${SEEKS:-100}
SECONDS_LONG=${SECONDS_LONG:-3600}
FIXTURE=${FIXTURE:-$ROOT/tests/data/decoder/lc_44k_stereo}
RESULTS=${RESULTS:-$ROOT/bench/RESULTS.md}

say() { printf '== %s\n' "$*" >&2; }

gst-inspect-1.0 aacparse >/dev/null 2>&1 ||
    { echo "aacparse is missing: install gstreamer1.0-plugins-good" >&2; exit 1; }

say "building the plugin (Release) in $BUILD_DIR"
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DAACRDR_BUILD_TESTS=OFF \
    -DAACRDR_BUILD_CLI=OFF >/dev/null
cmake --build "$BUILD_DIR" --target gstaacrdr -j"${JOBS:-8}" >/dev/null
[ -f "$BUILD_DIR/gst/libgstaacrdr.so" ] ||
    { echo "the plugin was not built: are GStreamer's development packages installed?" >&2; exit 1; }
mkdir -p "$BUILD_DIR/peers"
gcc -O2 -Wall -Wextra -o "$BUILD_DIR/peers/gst_seek" "$ROOT/bench/peers/gst_seek.c" \
    $(pkg-config --cflags --libs gstreamer-1.0 gstreamer-app-1.0)
SEEK=$BUILD_DIR/peers/gst_seek
export GST_PLUGIN_PATH=$BUILD_DIR/gst GST_REGISTRY=$BUILD_DIR/gst-registry.bin

TMP=$(mktemp -d "${TMPDIR:-/tmp}/aacrdr-gst.XXXXXX")
[ "${KEEP_TMP:-0}" = 1 ] || trap 'rm -rf "$TMP"' EXIT
say "making the long files in $TMP"
python3 "$ROOT/bench/make_long.py" "$FIXTURE" "$TMP" "$SECONDS_LONG" >"$TMP/long.json"
mkdir -p "$TMP/five"
python3 "$ROOT/bench/make_long.py" "$FIXTURE" "$TMP/five" 18000 >"$TMP/five/long.json"

say "timing the pipelines ($REPS runs each, after a warm-up)"
export ROOT TMP REPS SEEKS SEEK RESULTS
python3 - <<'EOF'
import json, os, re, statistics, subprocess, time

tmp, reps, seeks, seek = os.environ["TMP"], int(os.environ["REPS"]), int(os.environ["SEEKS"]), os.environ["SEEK"]
long = json.load(open(os.path.join(tmp, "long.json")))
frames, rate = long["frames"], long["rate"]
true_s = frames * 1024 / rate

def timed_together(cmds):
    """Runs the commands in turn, round after round, after one warm-up round: the rounds see
    the same machine, so a command's ratio to another is taken round by round."""
    for cmd in cmds:
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    runs = [[] for _ in cmds]
    for _ in range(reps):
        for i, cmd in enumerate(cmds):
            t0 = time.perf_counter()
            subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
            runs[i].append(time.perf_counter() - t0)
    return runs

def launch(f, element):
    return ["gst-launch-1.0", "-q", "filesrc", "location=" + f, "!", element, "!", "fakesink"]

A, R, F = (os.path.join(tmp, "long." + e) for e in ("aac", "raw", "adif"))
def pushed(f, element):
    return ["gst-launch-1.0", "-q", "filesrc", "location=" + f, "!", "queue", "!", element, "!",
            "fakesink"]

rows = [
    ("aacrdrdemux, ADTS", launch(A, "aacrdrdemux"), A),
    ("aacrdrdemux, raw", launch(R, "aacrdrdemux"), R),
    ("aacrdrdemux, ADIF", launch(F, "aacrdrdemux"), F),
    ("aacparse, ADTS", launch(A, "aacparse"), A),
    ("aacrdrdemux pushed, ADTS", pushed(A, "aacrdrdemux"), A),
    ("aacrdrdemux pushed, raw", pushed(R, "aacrdrdemux"), R),
    ("aacparse pushed, ADTS", pushed(A, "aacparse"), A),
]
runs = timed_together([cmd for _, cmd, _ in rows] +
                      [["gst-launch-1.0", "-q", "fakesrc", "num-buffers=1", "!", "fakesink"]])
base_runs = runs[3]  # aacparse
timings = {name: (statistics.median(r), min(r), max(r),
                  statistics.median(b / a for a, b in zip(r, base_runs)))
           for (name, _, _), r in zip(rows, runs)}
start = (statistics.median(runs[len(rows)]),)

seek_rows = []
for name, element, f in [("aacrdrdemux, ADTS", "aacrdrdemux", A),
                         ("aacrdrdemux, raw", "aacrdrdemux", R),
                         ("aacparse, ADTS", "aacparse", A)]:
    pipe = "filesrc location=%s ! %s ! appsink name=sink sync=false" % (f, element)
    out = subprocess.run([seek, pipe, str(seeks), "7", str(rate), "1024",
                          str(frames * 1024 * 10**9 // rate)], capture_output=True, text=True)
    seek_rows.append((name, json.loads(out.stdout) if out.stdout.strip() else None, out.returncode))

lines = ["<!-- gst:begin -->", "## GStreamer: aacrdrdemux against aacparse", "",
         "Made by `bench/gst_compare.sh` (re-run it to refresh this block).", "",
         "- Date: %s UTC; commit %s" % (time.strftime("%Y-%m-%d %H:%M", time.gmtime()),
             subprocess.run(["git", "-C", os.environ["ROOT"], "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True).stdout.strip() or "unknown"),
         "- Stream: the hour-long stream of bench/make_long.py: %d frames, %.6f s (true duration, "
         "frames x 1024 / %d)." % (frames, true_s, rate),
         "- Whole processes timed with Python's perf_counter: one warm-up round, then %d rounds "
         "running each pipeline in turn; medians; the speed against aacparse is the median of "
         "the round-by-round ratios. Files in the page cache. GStreamer's process start alone "
         "(`fakesrc num-buffers=1 ! fakesink`): %.3f s." % (reps, start[0]),
         "", "| pipeline | median s | min–max s | × aacparse speed |", "|---|---:|---:|---:|"]
for name, cmd, _ in rows:
    med, lo, hi, speed = timings[name]
    lines.append("| `%s` | %.3f | %.3f–%.3f | %.2f |" % (" ".join(cmd[2:]).replace(tmp + "/", ""),
                                                      med, lo, hi, speed))
lines += ["", "%d random flushing accurate seeks (seed 7) through `filesrc ! ELEMENT ! appsink`, "
          "timed in the program from each seek to its first buffer (bench/peers/gst_seek.c):" % seeks,
          "", "| element | duration at preroll s | error s | duration after the seeks (and duration-changed) s | seeks total s | per seek ms | worst first-buffer offset from the frame holding the time, ms |",
          "|---|---:|---:|---:|---:|---:|---:|"]
for name, r, rc in seek_rows:
    if r is None:
        lines.append("| %s | (failed, status %d) | | | | | |" % (name, rc))
        continue
    def secs(ns):
        return "unknown" if ns < 0 else "%.6f" % (ns / 1e9)
    d = r["duration_ns"]
    lines.append("| %s | %s | %s | %s | %.3f | %.2f | %.3f%s |" % (
        name, secs(d), "" if d < 0 else "%+.6f" % (round(d / 1e9 - true_s, 6) + 0.0),
        secs(r["duration_after_ns"]),
        r["seek_total_s"], 1000 * r["seek_total_s"] / max(1, r["seeks"]),
        r["worst_offset_ns"] / 1e6, "" if r["failed"] == 0 else " (%d failed)" % r["failed"]))
five = json.load(open(os.path.join(tmp, "five", "long.json")))
five_raw = os.path.join(tmp, "five", "long.raw")
prerolls = []
for _ in range(reps):
    out = subprocess.run([seek, "filesrc location=%s ! aacrdrdemux ! appsink name=sink sync=false"
                          % five_raw, "0", "7", str(rate), "1024", "0"],
                         capture_output=True, text=True, check=True)
    prerolls.append(json.loads(out.stdout)["preroll_s"])
lines += ["", "Preroll of a %.1f-hour raw file (%d frames, %d bytes), `filesrc ! aacrdrdemux ! "
          "appsink`, from the change to PAUSED to its end, in the program (%d runs): median "
          "%.1f ms, min %.1f ms, max %.1f ms." % (
              five["frames"] * 1024 / rate / 3600, five["frames"], os.path.getsize(five_raw), reps,
              1000 * statistics.median(prerolls), 1000 * min(prerolls), 1000 * max(prerolls))]
lines.append("<!-- gst:end -->")
block = "\n".join(lines) + "\n"
print(block)

path = os.environ["RESULTS"]
text = open(path).read() if os.path.exists(path) else ""
pattern = re.compile(r"<!-- gst:begin -->.*?<!-- gst:end -->\n?", re.S)
if pattern.search(text):
    text = pattern.sub(lambda _: block, text, count=1)
else:
    text = text + ("" if text.endswith("\n") or not text else "\n") + "\n" + block
open(path, "w").write(text)
EOF
say "results written to $RESULTS"
