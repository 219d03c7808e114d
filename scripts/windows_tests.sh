#!/usr/bin/env bash
# Windows: cross-builds with Debian's mingw-w64 (x86-64), checks the DLL (exactly the exported
# names, only system DLLs imported, DllMain turning off thread notifications) and runs the test
# suite under wine.
# Usage: scripts/windows_tests.sh [BUILD_DIR]   (default build-win)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}
case $build in
  /*) export WINEPREFIX=${WINEPREFIX:-$build/wineprefix} ;;
  *) export WINEPREFIX=${WINEPREFIX:-$PWD/$build/wineprefix} ;;
esac
export WINEDEBUG=${WINEDEBUG:--all}
mkdir -p "$WINEPREFIX"
wineboot --init >/dev/null 2>&1 || true

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake \
  -DAACRDR_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

dll="$build/bin/libaacrdr.dll"
tests/packaging/check_exports.sh "$dll" tests/packaging/exports.txt
headers=$(x86_64-w64-mingw32-objdump -p "$dll")
imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | sort -f | tr '\n' ' ')
echo "imports: $imports"
case "$imports" in
  "KERNEL32.dll msvcrt.dll ") ;;
  *) echo "the DLL imports more than the system DLLs" >&2; exit 1 ;;
esac
# The DllMain in the DLL is the library's own (platform/dll_main.cpp), not the runtime's empty
# default: it compares the reason with DLL_PROCESS_ATTACH and calls through the import.
dllmain=$(x86_64-w64-mingw32-objdump -d --disassemble=DllMain "$dll")
grep -q '__imp_DisableThreadLibraryCalls' <<<"$dllmain" && grep -q 'cmpl *\$0x1,' <<<"$dllmain" ||
  { echo "DllMain does not call DisableThreadLibraryCalls at process attach" >&2; exit 1; }
echo "DllMain calls DisableThreadLibraryCalls at process attach"

# The tool tests start the tool through wine (the toolchain's emulator). Left out: the install
# test, which builds and starts host programs from a script. Code page 936 conversion goes
# through the system's MultiByteToWideChar on Windows, which gives the user-defined area of the
# code page private-use characters where iconv has none (the POSIX conversion then reads the
# bytes as Latin-1); the code page test below expects the POSIX reading there.
windows_differences='^TagCodePage\.Conversion$'
# One wine server for the whole run, started before the tests with its service processes
# attached to nothing: test processes started in parallel against no running server race to
# start one, and a loser can fail to launch at all (seen once in CI as a test failing in
# 0.02 s).
wineserver -w
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd /c exit >/dev/null 2>&1 </dev/null || true
# Even so, now and then a test process under wine fails to start and the test fails at once
# with no output (seen in CI for a tool test and for a GoogleTest binary): a failed test is run
# again, up to twice. The native suite runs every test once; a real failure fails every time.
ctest --test-dir "$build" -j "$(nproc)" --timeout 300 --output-on-failure \
  --repeat until-pass:3 -E "^install_and_build_host\$|$windows_differences"
