#!/usr/bin/env bash
# Installs the built project into a temporary prefix and builds the small C host against the
# installed copy both ways a C project would: with pkg-config and with find_package(aacrdr).
# Usage: install_test.sh BUILD_DIR SOURCE_DIR C_COMPILER CMAKE tool|no-tool [gst|no-gst]
set -euo pipefail
build=$1 src=$2 cc=$3 cmake=$4 tool=$5 gst=${6:-no-gst}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
sample=$src/tests/data/adts_44k_stereo_tagged.aac
frames=131 # packets counted by ffprobe -count_packets
fail() { echo "install test: $*" >&2; exit 1; }
# The file the dynamic loader takes for the library when it starts program $1.
loaded() { ldd "$1" | awk -v s="$soname" '$1 == s { print $3 }' | xargs -r realpath; }

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"

header=$prefix/include/aacrdr.h
[ -f "$header" ] || fail "no header installed"
pc=$(find "$prefix" -name aacrdr.pc)
[ -n "$pc" ] || fail "no pkg-config file installed"
libdir=$(dirname "$(dirname "$pc")")
config=$(find "$prefix" -name aacrdrConfig.cmake)
[ -n "$config" ] || fail "no CMake package config installed"

# One version everywhere: the header's macros, the pkg-config file, the soname.
version=$(for part in MAJOR MINOR PATCH; do
  sed -n "s/^#define AACRDR_VERSION_$part \([0-9]*\)$/\1/p" "$header"; done | paste -sd.)
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion aacrdr)" = "$version" ] ||
  fail "pkg-config says $(pkg-config --modversion aacrdr), the header $version"
soname=$(readelf -d "$libdir/libaacrdr.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = "libaacrdr.so.${version%%.*}" ] || fail "soname '$soname' for version $version"
[ -e "$libdir/$soname" ] || fail "$soname not installed"
installed=$(realpath "$libdir/$soname")

# The installed tool (when the build has it) runs from the prefix and finds the installed
# library.
if [ "$tool" = tool ]; then
  "$prefix/bin/aacrdr" --version | grep -qx "aacrdr $version" || fail "tool version"
  "$prefix/bin/aacrdr" info --json "$sample" | grep -q "\"frame_count\": $frames" ||
    fail "installed tool's info"
  [ "$(LD_LIBRARY_PATH='' loaded "$prefix/bin/aacrdr")" = "$installed" ] ||
    fail "installed tool took another library"
fi

# The installed GStreamer plugin (when the build has it, and gstreamer1.0-tools is there to
# load it) loads from the prefix with the installed library.
if [ "$gst" = gst ] && command -v gst-inspect-1.0 >/dev/null; then
  plugin=$libdir/gstreamer-1.0/libgstaacrdr.so
  [ -f "$plugin" ] || fail "no GStreamer plugin installed"
  GST_PLUGIN_PATH=$libdir/gstreamer-1.0 GST_REGISTRY=$work/registry.bin LD_LIBRARY_PATH='' \
    gst-inspect-1.0 aacrdrdemux >"$work/inspect.log" 2>&1 ||
    fail "installed plugin: $(cat "$work/inspect.log")"
  [ "$(LD_LIBRARY_PATH='' loaded "$plugin")" = "$installed" ] ||
    fail "installed plugin took another library"
fi

# A C host through pkg-config.
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -Werror -pedantic -o "$work/host_pc" "$src/tests/packaging/c_host.c" \
  $(pkg-config --cflags --libs aacrdr)
LD_LIBRARY_PATH=$libdir "$work/host_pc" "$sample" "$frames" || fail "pkg-config host"
[ "$(LD_LIBRARY_PATH=$libdir loaded "$work/host_pc")" = "$installed" ] ||
  fail "pkg-config host took another library"

# A C host through find_package and the imported target.
mkdir "$work/host"
cp "$src/tests/packaging/c_host.c" "$work/host/"
cat >"$work/host/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(host C)
find_package(aacrdr $version REQUIRED CONFIG)
add_executable(host_cmake c_host.c)
target_link_libraries(host_cmake PRIVATE aacrdr::aacrdr)
CMAKE
"$cmake" -S "$work/host" -B "$work/host/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" >"$work/host.log" || { cat "$work/host.log"; fail "host configure"; }
"$cmake" --build "$work/host/build" >>"$work/host.log" || { cat "$work/host.log"; fail "host build"; }
"$work/host/build/host_cmake" "$sample" "$frames" || fail "find_package host"
[ "$(loaded "$work/host/build/host_cmake")" = "$installed" ] ||
  fail "find_package host took another library"

# A version of another major number is refused.
sed -i "s/find_package(aacrdr $version/find_package(aacrdr $((${version%%.*} + 1)).0/" \
  "$work/host/CMakeLists.txt"
if "$cmake" -S "$work/host" -B "$work/host/build2" -DCMAKE_PREFIX_PATH="$prefix" \
  >/dev/null 2>&1; then
  fail "find_package accepted another major version"
fi
echo "installed and built against $prefix: version $version, $soname"
