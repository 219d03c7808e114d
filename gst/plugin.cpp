// The aacrdr GStreamer plugin: the aacrdrdemux element and the typefinder for the forms it
// alone plays.
#include <gst/gst.h>

#include "aacrdrdemux.h"

static gboolean plugin_init(GstPlugin *plugin) {
    return gst_element_register(plugin, "aacrdrdemux", AACRDR_DEMUX_RANK, GST_TYPE_AACRDR_DEMUX) &&
           aacrdr_typefind_register(plugin);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, aacrdr,
                  "Reads ADTS, ADIF and length-prefixed raw AAC files", plugin_init,
                  AACRDR_PLUGIN_VERSION, "MIT/X11", "aacrdr", AACRDR_PLUGIN_ORIGIN)
