#!/usr/bin/env bash
# `aacrdr scan --json` against the ways a user reads a library of files today, in one run:
# ffprobe run in parallel on every core (`xargs -P`), a mutagen loop in one Python process, and
# `aacrdr info --json` run in parallel the same way, and the Python package's aacrdr.scan and
# aacrdr.dask.scan (on a LocalCluster). One command: bench/scan_compare.sh (root, or sudo, to
# install the peers the first time).
#
# What it does:
#   1. installs the peers from Debian's packages when missing (ffmpeg, python3-mutagen, GNU
#      time, python3-distributed for the cluster scan) and the build tools;
#   2. builds the tool in Release (BUILD_DIR, default build-scan);
#   3. runs bench/scan_compare.py: FILES copies (default 10000) of the committed ADTS fixtures
#      (2 to 3 s of audio each, some tagged) in folders of 100, each reader timed as a whole
#      process REPS times (default 3) after one untimed warm-up, peak memory from GNU time;
#      the medians go into bench/RESULTS.md between <!-- scan:begin --> and <!-- scan:end -->
#      (the block is appended when the file has none; the rest of the file is left as it is).
#
# Environment: BUILD_DIR, FILES, REPS, JOBS (default: the machine's processors), RESULTS,
# KEEP_TMP=1 to keep the files.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-scan}
export FILES=${FILES:-10000} REPS=${REPS:-3} JOBS=${JOBS:-$(nproc)}
export RESULTS=${RESULTS:-$ROOT/bench/RESULTS.md}

say() { printf '== %s\n' "$*" >&2; }

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v ffprobe >/dev/null || need+=(ffmpeg)
[ -x /usr/bin/time ] && /usr/bin/time -f %M true >/dev/null 2>&1 || need+=(time)
# Debian's python3-mutagen is for Debian's Python, which may not be the first on PATH.
/usr/bin/python3 -c 'import mutagen' 2>/dev/null || need+=(python3-mutagen)
/usr/bin/python3 -c 'import distributed' 2>/dev/null || need+=(python3-dask python3-distributed)
if [ ${#need[@]} -gt 0 ]; then
    say "installing ${need[*]}"
    sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get install -y --no-install-recommends "${need[@]}" >&2 ||
        { $sudo apt-get update >&2 && $sudo apt-get install -y --no-install-recommends "${need[@]}" >&2; }
fi

say "building the tool (Release) in $BUILD_DIR"
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DAACRDR_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target aacrdr_cli -j4 >/dev/null

# The Python package loads this build's library, not another build tree's.
export AACRDR_LIBRARY=$BUILD_DIR/libaacrdr.so
AACRDR_COMMIT=$(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown)
export AACRDR_COMMIT
exec /usr/bin/python3 "$ROOT/bench/scan_compare.py" "$BUILD_DIR/cli/aacrdr" "$ROOT"
