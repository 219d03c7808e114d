// The aacrdr GStreamer plugin: the aacrdrdemux element and the typefinder that sends it every
// AAC file.
#include <gst/gst.h>

#include "aacrdrdemux.h"

static gboolean plugin_init(GstPlugin *plugin) {
    gboolean ok = GST_ELEMENT_REGISTER(aacrdrdemux, plugin);
    ok = GST_TYPE_FIND_REGISTER(aacrdr_typefind, plugin) && ok;
    return ok;
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, aacrdr,
                  "Reads ADTS, ADIF and length-prefixed raw AAC files", plugin_init,
                  AACRDR_PLUGIN_VERSION, "MIT/X11", "aacrdr", AACRDR_PLUGIN_ORIGIN)
