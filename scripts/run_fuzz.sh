#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them side by side.
# Usage: scripts/run_fuzz.sh SECONDS [TARGET...]   (targets: reader split id3 decoder syntax text;
# default all)
# Environment: BUILD (default build-fuzz), WORK (default $BUILD/fuzz-work) holding the corpora
# (kept between runs), the crash artifacts and one log per target.
# Exits non-zero when a target stopped on a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: run_fuzz.sh SECONDS [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(reader split id3 decoder syntax text)
build=${BUILD:-build-fuzz}
work=${WORK:-$build/fuzz-work}

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DAACRDR_BUILD_FUZZ=ON -DAACRDR_BUILD_TESTS=OFF -DAACRDR_BUILD_CLI=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

rm -rf "$work/seeds"
python3 scripts/make_fuzz_seeds.py "$work/seeds"

declare -A max_len=([reader]=65536 [split]=131072 [id3]=16384 [decoder]=32768 [syntax]=4096 [text]=4096)
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus/$t" "$work/artifacts/$t"
  "$build/fuzz/fuzz_$t" "$work/corpus/$t" "$work/seeds/$t" \
    -dict=fuzz/aacrdr.dict -max_len="${max_len[$t]}" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/$t/" \
    >"$work/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if ! wait "${pids[$i]}"; then
    status=1
    echo "fuzz_$t: stopped on a finding (see $work/$t.log and $work/artifacts/$t/)"
    grep -m5 -E 'ERROR|check failed|SUMMARY' "$work/$t.log" || true
  fi
  last=$(grep -E '^#[0-9]+' "$work/$t.log" | tail -1 || true)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")
  echo "fuzz_$t: ${execs:-?} runs in ${seconds}s; last status: $last;" \
       "corpus $(ls "$work/corpus/$t" | wc -l) files"
done
exit $status
