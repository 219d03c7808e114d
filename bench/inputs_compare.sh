#!/usr/bin/env bash
# The 64-bit file operations against the 32-bit ones, and files past 2 GiB end to end:
#   1. bench/file_ops_bench.cpp: every frame of a 50-minute stream in order, through the
#      in-memory and the stdio tables of each width (REPS repetitions, medians);
#   2. bench/big_files.py: a 2.1 GiB, 38.5-hour stream and a 25-hour 48 kHz stream made by
#      repeating a fixture, through the tool (exact count, last frame by number, a start time
#      for every frame, the estimate under a small budget), then removed.
# Writes the figures into bench/RESULTS.md between <!-- inputs:begin --> and
# <!-- inputs:end --> (appending the block when it is missing).
# Needs: cmake, g++, Google Benchmark (libbenchmark-dev), zlib (zlib1g-dev), python3, and
# about 2.2 GB free in the temporary folder.
# Environment: BUILD_DIR (default build-bench), REPS (default 15), RESULTS, TMPDIR.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
REPS=${REPS:-15}
RESULTS=${RESULTS:-$ROOT/bench/RESULTS.md}

echo "== building (Release) in $BUILD_DIR" >&2
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DAACRDR_BUILD_BENCH=ON \
    -DAACRDR_BUILD_GST=OFF >/dev/null
cmake --build "$BUILD_DIR" --target file_ops_bench aacrdr_cli -j"$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "== file_ops_bench, $REPS repetitions" >&2
# Repetitions of the eight cases interleaved at random, so that a change of the machine's load
# during the run falls on every case alike.
"$BUILD_DIR/bench/file_ops_bench" --benchmark_repetitions="$REPS" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_format=json >"$work/bench.json"
echo "== big_files.py" >&2
python3 "$ROOT/bench/big_files.py" "$BUILD_DIR/cli/aacrdr" "$ROOT/tests/data" \
    ${TMPDIR:+"$TMPDIR"} | tee "$work/big.txt" >&2

ROOT=$ROOT RESULTS=$RESULTS REPS=$REPS python3 - "$work/bench.json" "$work/big.txt" <<'EOF'
import json, os, re, subprocess, sys, time

bench = json.load(open(sys.argv[1]))
big = open(sys.argv[2]).read().rstrip("\n")
med = {}
for b in bench["benchmarks"]:
    if b.get("aggregate_name") == "median":
        med[b["run_name"]] = b["real_time"]
rows = [("in memory", "BM_InOrderMem32", "BM_InOrderMem64"),
        ("stdio, page cache", "BM_InOrderStdio32", "BM_InOrderStdio64")]
ctx = bench["context"]
lines = ["<!-- inputs:begin -->", "## 64-bit file operations, and files past 2 GiB", "",
         "Made by `bench/inputs_compare.sh` (re-run it to refresh this block).", "",
         "- Date: %s UTC; commit %s; %d CPUs, load average %s." % (
             time.strftime("%Y-%m-%d %H:%M", time.gmtime()),
             subprocess.run(["git", "-C", os.environ["ROOT"], "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True).stdout.strip() or "unknown",
             ctx.get("num_cpus", 0), ", ".join("%.1f" % x for x in ctx.get("load_avg", []))),
         "- Every frame in order (131,000 frames, 37 MB: the 3-second fixture 1000 times), opened "
         "through gKoAacRdrOpenFile with a 32-bit table and through AacRdrOpenFile64 with the "
         "64-bit table of the same host; medians of %d repetitions, the cases interleaved at random "
         "(bench/file_ops_bench.cpp)."
         % int(os.environ["REPS"]),
         "", "| host | mode | 32-bit ms | 64-bit ms | 64-bit / 32-bit |", "|---|---|---:|---:|---:|"]
for host, a, b in rows:
    for mode, arg in (("copy", "1"), ("skip", "0")):
        t32, t64 = med.get("%s/%s" % (a, arg)), med.get("%s/%s" % (b, arg))
        if t32 and t64:
            lines.append("| %s | %s | %.2f | %.2f | %.3f |" % (host, mode, t32, t64, t64 / t32))
lines += ["", "Files past 2 GiB and past 2^32 samples through the tool (bench/big_files.py; "
          "whole processes, files in the page cache):", "", "```", big, "```", "<!-- inputs:end -->"]
block = "\n".join(lines) + "\n"
path = os.environ["RESULTS"]
text = open(path).read() if os.path.exists(path) else ""
pattern = re.compile(r"<!-- inputs:begin -->.*?<!-- inputs:end -->\n", re.S)
text = pattern.sub(lambda m: block, text) if pattern.search(text) else text.rstrip("\n") + "\n\n" + block
open(path, "w").write(text)
print(block)
EOF
