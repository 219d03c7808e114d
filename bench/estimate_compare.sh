#!/usr/bin/env bash
# How well a frame count and frame positions hold when the budget at open is smaller than the
# file, beside the durations ffprobe and mutagen estimate, in one run:
#   bench/estimate_compare.sh        (root, or sudo, to install ffmpeg and mutagen the first time)
#
# Streams, made here with Debian's ffmpeg: ten minutes of variable-rate audio that open with 60 s
# of silence (pink noise with a tone after it, -q:a 1.5), ten minutes of constant-rate pink
# noise (-b:a 128k), and the hour-long repeated fixture of bench/compare.sh. For each, with
# budgets of 64 KiB, 256 KiB and 1 MiB, bench/estimate_drive opens the file and asks for 500
# frame numbers; the true frames are walked from the headers. Writes its block of
# bench/RESULTS.md (between the estimate markers), leaving the rest of the file as it is.
# Environment: BUILD_DIR (default build-est), RESULTS, KEEP_TMP=1.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-est}
RESULTS=${RESULTS:-$ROOT/bench/RESULTS.md}
say() { printf '== %s\n' "$*" >&2; }

need=()
command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || need+=(ffmpeg)
/usr/bin/python3 -c 'import mutagen' 2>/dev/null || need+=(python3-mutagen)
if [ ${#need[@]} -gt 0 ]; then
    say "installing ${need[*]}"
    sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${need[@]}" >&2
fi

say "building estimate_drive (Release) in $BUILD_DIR"
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DAACRDR_BUILD_BENCH=ON \
    -DAACRDR_BUILD_TESTS=OFF -DAACRDR_BUILD_CLI=OFF >/dev/null
cmake --build "$BUILD_DIR" --target estimate_drive -j"$(nproc)" >/dev/null
DRIVE=$BUILD_DIR/bench/estimate_drive

TMP=$(mktemp -d)
[ "${KEEP_TMP:-0}" = 1 ] || trap 'rm -rf "$TMP"' EXIT
say "making the streams in $TMP"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "anullsrc=r=44100:cl=stereo:d=60" \
    -f lavfi -i "anoisesrc=color=pink:sample_rate=44100:amplitude=0.3:duration=540" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=540" \
    -filter_complex "[1][2]amix=inputs=2,aformat=channel_layouts=stereo[m];[0][m]concat=n=2:v=0:a=1" \
    -c:a aac -q:a 1.5 -f adts "$TMP/silence_first.aac"
ffmpeg -hide_banner -loglevel error -y -f lavfi \
    -i "anoisesrc=color=pink:sample_rate=44100:amplitude=0.3:duration=600" -ac 2 \
    -c:a aac -b:a 128k -f adts "$TMP/constant_rate.aac"
python3 "$ROOT/bench/make_long.py" "$ROOT/tests/data/decoder/lc_44k_stereo" "$TMP" 3600 >/dev/null

OUT=$TMP/out
mkdir -p "$OUT"
for s in silence_first constant_rate long; do
    f=$TMP/$s.aac
    for b in 65536 262144 1048576; do
        say "$s, budget $b"
        "$DRIVE" "$f" "$b" 500 1 >"$OUT/$s.$b"
    done
    ffprobe -v error -show_entries format=duration -of csv=p=0 "$f" >"$OUT/$s.ffprobe"
    /usr/bin/python3 -c 'import sys, mutagen.aac; print(mutagen.aac.AAC(sys.argv[1]).info.length)' \
        "$f" >"$OUT/$s.mutagen"
done

python3 - "$OUT" "$RESULTS" "$(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown)" <<'PY'
import os, sys, time
out, results, commit = sys.argv[1:4]
names = {"silence_first": "10 min, 60 s of silence first, variable rate",
         "constant_rate": "10 min of pink noise, 128 kb/s",
         "long": "the hour-long repeated fixture"}
lines = ["<!-- estimate:begin -->",
         "## Estimates under a budget smaller than the file",
         "",
         "Made by `bench/estimate_compare.sh` on %s, commit %s. The reader counts the head exactly "
         "and estimates the rest from probes spread over it; 500 frames asked for by number, each "
         "delivered frame placed by its true position. Seek error: the distance, in seconds, between "
         "the frame asked for and the frame delivered." % (time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), commit),
         "",
         "| stream | true duration s | budget | frames (true) | count error % | median seek error s | worst s | bytes read at open | ffprobe s | mutagen s |",
         "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
for s in ("silence_first", "constant_rate", "long"):
    ffprobe = float(open(os.path.join(out, s + ".ffprobe")).read())
    mutagen = float(open(os.path.join(out, s + ".mutagen")).read())
    for b in (65536, 262144, 1048576):
        kv = dict(f.split("=") for f in open(os.path.join(out, "%s.%d" % (s, b))).read().split())
        true = int(kv["true_frames"]) * float(kv["frame_s"])
        lines.append("| %s | %.3f | %d KiB | %s (%s) | %s | %s | %s | %s | %.3f | %.3f |" % (
            names[s], true, b // 1024, kv["est_frames"], kv["true_frames"], kv["count_err_pct"],
            kv["median_s"], kv["worst_s"], kv["open_read_bytes"], ffprobe, mutagen))
lines.append("<!-- estimate:end -->")
block = "\n".join(lines) + "\n"
text = open(results).read() if os.path.exists(results) else ""
begin, end = "<!-- estimate:begin -->", "<!-- estimate:end -->"
if begin in text and end in text:
    text = text[:text.index(begin)] + block + text[text.index(end) + len(end) + 1:]
else:
    text = text.rstrip("\n") + "\n\n" + block
open(results, "w").write(text)
print(block)
PY
