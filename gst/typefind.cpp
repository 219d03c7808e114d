// The typefinder for the forms only aacrdrdemux plays: the raw form (a length byte, that many
// bytes of AudioSpecificConfig, then raw access units) and ADTS whose channel layout is a
// program_config_element.
//
// It opens the library over the first bytes of the stream and asks for evidence that cannot
// come by accident: the decoder library must accept the configuration, and the first access
// units must be sized exactly, end to end, by the decoder library's parser.
#include <cstring>

#include "aacrdr.h"
#include "aacrdrdemux.h"

namespace {

// The bytes looked at, and the frames they must hold (all of them when the file is shorter).
constexpr guint kPeekBytes = 16384;
constexpr uint32_t kFramesWanted = 8;
constexpr uint32_t kAdtsFramesWanted = 3;

// A file over peeked bytes, for the library's six operations.
struct PeekFile {
    const guint8 *data;
    guint64 size;
    guint64 pos;
};

void *PeekOpen(const char *path, const char * /*mode*/) {
    return const_cast<char *>(path);  // the PeekFile, handed through untouched
}
int32_t PeekSeek(void *handle, int32_t offset, int32_t origin) {
    auto *f = static_cast<PeekFile *>(handle);
    const gint64 base = origin == 2 ? gint64(f->size) : origin == 1 ? gint64(f->pos) : 0;
    if (base + offset < 0) {
        return -1;
    }
    f->pos = guint64(base + offset);
    return 0;
}
uint32_t PeekRead(void *dst, uint32_t size, uint32_t count, void *handle) {
    auto *f = static_cast<PeekFile *>(handle);
    if (f->pos >= f->size) {
        return 0;
    }
    const guint64 n = MIN(guint64(size) * count, f->size - f->pos);
    std::memcpy(dst, f->data + f->pos, n);
    f->pos += n;
    return uint32_t(n);
}
void PeekReserved(void) {}
int32_t PeekClose(void * /*handle*/) {
    return 0;
}
int32_t PeekTell(void *handle) {
    return int32_t(static_cast<PeekFile *>(handle)->pos);
}
const AacRdrFileOps kPeekOps = {PeekOpen, PeekSeek, PeekRead, PeekReserved, PeekClose, PeekTell};

// Bytes of the tags at `data` that the reader steps over before the stream: consecutive
// ID3v2 tags (header, body, footer) and an APEv2 tag that opens with its header. 0 when the
// data does not start with one; -1 when a tag's header is damaged.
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
    const bool adts = data[0] == 0xFF && (data[1] & 0xF6) == 0xF0;
    const bool adif = std::memcmp(data, "ADIF", 4) == 0;
    if (adts && ((data[2] & 0x01) << 2 | data[3] >> 6) != 0) {
        return;  // a channel configuration of its own: aacparse's
    }
    if (adif && tagBytes == 0) {
        return;  // GStreamer's own typefinder names it, and the element takes its caps
    }
    PeekFile file{data, size, 0};
    const AacRdrOpenParams params{&kPeekOps, UINT32_MAX};
    AacRdr *reader = nullptr;
    if (gKoAacRdrOpenFile(&reader, reinterpret_cast<const char *>(&file), &params) != AACRDR_OK) {
        return;
    }
    AacRdrStreamInfo info;
    const bool described = AacRdrGetStreamInfo(reader, &info) == AACRDR_OK;
    const int32_t format = gKoAacframetype(reader);
    gKoAacRdrCloseFile(reader);
    if (!described || info.leadingTagBytes != 0 || info.channels == 0 || info.scannedFrames == 0) {
        return;
    }
    // The frames must run end to end: to the last byte of a whole short file, or for a
    // longer one through enough of them that chance is out of the question.
    const bool toTheEnd =
        whole && info.headerLen + uint64_t(info.scannedBytes) + info.trailingTagBytes == size;
    if (format == AAC_FORMAT_RAW && (toTheEnd || (!whole && info.scannedFrames >= kFramesWanted))) {
        // Above the ID3v2 typefinder's certainty when a tag comes first.
        gst_type_find_suggest_simple(tf,
                                     tagBytes != 0 ? GST_TYPE_FIND_MAXIMUM
                                     : toTheEnd    ? GST_TYPE_FIND_LIKELY
                                                   : GST_TYPE_FIND_NEARLY_CERTAIN,
                                     AACRDR_CAPS_NAME, "stream-format", G_TYPE_STRING,
                                     AACRDR_FORM_RAW, nullptr);
    } else if (format == AAC_FORMAT_ADTS && adts &&
               (toTheEnd || info.scannedFrames >= kAdtsFramesWanted)) {
        // Above the ADTS typefinder's certainty, so this form comes here, not to aacparse.
        gst_type_find_suggest_simple(tf, GST_TYPE_FIND_MAXIMUM, AACRDR_CAPS_NAME, "stream-format",
                                     G_TYPE_STRING, AACRDR_FORM_ADTS_PCE, nullptr);
    } else if (format == AAC_FORMAT_ADIF && adif) {
        gst_type_find_suggest_simple(tf, GST_TYPE_FIND_MAXIMUM, "audio/mpeg", "mpegversion",
                                     G_TYPE_INT, 4, "framed", G_TYPE_BOOLEAN, FALSE,
                                     "stream-format", G_TYPE_STRING, "adif", nullptr);
    }
}

}  // namespace

namespace {

// Ranked above the ID3v2 typefinder (primary + 103), so that it runs first and, for AAC behind
// a tag, its certainty ends the search: the tag is the element's to read.
gboolean RegisterTypeFind(GstPlugin *plugin) {
    GstCaps *caps = gst_caps_from_string(AACRDR_CAPS_NAME "; audio/mpeg, mpegversion = (int) 4");
    const gboolean ok =
        gst_type_find_register(plugin, "aacrdr_typefind", GST_RANK_PRIMARY + 104, TypeFind,
                               "aac,adts,adif,raw", caps, nullptr, nullptr);
    gst_caps_unref(caps);
    return ok;
}

}  // namespace

GST_TYPE_FIND_REGISTER_DEFINE_CUSTOM(aacrdr_typefind, RegisterTypeFind)
