// aacrdrdemux: the library as a GStreamer element. It reads the file through the library's six
// file operations when upstream can be pulled from, cuts pushed bytes into the same frames with
// the library's splitter otherwise, and hands out the stream's frames with exact timestamps.
#ifndef AACRDR_GST_AACRDRDEMUX_H
#define AACRDR_GST_AACRDRDEMUX_H

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_AACRDR_DEMUX (gst_aacrdr_demux_get_type())
G_DECLARE_FINAL_TYPE(GstAacRdrDemux, gst_aacrdr_demux, GST, AACRDR_DEMUX, GstElement)

// The stream-format of the typefinder's caps for the raw form (a length byte, that many bytes
// of AudioSpecificConfig, then raw access units), which no other element takes.
#define AACRDR_FORM_RAW "raw-prefixed"

// Outranks aacparse (primary + 1) for the ADTS and ADIF caps both take.
#define AACRDR_DEMUX_RANK (GST_RANK_PRIMARY + 2)

G_END_DECLS

// The element and the typefinder, registered by the plugin.
GST_ELEMENT_REGISTER_DECLARE(aacrdrdemux);
GST_TYPE_FIND_REGISTER_DECLARE(aacrdr_typefind);

#endif  // AACRDR_GST_AACRDRDEMUX_H
