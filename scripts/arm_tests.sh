#!/usr/bin/env bash
# 32-bit ARM: cross-builds with Debian's arm-linux-gnueabihf toolchain and runs the test suite
# under qemu-arm. Needs g++-arm-linux-gnueabihf, qemu-user and libc6:armhf (its gconv modules
# give iconv, and so the tag text conversion, its code pages under emulation).
# Usage: scripts/arm_tests.sh [BUILD_DIR]   (default build-arm)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-arm}
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake \
  -DAACRDR_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
file -L "$build/libaacrdr.so" | grep -q 'ELF 32-bit LSB shared object, ARM' ||
  { echo "libaacrdr.so is not a 32-bit ARM library" >&2; exit 1; }
# ctest starts target programs through qemu-arm (the toolchain's emulator), and the tool tests
# start the tool through it too. The install test builds and starts host programs from a script,
# which cannot run them without a binfmt handler for ARM; it is left to the native build.
ctest --test-dir "$build" -j "$(nproc)" --timeout 300 --output-on-failure \
  -E '^install_and_build_host$'
