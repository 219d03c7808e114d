// aacrdrdemux: a GStreamer demuxer over the library. It pulls the file from upstream through
// the library's six file operations and hands out the stream's frames with exact timestamps.
#ifndef AACRDR_GST_AACRDRDEMUX_H
#define AACRDR_GST_AACRDRDEMUX_H

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_AACRDR_DEMUX (gst_aacrdr_demux_get_type())
G_DECLARE_FINAL_TYPE(GstAacRdrDemux, gst_aacrdr_demux, GST, AACRDR_DEMUX, GstElement)

// Caps of the forms no other element takes, which the typefinder gives: the raw form with its
// length-prefixed configuration, and ADTS whose layout is a program_config_element.
#define AACRDR_CAPS_NAME "audio/x-aacrdr"
#define AACRDR_FORM_RAW "raw-prefixed"
#define AACRDR_FORM_ADTS_PCE "adts-pce"

// Outranks aacparse (primary + 1) for the ADIF caps both take.
#define AACRDR_DEMUX_RANK (GST_RANK_PRIMARY + 2)

G_END_DECLS

// The element and the typefinder, registered by the plugin.
GST_ELEMENT_REGISTER_DECLARE(aacrdrdemux);
GST_TYPE_FIND_REGISTER_DECLARE(aacrdr_typefind);

#endif  // AACRDR_GST_AACRDRDEMUX_H
