#!/usr/bin/env bash
# gst-inspect-1.0 finds the element in the build tree's plugin, and neither the element nor its
# plugin prints a warning on the way. The registry is built from this plugin alone, so what the
# machine's other plugins print while they load (a desktop has dozens, some of which always
# warn about missing hardware or libraries) is no part of the verdict; the lines judged are
# those of the plugin's own debug categories and of GStreamer's plugin loading.
# Usage: element_listing_test.sh GST_INSPECT PLUGIN_DIR REGISTRY
set -euo pipefail
inspect=$1
export GST_PLUGIN_PATH=$2 GST_REGISTRY=$3 GST_PLUGIN_SYSTEM_PATH_1_0="" GST_PLUGIN_SYSTEM_PATH=""
export GST_DEBUG="*:2" GST_DEBUG_NO_COLOR=1
rm -f "$GST_REGISTRY"
out=$("$inspect" aacrdrdemux 2>&1)
echo "$out" | grep -q "Long-name *AAC file reader" || { echo "$out"; echo "element not shown" >&2; exit 1; }
echo "$out" | grep -q "Rank *primary + 2" || { echo "$out"; echo "unexpected rank" >&2; exit 1; }
echo "$out" | grep -q "Klass *Codec/Demuxer/Parser/Audio" || { echo "$out"; echo "unexpected klass" >&2; exit 1; }
# A warning line names its debug category after the level: ours are aacrdr*, and a plugin that
# fails to load is reported under GST_PLUGIN_LOADING. GLib's criticals name no category.
bad=$(echo "$out" | grep -E "(WARN|ERROR) +(aacrdr[a-z_]*|GST_PLUGIN_LOADING|GST_REGISTRY) |CRITICAL" || true)
if [ -n "$bad" ]; then
  echo "$bad" >&2
  exit 1
fi
"$inspect" aacrdr_typefind >/dev/null
echo "gst-inspect-1.0 shows aacrdrdemux without warnings"
