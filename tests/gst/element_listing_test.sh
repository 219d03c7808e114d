#!/usr/bin/env bash
# gst-inspect-1.0 finds the element in the build tree's plugin and prints no warning.
# Usage: element_listing_test.sh GST_INSPECT PLUGIN_DIR REGISTRY
set -euo pipefail
inspect=$1
export GST_PLUGIN_PATH=$2 GST_REGISTRY=$3 GST_DEBUG=*:2
out=$("$inspect" aacrdrdemux 2>&1)
echo "$out" | grep -q "Long-name *AAC file reader" || { echo "$out"; echo "element not shown" >&2; exit 1; }
echo "$out" | grep -q "Rank *primary + 2" || { echo "$out"; echo "unexpected rank" >&2; exit 1; }
if echo "$out" | grep -Eq "WARN|CRITICAL|ERROR"; then
  echo "$out" | grep -E "WARN|CRITICAL|ERROR" >&2
  exit 1
fi
"$inspect" aacrdr_typefind >/dev/null
echo "gst-inspect-1.0 shows aacrdrdemux without warnings"
