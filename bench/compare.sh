#!/usr/bin/env bash
# Side-by-side comparison of the library with the programs a user would pick instead, on an
# hour-long stream and on ten minutes of audio that does not repeat, in one run. One command: bench/compare.sh  (root, or sudo, to install the
# peers the first time).
#
# What it does:
#   1. installs the peers from Debian's packages when missing (ffmpeg, libavformat-dev,
#      libavcodec-dev, pkg-config, gstreamer1.0-tools, gstreamer1.0-plugins-good,
#      python3-mutagen), the build tools and valgrind (the profile when perf cannot sample);
#      the library links none of them;
#   2. builds the library and bench/aacrdr_drive in Release (BUILD_DIR, default build-cmp) and
#      the peers' programs in bench/peers/ against libavformat and libavcodec;
#   3. makes long.aac (a committed ADTS fixture repeated to an hour), long.raw and long.adif
#      (the fixture's raw and ADIF forms: header once, access units repeated) in a temporary
#      directory, and counts the frames by walking the ADTS headers (bench/make_long.py);
#      then noise.aac, noise.raw and noise.adif: ten minutes of pink noise with a tone encoded
#      by ffmpeg at 160 kb/s, where no access unit repeats (bench/make_noise.py), so that the
#      sizing loops meet the variety of a real stream;
#   4. runs every measurement REPS times (default 5; the two FFmpeg decode runs DECODE_REPS
#      times, default 3) and writes the medians into bench/RESULTS.md (bench/report.py).
#
# Timing: the library (bench/aacrdr_drive.cpp), libavformat (bench/peers/lavf_demux.c),
# libavcodec (bench/peers/lavc_decode.c) and both in one process (bench/peers/lavf_decode.c:
# demuxing and decoding the ADTS form) are timed inside their programs with a monotonic clock;
# the command-line peers (gst-launch-1.0, ffmpeg, ffprobe, mutagen) are timed as whole
# processes with bash and `date +%s%N`, after one untimed warm-up run. All files are read from
# the page cache (they were just written and read once).
#
# Then bench/estimate_compare.sh refreshes its block of the same file (SKIP_ESTIMATES=1 leaves
# it out).
# Environment: REPS, DECODE_REPS, BUILD_DIR, FIXTURE (stem of the .aac/.raw/.adif trio),
# SECONDS_LONG (length of the long stream), SECONDS_NOISE (length of the non-repeating stream),
# RESULTS (output file), KEEP_TMP=1 to keep the files.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-cmp}
REPS=${REPS:-5}
DECODE_REPS=${DECODE_REPS:-3}
FIXTURE=${FIXTURE:-$ROOT/tests/data/decoder/lc_44k_stereo}
SECONDS_LONG=${SECONDS_LONG:-3600}
SECONDS_NOISE=${SECONDS_NOISE:-600}
RESULTS=${RESULTS:-$ROOT/bench/RESULTS.md}

say() { printf '== %s\n' "$*" >&2; }

# The commit and the machine's load as the run starts (others may commit while it runs).
AACRDR_COMMIT=$(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown)
AACRDR_LOAD=$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)
AACRDR_DIRTY=$(git -C "$ROOT" status --porcelain -- reader decoder include platform tags \
    CMakeLists.txt 2>/dev/null | wc -l)
export AACRDR_COMMIT AACRDR_LOAD AACRDR_DIRTY

