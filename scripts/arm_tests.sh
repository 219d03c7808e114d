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
# ctest starts target programs through qemu-arm (the toolchain's emulator). The tool tests and
# the install test start target programs from host-side scripts, which cannot run them without
# a binfmt handler for ARM; they are left to the native build.
ctest --test-dir "$build" -j "$(nproc)" --timeout 300 --output-on-failure \
  -E '^cli_|^install_and_build_host$'
