// The typefinder that sends every AAC file to aacrdrdemux: ADTS (with CRC words or not, with a
// channel configuration or a program config element), ADIF, and the raw form (a length byte,
// that many bytes of AudioSpecificConfig, then raw access units), behind any leading ID3v2 or
// APEv2 tags, which are then the element's to read.
//
// It opens the library over the first bytes of the stream and asks for evidence that cannot
// come by accident: the decoder library must accept the configuration, and the first access
// units must be sized exactly, end to end, by the decoder library's parser.
#include <algorithm>
#include <cstring>

#include "aacrdr.h"
#include "aacrdrdemux.h"

namespace {

// The bytes looked at, and the frames they must hold (all of them when the file is shorter).
constexpr guint kPeekBytes = 16384;
constexpr uint32_t kFramesWanted = 8;
constexpr uint32_t kAdtsFramesWanted = 3;

// Bytes of the tags at `data` that the reader steps over before the stream: consecutive
// ID3v2 tags (header, body, footer) and an APEv2 tag that opens with its header. 0 when the
// data does not start with one; -1 when a tag's header is damaged, or the tag is an HLS
// segment's timestamp.
gint64 LeadingTagBytes(GstTypeFind *tf) {
    gint64 at = 0;
    for (;;) {
        const guint8 *h = gst_type_find_peek(tf, at, 32);
        if (h == nullptr) {
            h = gst_type_find_peek(tf, at, 10);
        }
        if (h == nullptr) {
            return at;
        }
        if (std::memcmp(h, "ID3", 3) == 0) {
            if (h[3] == 0xFF || h[4] == 0xFF || ((h[6] | h[7] | h[8] | h[9]) & 0x80) != 0) {
                return -1;
            }
            const guint32 body =
                guint32(h[6]) << 21 | guint32(h[7]) << 14 | guint32(h[8]) << 7 | h[9];
            // HLS packed audio: a segment opens with a tag holding its MPEG-TS timestamp, which
            // the HLS demuxers read themselves after typefinding the tag.
            static const char kHlsOwner[] = "com.apple.streaming.transportStreamTimestamp";
            if (body < 1024) {
                const guint8 *tag = gst_type_find_peek(tf, at, 10 + body);
                const guint8 *end = tag != nullptr ? tag + 10 + body : nullptr;
                if (tag != nullptr &&
                    std::search(tag, end, kHlsOwner, kHlsOwner + sizeof kHlsOwner - 1) != end) {
                    return -1;
                }
            }
            at += 10 + gint64(body) + ((h[5] & 0x10) != 0 ? 10 : 0);
            continue;
        }
        if (gst_type_find_peek(tf, at, 32) != nullptr && std::memcmp(h, "APETAGEX", 8) == 0 &&
            (GST_READ_UINT32_LE(h + 20) & 0x20000000u) != 0) {
            // The header's size counts the items and the footer.
            at += 32 + gint64(GST_READ_UINT32_LE(h + 12));
            continue;
        }
        return at;
    }
}

void TypeFind(GstTypeFind *tf, gpointer /*data*/) {
    const gint64 tagBytes = LeadingTagBytes(tf);
    if (tagBytes < 0) {
        return;
    }
    const guint64 length = gst_type_find_get_length(tf);
    guint size = kPeekBytes;
    const bool whole = length != 0 && length <= guint64(tagBytes) + kPeekBytes;
    if (whole) {
        size = guint(length - guint64(tagBytes));
    }
    const guint8 *data = gst_type_find_peek(tf, tagBytes, size);
    while (data == nullptr && size > 64 && !whole) {
        size /= 2;
        data = gst_type_find_peek(tf, tagBytes, size);
    }
    if (data == nullptr || size < 8) {
        return;  // the tag is longer than what can be looked at: the tag demuxers' turn
    }
    AacRdrMemFile file{data, size, 0};
    const AacRdrOpenParams params{AacRdrMemFileOps(), UINT32_MAX};
    AacRdr *reader = nullptr;
    if (gKoAacRdrOpenFile(&reader, reinterpret_cast<const char *>(&file), &params) != AACRDR_OK) {
        return;
    }
    AacRdrStreamDetails details{};
    details.structSize = sizeof details;
    const bool described = AacRdrGetStreamDetails(reader, &details) == AACRDR_OK;
    const int32_t format = gKoAacframetype(reader);
    gKoAacRdrCloseFile(reader);
    const AacRdrStreamInfo &info = details.info;
    // The stream must start where the tags end: junk first is not an AAC file's start.
    if (!described || info.leadingTagBytes != 0 || details.streamOffset != 0 ||
        info.channels == 0 || info.scannedFrames == 0) {
        return;
    }
    // The frames must run end to end: to the last byte of a whole short file, or for a
    // longer one through enough of them that chance is out of the question.
    const bool toTheEnd =
        whole && info.headerLen + uint64_t(info.scannedBytes) + info.trailingTagBytes == size;
    const char *form = nullptr;
    guint probability = GST_TYPE_FIND_MAXIMUM;
    if (format == AAC_FORMAT_RAW && (toTheEnd || (!whole && info.scannedFrames >= kFramesWanted))) {
        form = AACRDR_FORM_RAW;
        // Nothing marks the raw form but its configuration and units; behind a tag it is
        // above the ID3v2 typefinder's certainty.
        if (tagBytes == 0) {
            probability = toTheEnd ? GST_TYPE_FIND_LIKELY : GST_TYPE_FIND_NEARLY_CERTAIN;
        }
    } else if (format == AAC_FORMAT_ADTS && (toTheEnd || info.scannedFrames >= kAdtsFramesWanted)) {
        form = "adts";  // above GStreamer's own ADTS typefinder, so the element takes it
    } else if (format == AAC_FORMAT_ADIF) {
        form = "adif";
    }
    if (form == nullptr) {
        return;
    }
    const int mpegVersion = format == AAC_FORMAT_ADTS && details.mpegVersion == 2 ? 2 : 4;
    gst_type_find_suggest_simple(tf, probability, "audio/mpeg", "mpegversion", G_TYPE_INT,
                                 mpegVersion, "framed", G_TYPE_BOOLEAN, FALSE, "stream-format",
                                 G_TYPE_STRING, form, nullptr);
}

}  // namespace

namespace {

// Ranked above the ID3v2 typefinder (primary + 103), so that it runs first and, for AAC behind
// a tag, its certainty ends the search: the tag is the element's to read.
gboolean RegisterTypeFind(GstPlugin *plugin) {
    GstCaps *caps = gst_caps_from_string("audio/mpeg, mpegversion = (int) { 2, 4 }");
    const gboolean ok =
        gst_type_find_register(plugin, "aacrdr_typefind", GST_RANK_PRIMARY + 104, TypeFind,
                               "aac,adts,adif,raw", caps, nullptr, nullptr);
    gst_caps_unref(caps);
    return ok;
}

}  // namespace

GST_TYPE_FIND_REGISTER_DEFINE_CUSTOM(aacrdr_typefind, RegisterTypeFind)