# 1. Peers and build tools.
install_missing() {
    local need=()
    command -v pkg-config >/dev/null || need+=(pkg-config)
    command -v cmake >/dev/null || need+=(cmake)
    command -v g++ >/dev/null || need+=(g++)
    command -v gcc >/dev/null || need+=(gcc)
    [ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
    command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || need+=(ffmpeg)
    if command -v pkg-config >/dev/null; then
        pkg-config --exists libavformat || need+=(libavformat-dev)
        pkg-config --exists libavcodec || need+=(libavcodec-dev)
    else
        need+=(libavformat-dev libavcodec-dev)
    fi
    command -v gst-launch-1.0 >/dev/null || need+=(gstreamer1.0-tools)
    gst-inspect-1.0 aacparse >/dev/null 2>&1 || need+=(gstreamer1.0-plugins-good)
    # Debian's python3-mutagen is for Debian's Python, which may not be the first on PATH.
    /usr/bin/python3 -c 'import mutagen' 2>/dev/null || need+=(python3-mutagen)
    command -v valgrind >/dev/null || need+=(valgrind)
    [ ${#need[@]} -eq 0 ] && return
    say "installing ${need[*]}"
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get install -y --no-install-recommends "${need[@]}" >&2 ||
        { $sudo apt-get update >&2 && $sudo apt-get install -y --no-install-recommends "${need[@]}" >&2; }
}
install_missing

# 2. Builds.
say "building the library and aacrdr_drive (Release) in $BUILD_DIR"
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DAACRDR_BUILD_BENCH=ON \
    -DAACRDR_BUILD_TESTS=OFF -DAACRDR_BUILD_CLI=OFF >/dev/null
cmake --build "$BUILD_DIR" --target aacrdr_drive -j"$(nproc)" >/dev/null
DRIVE=$BUILD_DIR/bench/aacrdr_drive
mkdir -p "$BUILD_DIR/peers"
say "building the peers' programs"
gcc -O2 -Wall -Wextra -o "$BUILD_DIR/peers/lavf_demux" "$ROOT/bench/peers/lavf_demux.c" \
    $(pkg-config --cflags --libs libavformat libavcodec libavutil)
gcc -O2 -Wall -Wextra -o "$BUILD_DIR/peers/lavc_decode" "$ROOT/bench/peers/lavc_decode.c" \
    $(pkg-config --cflags --libs libavcodec libavutil)
gcc -O2 -Wall -Wextra -o "$BUILD_DIR/peers/lavf_decode" "$ROOT/bench/peers/lavf_decode.c" \
    $(pkg-config --cflags --libs libavformat libavcodec libavutil)
LAVF=$BUILD_DIR/peers/lavf_demux
LAVC=$BUILD_DIR/peers/lavc_decode
LAVFC=$BUILD_DIR/peers/lavf_decode

# 3. Long files.
TMP=$(mktemp -d "${TMPDIR:-/tmp}/aacrdr-compare.XXXXXX")
[ "${KEEP_TMP:-0}" = 1 ] || trap 'rm -rf "$TMP"' EXIT
OUT=$TMP/results
mkdir -p "$OUT"
say "making the long files in $TMP"
python3 "$ROOT/bench/make_long.py" "$FIXTURE" "$TMP" "$SECONDS_LONG" >"$OUT/long.json"
A=$TMP/long.aac
R=$TMP/long.raw
F=$TMP/long.adif
FRAMES=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["frames"])' "$OUT/long.json")
ASIZE=$(stat -c %s "$A")
say "making the non-repeating stream in $TMP"
python3 "$ROOT/bench/make_noise.py" "$TMP" "$SECONDS_NOISE" >"$OUT/noise.json"
NA=$TMP/noise.aac
NR=$TMP/noise.raw
NF=$TMP/noise.adif
cat "$A" "$R" "$F" "$NA" "$NR" "$NF" >/dev/null  # into the page cache

# Whole-process timing: one untimed warm-up, then REPS runs; nanoseconds per run.
time_cmd() {
    local name=$1 reps=$2
    shift 2
    "$@" >"$OUT/$name.out" 2>"$OUT/$name.err" || { say "failed: $*"; cat "$OUT/$name.err" >&2; exit 1; }
    local times=() t0 t1
    for ((i = 0; i < reps; i++)); do
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s%N)
        times+=($((t1 - t0)))
    done
    echo "times_ns=$(IFS=,; echo "${times[*]}")" >"$OUT/$name.txt"
}
run() {  # name, program and arguments: the program prints its own key=value line
    local name=$1
    shift
    "$@" >"$OUT/$name.txt"
}

# 4. Measurements.
say "1. frame delivery (ADTS, every frame in order)"
run read_mem "$DRIVE" read "$A" mem copy 0 "$REPS"
run read_mem_whole "$DRIVE" read "$A" mem copy "$ASIZE" "$REPS"
run read_stdio "$DRIVE" read "$A" stdio copy 0 "$REPS"
run memcpy "$DRIVE" memcpy "$A" "$REPS"
run lavf "$LAVF" "$A" "$REPS"
time_cmd gst "$REPS" gst-launch-1.0 -q filesrc location="$A" ! aacparse ! fakesink
time_cmd gst_empty "$REPS" gst-launch-1.0 -q fakesrc num-buffers=1 ! fakesink

say "2. duration: open with the whole file as the budget, ffprobe, mutagen"
run open_stdio "$DRIVE" open "$A" stdio "$ASIZE" "$REPS"
run open_mem "$DRIVE" open "$A" mem "$ASIZE" "$REPS"
time_cmd ffprobe "$REPS" ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$A"
time_cmd mutagen "$REPS" /usr/bin/python3 -c 'import sys, mutagen.aac; print(mutagen.aac.AAC(sys.argv[1]).info.length)' "$A"

say "3. access-unit sizing (raw, ADIF) and FFmpeg's decoder, on both streams"
run size_raw "$DRIVE" read "$R" mem skip 0 "$REPS"
run size_adif "$DRIVE" read "$F" mem skip 0 "$REPS"
run lavc "$LAVC" "$R" "$DECODE_REPS"
run lavf_decode "$LAVFC" "$A" "$DECODE_REPS"
time_cmd ffmpeg_decode "$DECODE_REPS" ffmpeg -nostdin -v error -i "$A" -f null -
run size_noise_raw "$DRIVE" read "$NR" mem skip 0 "$REPS"
run size_noise_adif "$DRIVE" read "$NF" mem skip 0 "$REPS"
run lavc_noise "$LAVC" "$NR" "$DECODE_REPS"
run lavf_decode_noise "$LAVFC" "$NA" "$DECODE_REPS"
time_cmd ffmpeg_noise "$DECODE_REPS" ffmpeg -nostdin -v error -i "$NA" -f null -

say "4. random access: 1000 random frame numbers against frames 1 to 1000"
run random_adts_whole "$DRIVE" random "$A" "$ASIZE" "$FRAMES" 1000 7 "$REPS" "$TMP/long.aac.sizes"
run random_adts_small "$DRIVE" random "$A" 65536 "$FRAMES" 1000 7 "$REPS" "$TMP/long.aac.sizes"
run random_raw "$DRIVE" random "$R" "$(stat -c %s "$R")" "$FRAMES" 1000 7 "$REPS" "$TMP/long.units.sizes"
run random_raw_small "$DRIVE" random "$R" 65536 "$FRAMES" 1000 7 "$REPS" "$TMP/long.units.sizes"
run random_adif "$DRIVE" random "$F" "$(stat -c %s "$F")" "$FRAMES" 1000 7 "$REPS" "$TMP/long.units.sizes"

# Where the library's time goes, when perf is installed and allowed (Debian: linux-perf).
profile() {  # name, then the command
    local name=$1
    shift
    if command -v perf >/dev/null &&
        perf record -q -o "$OUT/$name.data" -- "$@" >/dev/null 2>&1; then
        perf report -i "$OUT/$name.data" --no-children --stdio --sort symbol 2>/dev/null |
            grep -E "^ +[0-9.]+%" | sed -E "s/[ -]+$//" | head -6 >"$OUT/$name.profile" || true
    fi
}
# callgrind counts the instructions of the non-repeating stream's sizing: exact and repeatable
# where a sampling profile of a shared machine is neither (and where perf cannot sample at all).
profile_instructions() {  # name, then the command
    local name=$1
    shift
    command -v valgrind >/dev/null || return 0
    valgrind --tool=callgrind --callgrind-out-file="$OUT/$name.callgrind" -- "$@" >/dev/null 2>&1 ||
        return 0
    callgrind_annotate "$OUT/$name.callgrind" 2>/dev/null |
        sed -n '/file:function/,$p' | grep -E "^ *[0-9,]+ +\(" | head -12 >"$OUT/$name.instructions" || true
}
say "profiles (perf, if available; callgrind)"
profile delivery "$DRIVE" read "$A" mem copy 0 30
profile sizing "$DRIVE" read "$R" mem skip 0 1
profile sizing_noise "$DRIVE" read "$NR" mem skip 0 20
profile_instructions sizing_noise "$DRIVE" read "$NR" mem skip 0 1

say "writing $RESULTS"
python3 "$ROOT/bench/report.py" "$OUT" "$ROOT" "$RESULTS" "$REPS" "$DECODE_REPS"

# The estimates under budgets smaller than the file, in the same run (their own block).
if [ "${SKIP_ESTIMATES:-0}" != 1 ]; then
    say "estimates (bench/estimate_compare.sh)"
    RESULTS="$RESULTS" BUILD_DIR="$BUILD_DIR" "$ROOT/bench/estimate_compare.sh" >/dev/null
fi
