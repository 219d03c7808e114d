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

void TypeFind(GstTypeFind *tf, gpointer /*data*/) {
    const guint64 length = gst_type_find_get_length(tf);
    guint size = kPeekBytes;
    const bool whole = length != 0 && length <= kPeekBytes;
    if (whole) {
        size = guint(length);
    }
    const guint8 *data = gst_type_find_peek(tf, 0, size);
    while (data == nullptr && size > 64 && !whole) {
        size /= 2;
        data = gst_type_find_peek(tf, 0, size);
    }
    // Tagged files go to the tag demuxers first, which hand on what follows the tag.
    if (data == nullptr || size < 8 || std::memcmp(data, "ID3", 3) == 0 ||
        std::memcmp(data, "ADIF", 4) == 0) {
        return;
    }
    const bool adts = data[0] == 0xFF && (data[1] & 0xF6) == 0xF0;
    if (adts && ((data[2] & 0x01) << 2 | data[3] >> 6) != 0) {
        return;  // a channel configuration of its own: aacparse's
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
    if (!described || info.leadingTagBytes != 0 || info.trailingTagBytes != 0 ||
        info.channels == 0 || info.scannedFrames == 0) {
        return;
    }
    // The frames must run end to end: to the last byte of a whole short file, or for a
    // longer one through enough of them that chance is out of the question.
    const bool toTheEnd = whole && info.headerLen + uint64_t(info.scannedBytes) == size;
    if (format == AAC_FORMAT_RAW && (toTheEnd || (!whole && info.scannedFrames >= kFramesWanted))) {
        gst_type_find_suggest_simple(
            tf, toTheEnd ? GST_TYPE_FIND_LIKELY : GST_TYPE_FIND_NEARLY_CERTAIN, AACRDR_CAPS_NAME,
            "stream-format", G_TYPE_STRING, AACRDR_FORM_RAW, nullptr);
    } else if (format == AAC_FORMAT_ADTS && adts &&
               (toTheEnd || info.scannedFrames >= kAdtsFramesWanted)) {
        // Above the ADTS typefinder's certainty, so this form comes here, not to aacparse.
        gst_type_find_suggest_simple(tf, GST_TYPE_FIND_MAXIMUM, AACRDR_CAPS_NAME, "stream-format",
                                     G_TYPE_STRING, AACRDR_FORM_ADTS_PCE, nullptr);
    }
}

}  // namespace

gboolean aacrdr_typefind_register(GstPlugin *plugin) {
    // Ranked above the ADTS typefinder, so that it runs first and its certainty ends the search.
    GstCaps *caps = gst_caps_from_string(AACRDR_CAPS_NAME);
    const gboolean ok = gst_type_find_register(plugin, "aacrdr_typefind", GST_RANK_PRIMARY + 1,
                                               TypeFind, "aac,raw", caps, nullptr, nullptr);
    gst_caps_unref(caps);
    return ok;
}
