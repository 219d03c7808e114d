/**
 * SECTION:element-aacrdrdemux
 * @title: aacrdrdemux
 *
 * Reads AAC files in every form they come in: ADTS (with or without CRC words, with a
 * program config element instead of a channel configuration), ADIF, and the raw form whose
 * AudioSpecificConfig comes first behind a length byte. It hands out the stream's frames with
 * timestamps and durations from exact sample arithmetic (frame n starts at
 * (n - 1) x samples per frame / rate), answers the duration query from the frame count, seeks
 * in time to the frame that holds the time, and posts the file's tags (ID3v2, APE, ID3v1,
 * picture included) merged with the tags upstream sends.
 *
 * Upstream that can be pulled from (filesrc, a download) is read through the library's file
 * operations, so frames are found by number; upstream that pushes bytes (HTTP, a pipe, a
 * queue in front, a live source) is cut into the same frames by the library's splitter. Pushed,
 * the element seeks in time through upstream when upstream seeks in time (a demuxer, an adaptive
 * source), and otherwise in bytes when upstream can (HTTP with ranges, a queue after filesrc): it
 * keeps the offsets of the units it has seen, asks for the bytes from the latest one at or
 * before the unit that holds the time (or the furthest one seen) and counts on to that unit, so
 * the frames and their timestamps are the pulled element's. An ADTS seek beyond the units seen
 * goes to where the frame is estimated to lie, and is timed from that estimate.
 *
 * Backwards playback (a seek with a negative rate) hands on chunks of 32 frames from the
 * segment's end to its start, each in order and opening with a discontinuity, then the end.
 * Pulled, the chunks are read by number. Pushed by an upstream that seeks in bytes, the element
 * drives upstream itself: for each chunk it asks for the bytes from the latest unit start seen
 * at or before the chunk's first unit, counts on to it and collects the chunk, then asks for
 * the chunk before; a segment whose end lies beyond the units seen is first read on to that
 * end (or the stream's), so the chunks are the pulled element's. Pushed by an upstream that
 * cannot seek in bytes (a pipe, a live source, a server that does not say it serves byte
 * ranges), or in a stream that changes format (met on the way to the segment's end, the change
 * ends it with a warning), backwards playback is refused.
 *
 * ## Example pipelines
 * |[
 * gst-launch-1.0 filesrc location=song.aac ! aacrdrdemux ! avdec_aac ! audioconvert ! autoaudiosink
 * gst-launch-1.0 souphttpsrc location=http://example.com/song.adif ! aacrdrdemux ! avdec_aac !
 * audioconvert ! autoaudiosink cat song.raw | gst-launch-1.0 fdsrc ! aacrdrdemux ! avdec_aac !
 * audioconvert ! autoaudiosink gst-play-1.0 song.aac
 * ]|
 * decodebin, playbin, playbin3 and the discoverer pick the element by themselves for every
 * AAC file: its typefinder recognises the three forms, behind any leading ID3v2 tags.
 */
// aacrdrdemux: the library as a GStreamer element.
//
// In pull mode the library's (64-bit) file operations are served by gst_pad_pull_range on the
// upstream element, and the element opens nothing itself. The streaming task asks the
// library for frame after frame by number; a seek turns a time into the number of the frame
// that contains it. A second reader, on a thread of its own, finds the exact count of a file
// longer than the open's budget and then takes over. Reads are pulled ahead in blocks, so
// that the two readers seldom wait for each other on upstream's lock.
//
// Raw and ADIF units have no sync word: each is sized by walking its syntax. For a file longer
// than the open's budget the counting thread walks them from unit 1, and up to seven more
// walkers walk them from places further on (UnitWalk: a walker that lands on a unit start of
// the one ahead joins it, and the units it noted go on in that one's table). The streaming
// thread delivers by the sizes the walk found, and the count is the chain's end.
//
// In push mode the chain function hands the bytes to the library's splitter, which gives the
// same frames; a reader over the stream's first bytes in memory gives the configuration and
// the tags. The element counts the units and notes where they start (UnitIndex), so that a
// seek in time becomes an exact one in bytes to a unit start it has seen.
#include "aacrdrdemux.h"

#include <gst/audio/audio-channels.h>
#include <gst/base/gstadapter.h>
#include <gst/tag/tag.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "aacrdr.h"
#include "push_backwards.h"
#include "push_parts.h"
#include "unit_index.h"
#include "unit_walk.h"

GST_DEBUG_CATEGORY_STATIC(aacrdr_demux_debug);
#define GST_CAT_DEFAULT aacrdr_demux_debug

namespace {

// Frame bytes the open measures: enough for the exact count of a file of a few minutes, a few
// milliseconds at any length. The exact count of a longer file follows from a second reader
// that scans the whole file on a thread of its own.
constexpr guint kDefaultScanLimit = 1 << 20;
// Frames pushed together, about 0.2 s at 44.1 kHz.
constexpr guint kFramesPerPush = 8;

// The host file behind the library's operations: the position in the upstream's bytes, and
// the last failure a pull reported (flushing, or an upstream error), so the task can tell a
// flush from the end of the file.
struct PullFile {
    GstPad *sinkpad;
    guint64 pos;
    guint64 size;
    GstFlowReturn flow;
    // The counting reader's: a flush (a seek) only pauses its reading, which goes on after it
    // unless the element stops (non-zero).
    const gint *stop;
    // Bytes pulled ahead: the reader asks for a few kilobytes at a time, and each pull costs
    // upstream's locks (which the two readers' pulls contend for) and a read of its own; the
    // block grows while the reading goes on in order.
    guint8 *block;
    gsize blockCap;
    guint64 blockStart;
    gsize blockLen;
    gsize nextBlock;  // the size of the next pull ahead
    gsize aheadMost;  // the largest
};

}  // namespace

struct _GstAacRdrDemux {
    GstElement parent;
    GstPad *sinkpad;
    GstPad *srcpad;

    guint scanLimit;  // property

    // Streaming state, under the sink pad's stream lock.
    PullFile file;         // the open's reader reads through this one
    PullFile *activeFile;  // the stream's reader's: `file`, or `counterFile` once it took over
    AacRdr *reader;
    // The exact count of a file longer than the open's budget: a second reader, opened with a
    // budget that covers the file on a thread of its own, takes over when it is ready.
    GThread *counter;
    PullFile counterFile;
    AacRdr *exactReader;  // under the object lock, with the two below
    gboolean counting;
    GCond countCond;
    gint counterStop;
    // Raw and ADIF: the counting thread and the walkers it starts walk the units one by one and
    // note their sizes in `walk`, by which the streaming thread delivers from unit `unitsFrom`
    // on, reading their bytes through `unitFile`; `exactCount` (under the object lock, with
    // exactReader) is the count the walk found, which the walking reader's own figures do not
    // give.
    gboolean walkUnits;
    guint64 walkBudget;
    UnitWalk *walk;
    GThread *walkers[kMostWalkers];
    gint walkersStop;  // the chain has ended (or the count stops): the walkers off it stop
    PullFile unitFile;
    guint32 unitsFrom;
    guint32 exactCount;
    guint64 exactBytes;
    guint32 readNext;      // the frame after the last one the stream's reader read
    gboolean pullLimited;  // upstream's bytes come over a limited link (a download)
    gint unitsWanted;      // the count the streaming thread waits for (0: it does not wait)
    AacRdrStreamInfo info;
    gchar *location;     // for messages: the upstream's file name, or its URI
    guint32 nextFrame;   // the frame the task reads next
    GstSegment segment;  // TIME
    guint32 seqnum;
    gboolean needSegment;
    gboolean discont;
    gboolean stripAdts;
    guint32 reverseFirst, chunkFirst, chunkEnd;  // backwards: the first frame, the chunk
    // Backwards to the stream's end before the exact count came: the streaming task waits for
    // the count, then applies the seek again to the segment before it (the seek's segment
    // arithmetic takes the end from the duration), before the segment goes out.
    gboolean reverseEndPending;
    GstEvent *reverseSeek;
    GstSegment reverseBefore;
    guint32 partCount;  // format parts of the stream (pull mode), and the one whose caps are set
    guint32 capsPart;
    guint32 capsPartFirst,
        nextPartFirst;  // the frames where that part and the next begin           // ADTS frames go
                        // out as raw access units (see StripsAdtsHeaders)
    AacRdrStreamDetails details;  // the stream's facts, in both modes
    // Push mode: the bytes held for the splitter, the bytes of the stream's start (its tags,
    // header and first frames) kept to read the tags and the configuration from, and the
    // frames found before the stream was set up.
    GstAdapter *adapter;
    AacRdrSplitter *splitter;
    GByteArray *leading;
    GstBufferList *probeFrames;
    gboolean pushStarted;        // the stream is set up: frames go out as they are found
    guint64 pushFrames;          // frames handed out since the time anchor
    GstClockTime anchor;         // the time of frame pushFrames = 0
    GstSegment upstreamSegment;  // upstream's (BYTES from a file or HTTP, TIME from a demuxer)
    gboolean haveUpstreamSegment;
    GstClockTime pendingAnchor;  // the timestamp of an upstream buffer after a discontinuity
    gboolean estimatedTimes;     // frames timed from an estimate or upstream's timestamps, not
                                 // counted from the stream's first frame (across its parts too)
    gboolean anchorFromNextBuffer;
    int32_t form;  // AAC_FORMAT_..., both modes
    // A seek of the element's own in bytes, waiting for upstream's new segment: exact (to
    // the start of unit pushSeekFrom, with the units before pushSeekFrame dropped) or, for
    // ADTS beyond what was seen, estimated (the frames timed from pushSeekFrame).
    gboolean pushSeekPending;
    gboolean pushSeekExact;
    gboolean pushSeekKeepsDownstream;  // without flushing: upstream's flush goes no further
    GstSegment pushSeekSegment;
    guint64 pushSeekFrame;
    guint64 pushSeekFrom;
    guint32 pushSeekSeqnum;
    // Backwards playback, pushed; its steps' seeks in bytes are sent one at a time.
    PushBackwards rev;
    GMutex stepLock;
    // The unit starts seen (push mode), the stream offset of the adapter's first byte, and the
    // number of the next unit the splitter gives (known from the stream's start and after an
    // exact seek; not after an estimated one, nor across format parts).
    UnitIndex *unitIndex;
    // The format parts met in the units counted from the stream's first one (push mode), and
    // the one the frames now going out belong to (G_MAXSIZE: not told by the table).
    PushParts *pushPartTable;
    gsize pushPartNow;
    guint64 pushOffset;
    guint64 pushUnit;
    gboolean unitsKnown;
    gboolean pushParts;  // a new format part was seen: times are not one part's arithmetic
    // An HTTP source whose server did not say it serves byte ranges (`python3 -m http.server`
    // does not): a request for bytes past the first ends the stream in an error there, so a
    // seek reads the stream again from its first byte.
    gboolean rangesDoubtful;
    guint64 httpLength;  // the server's Content-Length (0: not told)
    guint64 dropBefore;  // units before this one are dropped (the run up to a seek's unit)
    // After an exact seek, frames that end by this time are dropped too: the unit that holds
    // the time was reckoned by the parts met, and one not met yet may move it on.
    GstClockTime dropBeforeTime;
    GstTagList *tags;  // the file's own, pushed (merged with upstream's) after the segment
    gboolean tagsPending;
    gboolean started;                       // the stream-start has gone out
    uint8_t frame[AACRDR_MAX_SAMPLE_SIZE];  // the frame being read

    // Under the object lock: what queries answer, and a seek without flushing that the
    // streaming task carries out when it next runs.
    gboolean opened;
    GstClockTime duration;
    GstEvent *pendingSeek;
    // What upstream sent: its latest tag list of each scope (id3demux, icydemux, a demuxer's
    // stream tags), and the group its stream belongs to.
    GstTagList *upstreamGlobalTags;
    GstTagList *upstreamStreamTags;
    gboolean upstreamTagsChanged;
    guint groupId;
    gboolean haveGroupId;
};

G_DEFINE_TYPE(GstAacRdrDemux, gst_aacrdr_demux, GST_TYPE_ELEMENT)
GST_ELEMENT_REGISTER_DEFINE(aacrdrdemux, "aacrdrdemux", AACRDR_DEMUX_RANK, GST_TYPE_AACRDR_DEMUX)

enum { PROP_0, PROP_SCAN_LIMIT };

static GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/mpeg, mpegversion = (int) { 2, 4 }, framed = (boolean) false, "
                    "stream-format = (string) { adts, adif, " AACRDR_FORM_RAW " }"));

static GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/mpeg, mpegversion = (int) { 2, 4 }, framed = (boolean) true, "
                    "stream-format = (string) { raw, adts }, rate = (int) [ 1, MAX ], "
                    "channels = (int) [ 1, MAX ]"));

namespace {

// The host's file operations. The library hands `open` the path it was given untouched and
// never reads it, so the path is the PullFile itself.
void *PullOpen(const char *path, const char * /*mode*/) {
    return const_cast<char *>(path);
}

int32_t PullSeek(void *handle, int64_t offset, int32_t origin) {
    auto *file = static_cast<PullFile *>(handle);
    const gint64 base = origin == 2 ? gint64(file->size) : origin == 1 ? gint64(file->pos) : 0;
    const gint64 pos = base + offset;
    if (pos < 0) {
        return -1;
    }
    file->pos = guint64(pos);
    return 0;
}

// The first pull ahead at a new place, and the largest: the open's and a seek's reads stay
// small; reading in order soon pulls in large blocks.
constexpr gsize kPullAheadFirst = 64 * 1024;
constexpr gsize kPullAheadMost = 256 * 1024;
// Over a limited link (a download on its way) no more than the reader asks for at a time: bytes
// pulled further ahead would only be waited for.
constexpr gsize kPullAheadLimited = 24 * 1024;

// Sets `file` up for a new reader, keeping the block it holds; `limited`: upstream's bytes come
// over a limited link.
void PullFileStart(PullFile *file, GstPad *sinkpad, guint64 size, const gint *stop,
                   gboolean limited) {
    file->sinkpad = sinkpad;
    file->pos = 0;
    file->size = size;
    file->flow = GST_FLOW_OK;
    file->stop = stop;
    file->blockStart = 0;
    file->blockLen = 0;
    file->aheadMost = limited ? kPullAheadLimited : kPullAheadMost;
    file->nextBlock = MIN(kPullAheadFirst, file->aheadMost);
}

void PullFileRelease(PullFile *file) {
    g_free(file->block);
    file->block = nullptr;
    file->blockCap = 0;
    file->blockLen = 0;
}

// Pulls `ask` bytes at the file's position straight into `dst`: the bytes got (0 at the end
// or on a failure, which `flow` then holds).
gsize PullInto(PullFile *file, void *dst, gsize ask) {
    // Upstream reads straight into the destination when it can.
    GstBuffer *into =
        gst_buffer_new_wrapped_full(GstMemoryFlags(0), dst, ask, 0, ask, nullptr, nullptr);
    GstBuffer *got = into;
    GstFlowReturn flow = gst_pad_pull_range(file->sinkpad, file->pos, guint(ask), &got);
    while (flow == GST_FLOW_FLUSHING && file->stop != nullptr && !g_atomic_int_get(file->stop)) {
        g_usleep(2000);  // a seek is flushing the pipeline: read on once it has
        got = into;
        flow = gst_pad_pull_range(file->sinkpad, file->pos, guint(ask), &got);
    }
    if (flow != GST_FLOW_OK) {
        gst_buffer_unref(into);
        if (flow != GST_FLOW_EOS) {
            file->flow = flow;
        }
        return 0;
    }
    gsize n = gst_buffer_get_size(got);
    if (n > ask) {
        n = ask;
    }
    if (got != into) {
        gst_buffer_extract(got, 0, dst, n);
        gst_buffer_unref(got);
    }
    gst_buffer_unref(into);
    return n;
}

uint32_t PullRead(void *dst, uint32_t size, uint32_t count, void *handle) {
    auto *file = static_cast<PullFile *>(handle);
    const guint64 want = guint64(size) * count;
    if (want == 0 || file->pos >= file->size) {
        return 0;
    }
    gsize ask = gsize(MIN(want, file->size - file->pos));
    auto *out = static_cast<guint8 *>(dst);
    gsize done = 0;
    while (ask != 0) {
        if (file->pos >= file->blockStart && file->pos < file->blockStart + file->blockLen) {
            const gsize at = gsize(file->pos - file->blockStart);
            const gsize n = MIN(ask, file->blockLen - at);
            std::memcpy(out + done, file->block + at, n);
            done += n;
            ask -= n;
            file->pos += n;
            continue;
        }
        // Reading on from the block's end pulls twice as much ahead; elsewhere, little.
        const bool inOrder = file->blockLen != 0 && file->pos == file->blockStart + file->blockLen;
        file->nextBlock = inOrder ? MIN(file->nextBlock * 2, file->aheadMost)
                                  : MIN(kPullAheadFirst, file->aheadMost);
        const gsize ahead = gsize(MIN(guint64(file->nextBlock), file->size - file->pos));
        if (ask >= ahead) {
            const gsize n = PullInto(file, out + done, ask);
            done += n;
            file->pos += n;
            break;
        }
        if (file->blockCap < ahead) {
            g_free(file->block);
            file->block = static_cast<guint8 *>(g_malloc(kPullAheadMost));
            file->blockCap = kPullAheadMost;
        }
        file->blockStart = file->pos;
        file->blockLen = PullInto(file, file->block, ahead);
        if (file->blockLen == 0) {
            break;
        }
    }
    return uint32_t(done);
}

// The bytes at `offset` in the upstream's file, `size` of them, from `file`'s block (pulling
// a block there when it does not hold them); null when they cannot be read (`flow` says why
// when upstream failed).
const guint8 *PullPeek(PullFile *file, guint64 offset, gsize size) {
    const guint64 end = file->blockStart + file->blockLen;
    if (offset >= file->blockStart && offset + size <= end) {
        return file->block + (offset - file->blockStart);
    }
    if (offset >= file->size || size > file->size - offset || size > kPullAheadMost) {
        return nullptr;
    }
    const bool inOrder = file->blockLen != 0 && offset >= file->blockStart && offset <= end;
    file->nextBlock =
        inOrder ? MIN(file->nextBlock * 2, file->aheadMost) : MIN(kPullAheadFirst, file->aheadMost);
    const gsize ahead = gsize(MIN(guint64(MAX(file->nextBlock, size)), file->size - offset));
    if (file->block == nullptr) {
        file->block = static_cast<guint8 *>(g_malloc(kPullAheadMost));
        file->blockCap = kPullAheadMost;
    }
    file->pos = offset;
    file->blockStart = offset;
    file->blockLen = PullInto(file, file->block, ahead);
    file->pos += file->blockLen;
    return file->blockLen >= size ? file->block : nullptr;
}

int32_t PullClose(void * /*handle*/) {
    return 0;
}

int64_t PullTell(void *handle) {
    const auto *file = static_cast<const PullFile *>(handle);
    return file->pos > guint64(G_MAXINT64) ? -1 : int64_t(file->pos);
}

// 64-bit offsets: files of any size.
const AacRdrFileOps64 kPullOps = {
    sizeof(AacRdrFileOps64), PullOpen, PullSeek, PullRead, PullClose, PullTell};

// Opens a reader over the upstream's bytes through `file`, with a budget of `scanLimit` frame
// bytes (G_MAXUINT64: the whole file).
int32_t OpenPulled(AacRdr **reader, PullFile *file, guint64 scanLimit) {
    AacRdrOpenParams64 params{};
    params.structSize = sizeof params;
    params.scanLimit = scanLimit;
    return AacRdrOpenFile64(reader, reinterpret_cast<const char *>(file), &kPullOps, &params);
}

GstClockTime FrameStart(const AacRdrStreamInfo &info, guint64 frame) {
    return gst_util_uint64_scale((frame - 1) * info.samplesPerFrame, GST_SECOND, info.sampleRate);
}

// The number of the frame that contains time `t`: the last one that starts at or before it.
guint64 FrameAt(const AacRdrStreamInfo &info, GstClockTime t) {
    guint64 n =
        gst_util_uint64_scale(t, info.sampleRate, GST_SECOND * guint64(info.samplesPerFrame)) + 1;
    while (FrameStart(info, n + 1) <= t) {
        ++n;
    }
    while (n > 1 && FrameStart(info, n) > t) {
        --n;
    }
    return n;
}

gchar *UpstreamLocation(GstPad *sinkpad) {
    GstQuery *query = gst_query_new_uri();
    gchar *location = nullptr;
    if (gst_pad_peer_query(sinkpad, query)) {
        gchar *uri = nullptr;
        gst_query_parse_uri(query, &uri);
        if (uri != nullptr) {
            location = g_filename_from_uri(uri, nullptr, nullptr);
            if (location == nullptr) {
                location = uri;
                uri = nullptr;
            }
            g_free(uri);
        }
    }
    gst_query_unref(query);
    return location != nullptr ? location : g_strdup("(stream)");
}

// The text of a UTF-16 tag string, or null.
gchar *TagText(const uint16_t *text) {
    if (text == nullptr) {
        return nullptr;
    }
    gchar *utf8 =
        g_utf16_to_utf8(reinterpret_cast<const gunichar2 *>(text), -1, nullptr, nullptr, nullptr);
    if (utf8 != nullptr && utf8[0] == '\0') {
        g_free(utf8);
        return nullptr;
    }
    return utf8;
}

// The image sample of the library's picture record.
GstSample *PictureSample(const uint8_t *record) {
    AacRdrPicture picture{};
    picture.structSize = sizeof picture;
    if (AacRdrParsePicture(record, &picture) != AACRDR_OK || picture.dataSize == 0 ||
        picture.mimeType[0] == '\0') {
        return nullptr;  // no picture bytes, no type, or a link rather than a picture
    }
    GstCaps *caps = gst_caps_new_empty_simple(picture.mimeType);
    // ID3 types 3 (front cover) to 20 (publisher logo) are GStreamer's 1 to 18; 0 to 2 (other,
    // icons) have no kind of their own.
    const guint id3Type = picture.pictureType;
    const GstTagImageType imageType =
        id3Type >= 3 && id3Type <= 20 ? GstTagImageType(id3Type - 2) : GST_TAG_IMAGE_TYPE_UNDEFINED;
    GstStructure *infoStruct = gst_structure_new("GstTagImageInfo", "image-type",
                                                 GST_TYPE_TAG_IMAGE_TYPE, imageType, nullptr);
    GstBuffer *buffer = gst_buffer_new_memdup(picture.data, picture.dataSize);
    GstSample *sample = gst_sample_new(buffer, caps, nullptr, infoStruct);
    gst_buffer_unref(buffer);
    gst_caps_unref(caps);
    return sample;
}

GstTagList *ReadTags(const AacRdr *reader) {
    GstTagList *tags = gst_tag_list_new_empty();
    Id3Info info{};
    if (PopulateId3Info(reader, &info) == AACRDR_OK) {
        const struct {
            const char *tag;
            const uint16_t *text;
        } plain[] = {{GST_TAG_TITLE, info.title},
                     {GST_TAG_ARTIST, info.artist},
                     {GST_TAG_ALBUM, info.album},
                     {GST_TAG_COMMENT, info.comment},
                     {GST_TAG_COMPOSER, info.composer}};
        for (const auto &field : plain) {
            if (gchar *text = TagText(field.text)) {
                gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, field.tag, text, nullptr);
                g_free(text);
            }
        }
        if (gchar *genre = TagText(info.genre)) {
            gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, GST_TAG_GENRE, genre, nullptr);
            g_free(genre);
        }
        if (gchar *year = TagText(info.year)) {
            const int y = std::atoi(year);
            if (y > 0 && y < 10000) {
                GstDateTime *date = gst_date_time_new_y(y);
                gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, GST_TAG_DATE_TIME, date, nullptr);
                gst_date_time_unref(date);
            }
            g_free(year);
        }
        if (gchar *track = TagText(info.track)) {
            // "n" or "n/total"
            unsigned number = 0, count = 0;
            const int got = std::sscanf(track, "%u/%u", &number, &count);
            if (got >= 1 && number > 0) {
                gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, GST_TAG_TRACK_NUMBER, number, nullptr);
            }
            if (got == 2 && count > 0) {
                gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, GST_TAG_TRACK_COUNT, count, nullptr);
            }
            g_free(track);
        }
        if (info.release != nullptr) {
            info.release(&info);
        }
    }
    Id3InfoExtn extn{};
    if (PopulateId3InfoExtn(reader, &extn) == AACRDR_OK) {
        if (extn.picture != nullptr) {
            if (GstSample *sample = PictureSample(extn.picture)) {
                gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, GST_TAG_IMAGE, sample, nullptr);
                gst_sample_unref(sample);
            }
        }
        if (extn.release != nullptr) {
            extn.release(&extn);
        }
    }
    if (gst_tag_list_is_empty(tags)) {
        gst_tag_list_unref(tags);
        return nullptr;
    }
    gst_tag_list_set_scope(tags, GST_TAG_SCOPE_GLOBAL);
    return tags;
}

// True for an ADTS stream whose layout is a program_config_element and whose frames hold one
// raw data block each: its frames go out as raw access units, with the configuration (and its
// PCE) in codec_data, since aacparse, which decodebin puts after any element that gives ADTS,
// cannot parse such ADTS frames.
bool StripsAdtsHeaders(const AacRdrStreamDetails &d) {
    return d.channelConfig == 0 && d.rawBlocks == 1 && d.info.configLen != 0 &&
           d.info.channels != 0;
}

// GStreamer's channel positions of the library's speaker bits, bit by bit.
guint64 GstChannelMask(uint64_t speakers) {
    static const GstAudioChannelPosition kPositions[] = {
        GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT,
        GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT,
        GST_AUDIO_CHANNEL_POSITION_FRONT_CENTER,
        GST_AUDIO_CHANNEL_POSITION_LFE1,
        GST_AUDIO_CHANNEL_POSITION_REAR_LEFT,
        GST_AUDIO_CHANNEL_POSITION_REAR_RIGHT,
        GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER,
        GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER,
        GST_AUDIO_CHANNEL_POSITION_REAR_CENTER,
        GST_AUDIO_CHANNEL_POSITION_SIDE_LEFT,
        GST_AUDIO_CHANNEL_POSITION_SIDE_RIGHT,
        GST_AUDIO_CHANNEL_POSITION_TOP_CENTER,
        GST_AUDIO_CHANNEL_POSITION_TOP_FRONT_LEFT,
        GST_AUDIO_CHANNEL_POSITION_TOP_FRONT_CENTER,
        GST_AUDIO_CHANNEL_POSITION_TOP_FRONT_RIGHT,
        GST_AUDIO_CHANNEL_POSITION_TOP_REAR_LEFT,
        GST_AUDIO_CHANNEL_POSITION_TOP_REAR_CENTER,
        GST_AUDIO_CHANNEL_POSITION_TOP_REAR_RIGHT,
        GST_AUDIO_CHANNEL_POSITION_LFE2,
        GST_AUDIO_CHANNEL_POSITION_TOP_SIDE_LEFT,
        GST_AUDIO_CHANNEL_POSITION_TOP_SIDE_RIGHT,
        GST_AUDIO_CHANNEL_POSITION_BOTTOM_FRONT_CENTER,
        GST_AUDIO_CHANNEL_POSITION_BOTTOM_FRONT_LEFT,
        GST_AUDIO_CHANNEL_POSITION_BOTTOM_FRONT_RIGHT,
    };
    guint64 mask = 0;
    for (guint bit = 0; bit < G_N_ELEMENTS(kPositions); ++bit) {
        if ((speakers & (uint64_t(1) << bit)) != 0) {
            mask |= G_GUINT64_CONSTANT(1) << kPositions[bit];
        }
    }
    return mask;
}

GstCaps *SourceCaps(const AacRdrStreamDetails &d, bool adts) {
    const AacRdrStreamInfo &info = d.info;
    const int mpegVersion = d.mpegVersion == 2 ? 2 : 4;
    GstCaps *caps = gst_caps_new_simple("audio/mpeg", "mpegversion", G_TYPE_INT, mpegVersion,
                                        "framed", G_TYPE_BOOLEAN, TRUE, "stream-format",
                                        G_TYPE_STRING, adts ? "adts" : "raw", "rate", G_TYPE_INT,
                                        int(info.sampleRate), nullptr);
    if (info.channels != 0) {
        gst_caps_set_simple(caps, "channels", G_TYPE_INT, int(info.channels), nullptr);
        const guint64 mask = GstChannelMask(d.channelMask);
        // Mono and stereo need no mask; a layout told as positions gets one.
        if (info.channels > 2 && mask != 0 && guint(__builtin_popcountll(mask)) == info.channels) {
            gst_caps_set_simple(caps, "channel-mask", GST_TYPE_BITMASK, mask, nullptr);
        }
    }
    if (!adts) {
        GstBuffer *config = gst_buffer_new_memdup(info.config, info.configLen);
        gst_caps_set_simple(caps, "codec_data", GST_TYPE_BUFFER, config, nullptr);
        gst_buffer_unref(config);
    }
    return caps;
}

// The start of frame n: exact sample arithmetic, across format parts (each part's frames at
// its own rate), from the reader when there is one.
GstClockTime FrameTime(const GstAacRdrDemux *self, guint64 n) {
    uint64_t ns = 0;
    if (self->partCount > 1 && self->reader != nullptr && n <= G_MAXUINT32 &&
        AacRdrGetFrameStartNs(self->reader, guint32(n), &ns) == AACRDR_OK) {
        return ns;
    }
    return FrameStart(self->info, n);
}

// The number of the frame that contains time `t`: the last one that starts at or before it.
guint64 FrameAtTime(const GstAacRdrDemux *self, GstClockTime t) {
    if (self->partCount <= 1) {
        return FrameAt(self->info, t);
    }
    guint64 lo = 1, hi = G_MAXUINT32;  // FrameTime(lo) <= t < FrameTime(hi)
    while (hi - lo > 1) {
        const guint64 mid = lo + (hi - lo) / 2;
        if (FrameTime(self, mid) <= t) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// The part frame n belongs to (pull mode).
guint32 PartOf(const GstAacRdrDemux *self, guint32 n) {
    guint32 index = 0;
    for (guint32 i = 1; i < self->partCount; ++i) {
        AacRdrPart part{};
        part.structSize = sizeof part;
        if (AacRdrGetPart(self->reader, i, &part) != AACRDR_OK || part.firstFrame > n) {
            break;
        }
        index = i;
    }
    return index;
}

guint32 PartFirstFrame(const GstAacRdrDemux *self, guint32 index) {
    AacRdrPart part{};
    part.structSize = sizeof part;
    return AacRdrGetPart(self->reader, index, &part) == AACRDR_OK ? part.firstFrame : G_MAXUINT32;
}

// The caps of a part of another format than the first: ADTS frames say all a decoder needs.
GstCaps *PartCaps(const GstAacRdrDemux *self, const AacRdrPart &part) {
    GstCaps *caps = gst_caps_new_simple("audio/mpeg", "mpegversion", G_TYPE_INT,
                                        self->details.mpegVersion == 2 ? 2 : 4, "framed",
                                        G_TYPE_BOOLEAN, TRUE, "stream-format", G_TYPE_STRING,
                                        "adts", "rate", G_TYPE_INT, int(part.sampleRate), nullptr);
    if (part.channels != 0) {
        gst_caps_set_simple(caps, "channels", G_TYPE_INT, int(part.channels), nullptr);
    }
    return caps;
}

// Posts an error that names the file and, when the library gave one, the result code.
void PostReadError(GstAacRdrDemux *self, const std::string &what, int32_t rc) {
    if (self->location == nullptr) {
        self->location = UpstreamLocation(self->sinkpad);
    }
    const std::string text = std::string(self->location) + ": " + what;
    if (rc == AACRDR_OK) {
        GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("%s", text.c_str()), (nullptr));
    } else {
        GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("%s (%s)", text.c_str(), AacRdrResultName(rc)),
                          ("result code %d", int(rc)));
    }
}

// What a failed pull means for the task: a flush stops it quietly; anything else upstream
// reported is an error of the stream.
GstFlowReturn PullFailure(GstAacRdrDemux *self) {
    if (self->activeFile->flow == GST_FLOW_FLUSHING) {
        return GST_FLOW_FLUSHING;
    }
    PostReadError(self,
                  std::string("reading from upstream failed (") +
                      gst_flow_get_name(self->activeFile->flow) + ")",
                  AACRDR_OK);
    return GST_FLOW_ERROR;
}

// The stream's duration: the start of the frame after the last, exact across format parts.
GstClockTime StreamDuration(const AacRdr *reader, const AacRdrStreamInfo &info) {
    uint64_t ns = 0;
    if (info.frameCount != G_MAXUINT32 &&
        AacRdrGetFrameStartNs(reader, info.frameCount + 1, &ns) == AACRDR_OK) {
        return ns;
    }
    return gst_util_uint64_scale(info.durationSamples, GST_SECOND, info.sampleRate);
}

// The figures of a stream whose units were walked to the end, `count` of them: what a reader
// that measured the whole file at open reports.
void CountedByWalk(AacRdrStreamDetails *details, guint32 count, guint64 bytes) {
    AacRdrStreamInfo &info = details->info;
    info.frameCount = count;
    info.frameCountExact = 1;
    info.durationSamples = guint64(count) * info.samplesPerFrame;
    info.scannedFrames = count;
    info.scannedBytes = guint32(MIN(bytes, guint64(G_MAXUINT32)));
    details->scannedBytes = bytes;
}

// Wakes the streaming thread when it waits for units (every so many units, and when a walker
// stops).
void WakeUnitWaiter(GstAacRdrDemux *self) {
    if (g_atomic_int_get(&self->unitsWanted) != 0) {
        GST_OBJECT_LOCK(self);
        g_cond_broadcast(&self->countCond);
        GST_OBJECT_UNLOCK(self);
    }
}

// Units a walker takes between two wake-ups of a waiting streaming thread.
constexpr guint32 kUnitsWaitedFor = 128;

// Walker i walks on with `reader` (whose unit 1 starts at the walker's first offset; `file`
// is the one it reads through), noting the units in its table, until it lands on the start of
// a unit a walker further on has noted (it joins that one), reaches the end of the stream, or
// fails. The state it stops in, published.
int WalkOn(GstAacRdrDemux *self, guint32 i, AacRdr *reader, const PullFile *file) {
    UnitWalk &walk = *self->walk;
    Walker &me = walk.At(i);
    guint32 j = i + 1;  // the walker further on it looks out for
    UnitWalk::Passing passing;
    guint64 next = me.first;  // where unit n starts
    int stopped = kWalkerFailed;
    for (guint32 n = 1;; ++n) {
        if (g_atomic_int_get(&self->counterStop) || g_atomic_int_get(&self->walkersStop)) {
            break;
        }
        // Does unit n start where a unit of walker j does?
        gboolean joined = FALSE;
        while (j < walk.Walkers() && !joined) {
            const Walker &ahead = walk.At(j);
            const int state = ahead.state.load(std::memory_order_acquire);
            const UnitWalk::Meet meet = UnitWalk::Check(ahead, state, next, &passing);
            if (meet == UnitWalk::Meet::kNotThere) {
                break;
            }
            if (meet == UnitWalk::Meet::kJoin) {
                me.joinedAt = n - 1;
                me.joinedTo = j;
                me.joinedFrom = passing.seen + 1;
                joined = TRUE;
            } else if (meet == UnitWalk::Meet::kWait) {
                if (g_atomic_int_get(&self->counterStop)) {
                    break;
                }
                g_usleep(50);
            } else {
                ++j;
                passing = UnitWalk::Passing{};
            }
        }
        if (joined) {
            GST_DEBUG_OBJECT(self, "walker %u joins walker %u at unit %u, its unit %u", i, j, n,
                             me.joinedFrom);
            stopped = kWalkerJoined;
            break;
        }
        AacRdrSampleReq req{n, 0, nullptr};
        const int32_t got = gKoAacRdrReadSample(reader, &req);
        if (file->flow != GST_FLOW_OK || got != AACRDR_OK) {
            if (got == AACRDR_ERR_END && file->flow == GST_FLOW_OK) {
                stopped = kWalkerEnded;
            }
            break;
        }
        if (!me.table.Append(req.size)) {
            break;
        }
        next += req.size;
        if (n % kUnitsWaitedFor == 0) {
            WakeUnitWaiter(self);
        }
    }
    me.state.store(stopped, std::memory_order_release);
    WakeUnitWaiter(self);
    return stopped;
}

// A walker's view of the upstream's file: the stream header (in memory), then the stream's
// bytes from `base` to the end of the file, so that a reader opened over it takes the bytes at
// `base` for its first unit.
struct ScoutFile {
    PullFile pull;
    std::vector<guint8> header;
    guint64 base;
    guint64 pos;
    guint64 size;
};

void *ScoutOpen(const char *path, const char * /*mode*/) {
    return const_cast<char *>(path);
}

int32_t ScoutSeek(void *handle, int64_t offset, int32_t origin) {
    auto *file = static_cast<ScoutFile *>(handle);
    const gint64 base = origin == 2 ? gint64(file->size) : origin == 1 ? gint64(file->pos) : 0;
    if (base + offset < 0) {
        return -1;
    }
    file->pos = guint64(base + offset);
    return 0;
}

uint32_t ScoutRead(void *dst, uint32_t size, uint32_t count, void *handle) {
    auto *file = static_cast<ScoutFile *>(handle);
    guint64 want = guint64(size) * count;
    auto *out = static_cast<guint8 *>(dst);
    uint32_t done = 0;
    while (want != 0 && file->pos < file->size) {
        gsize n = 0;
        if (file->pos < file->header.size()) {
            n = gsize(MIN(want, file->header.size() - file->pos));
            std::memcpy(out + done, file->header.data() + file->pos, n);
        } else {
            file->pull.pos = file->base + (file->pos - file->header.size());
            n = PullRead(out + done, 1, uint32_t(MIN(want, guint64(G_MAXUINT32))), &file->pull);
            if (n == 0) {
                break;
            }
        }
        file->pos += n;
        done += uint32_t(n);
        want -= n;
    }
    return done;
}

int32_t ScoutClose(void * /*handle*/) {
    return 0;
}

int64_t ScoutTell(void *handle) {
    return int64_t(static_cast<const ScoutFile *>(handle)->pos);
}

const AacRdrFileOps64 kScoutOps = {
    sizeof(AacRdrFileOps64), ScoutOpen, ScoutSeek, ScoutRead, ScoutClose, ScoutTell};

// Units in a row that bytes must read as for a walker to start among them, and the ones of
// them it steps over first (a start that was no unit start falls into step within a few).
constexpr int kScoutRun = 16;
constexpr int kScoutLeadIn = 8;
// Bytes a walker searches for its start.
constexpr gsize kScoutSearch = 64 * 1024;

// The configuration facts that decide how units are sized: a walker's reader must agree with
// the stream's.
bool SameSizing(const AacRdrStreamInfo &a, const AacRdrStreamInfo &b) {
    return a.sampleRate == b.sampleRate && a.samplesPerFrame == b.samplesPerFrame &&
           a.channels == b.channels && a.objectType == b.objectType && a.sbr == b.sbr &&
           a.ps == b.ps && a.headerLen == b.headerLen && a.trailingTagBytes == b.trailingTagBytes &&
           a.configLen == b.configLen && std::memcmp(a.config, b.config, a.configLen) == 0;
}

struct ScoutJob {
    GstAacRdrDemux *self;
    guint32 index;
};

// Walker i (i >= 1), on a thread of its own: finds where bytes from its part of the stream
// read as a run of units (the library's splitter, past the stream header, takes any byte for
// a unit start after a reset), opens a reader over the stream from a little way into that run,
// and walks on.
gpointer Scout(gpointer data) {
    auto *job = static_cast<ScoutJob *>(data);
    GstAacRdrDemux *self = job->self;
    const guint32 i = job->index;
    delete job;
    UnitWalk &walk = *self->walk;
    Walker &me = walk.At(i);
    auto *file = new ScoutFile();
    PullFileStart(&file->pull, self->sinkpad, self->file.size, &self->counterStop, FALSE);
    AacRdrSplitter *splitter = nullptr;
    AacRdr *reader = nullptr;
    guint64 start = 0;
    gboolean found = FALSE;
    const guint64 streamAt = self->details.streamOffset;
    const gsize headerLen = self->info.headerLen;
    if (AacRdrSplitterCreate(&splitter) == AACRDR_OK) {
        // The stream header, for the splitter and for the walker's reader.
        const gsize lead = gsize(MIN(guint64(kPullAheadMost), self->file.size - streamAt));
        const guint8 *head = PullPeek(&file->pull, streamAt, lead);
        AacRdrSplit split{};
        split.structSize = sizeof split;
        if (head != nullptr && headerLen != 0 && lead > headerLen &&
            AacRdrSplitterNext(splitter, head, guint32(lead), 0, &split) == AACRDR_OK &&
            split.kind == AACRDR_SPLIT_SKIP && (split.flags & AACRDR_SPLIT_HEADER) != 0 &&
            split.skip == headerLen) {
            file->header.assign(head, head + headerLen);
            const gsize len = gsize(MIN(guint64(kPullAheadMost), walk.End() - me.searchFrom));
            const guint8 *bytes = PullPeek(&file->pull, me.searchFrom, len);
            for (gsize p = 0;
                 bytes != nullptr && !found && p < kScoutSearch &&
                 p + AACRDR_SPLIT_MAX_HOLD < len && !g_atomic_int_get(&self->counterStop);
                 ++p) {
                AacRdrSplitterReset(splitter, AACRDR_SPLIT_RESET_SEEK);
                gsize q = p;
                int k = 0;
                for (; k < kScoutRun && len - q >= AACRDR_SPLIT_MAX_HOLD; ++k) {
                    AacRdrSplit unit{};
                    unit.structSize = sizeof unit;
                    AacRdrSplitterNext(splitter, bytes + q, guint32(len - q), 0, &unit);
                    if (unit.kind != AACRDR_SPLIT_FRAME || unit.skip != 0) {
                        break;
                    }
                    q += unit.size;
                    if (k + 1 == kScoutLeadIn) {
                        start = me.searchFrom + q;
                    }
                }
                found = k == kScoutRun;
            }
        }
    }
    AacRdrSplitterDestroy(splitter);
    if (found && !g_atomic_int_get(&self->counterStop)) {
        file->base = start;
        file->pos = 0;
        file->size = file->header.size() + (self->file.size - start);
        AacRdrOpenParams64 params{};
        params.structSize = sizeof params;
        params.scanLimit = 0;
        const int32_t rc =
            AacRdrOpenFile64(&reader, reinterpret_cast<const char *>(file), &kScoutOps, &params);
        AacRdrStreamInfo info{};
        if (reader != nullptr && rc == AACRDR_OK && file->pull.flow == GST_FLOW_OK &&
            AacRdrGetStreamInfo(reader, &info) == AACRDR_OK && SameSizing(info, self->info)) {
            GST_DEBUG_OBJECT(self, "walker %u starts at offset %" G_GUINT64_FORMAT, i, start);
            me.first = start;
            me.table.Start(start, walk.End() - start);
            me.state.store(kWalkerWalking, std::memory_order_release);
            WalkOn(self, i, reader, &file->pull);
        } else {
            found = FALSE;
        }
    }
    if (!found) {
        me.state.store(kWalkerFailed, std::memory_order_release);
        WakeUnitWaiter(self);
    }
    if (reader != nullptr) {
        gKoAacRdrCloseFile(reader);
    }
    PullFileRelease(&file->pull);
    delete file;
    return nullptr;
}

// Bytes of stream for each walker (up to kMostWalkers).
constexpr guint64 kWalkPart = 512 * 1024;

// Raw and ADIF, on the counting thread: a reader opened with the open's budget walks the units
// one by one from unit 1, each sized once, while walkers started further on walk the rest;
// the walk's table takes their sizes as they come, so the streaming thread delivers by them
// instead of sizing the units again. The reader that walked from unit 1 (the count, the chain's,
// in *count) once the chain reached the end of the stream; null after a failure or a stop.
AacRdr *WalkUnits(GstAacRdrDemux *self, guint32 *count, guint64 *bytes) {
    UnitWalk &walk = *self->walk;
    g_atomic_int_set(&self->walkersStop, 0);
    for (guint32 i = 1; i < walk.Walkers(); ++i) {
        self->walkers[i] = g_thread_new("aacrdr-walk", Scout, new ScoutJob{self, i});
    }
    AacRdr *reader = nullptr;
    const int32_t rc = OpenPulled(&reader, &self->counterFile, self->walkBudget);
    gboolean walked = FALSE;
    if (reader != nullptr && rc == AACRDR_OK && self->counterFile.flow == GST_FLOW_OK) {
        walked = WalkOn(self, 0, reader, &self->counterFile) != kWalkerFailed;
    } else {
        walk.At(0).state.store(kWalkerFailed, std::memory_order_release);
        WakeUnitWaiter(self);
    }
    // Until the chain ends (or a walker on it fails); then the walkers off it stop.
    while (walked && !g_atomic_int_get(&self->counterStop) && !walk.Total(count, bytes)) {
        bool running = false;
        for (guint32 i = 0; i < walk.Walkers(); ++i) {
            const int state = walk.At(i).state.load(std::memory_order_acquire);
            running = running || state == kWalkerSearching || state == kWalkerWalking;
        }
        if (!running) {
            walked = FALSE;
            break;
        }
        g_usleep(200);
    }
    g_atomic_int_set(&self->walkersStop, 1);
    for (guint32 i = 1; i < walk.Walkers(); ++i) {
        g_thread_join(self->walkers[i]);
        self->walkers[i] = nullptr;
    }
    if (walked && !g_atomic_int_get(&self->counterStop) && walk.Total(count, bytes)) {
        return reader;
    }
    if (reader != nullptr) {
        gKoAacRdrCloseFile(reader);
    }
    return nullptr;
}

// The counting thread: a reader over the whole file (for raw and ADIF, one that walked every
// unit). When the count it gives changes the duration, applications are told.
gpointer CountFrames(gpointer data) {
    auto *self = static_cast<GstAacRdrDemux *>(data);
    AacRdr *reader = nullptr;
    guint32 walked = 0;
    guint64 walkedBytes = 0;
    if (self->walkUnits) {
        reader = WalkUnits(self, &walked, &walkedBytes);
    } else {
        const int32_t rc = OpenPulled(&reader, &self->counterFile, G_MAXUINT64);
        if (reader != nullptr && (rc != AACRDR_OK || self->counterFile.flow != GST_FLOW_OK)) {
            gKoAacRdrCloseFile(reader);  // a flush or an upstream failure: counted again later
            reader = nullptr;
        }
    }
    gboolean changed = FALSE;
    GST_OBJECT_LOCK(self);
    if (reader != nullptr) {
        AacRdrStreamDetails details{};
        details.structSize = sizeof details;
        AacRdrGetStreamDetails(reader, &details);
        if (self->walkUnits) {
            CountedByWalk(&details, walked, walkedBytes);
        }
        const GstClockTime duration = StreamDuration(reader, details.info);
        changed = duration != self->duration;
        self->duration = duration;
        self->exactReader = reader;
        self->exactCount = walked;
        self->exactBytes = walkedBytes;
    }
    self->counting = FALSE;
    g_cond_broadcast(&self->countCond);
    GST_OBJECT_UNLOCK(self);
    if (changed) {
        gst_element_post_message(GST_ELEMENT(self),
                                 gst_message_new_duration_changed(GST_OBJECT(self)));
    }
    return nullptr;
}

// Raw and ADIF: the table the counting thread fills as it walks the units, from the open's
// first unit on; the units the open measured are the stream's reader's, which kept their sizes.
void StartUnitTable(GstAacRdrDemux *self) {
    self->walkUnits = self->form == AAC_FORMAT_RAW || self->form == AAC_FORMAT_ADIF;
    if (!self->walkUnits) {
        return;
    }
    GST_OBJECT_LOCK(self);
    self->walkBudget = self->scanLimit == G_MAXUINT32 ? G_MAXUINT64 : self->scanLimit;
    GST_OBJECT_UNLOCK(self);
    const guint64 first = self->details.streamOffset + self->info.headerLen;
    const guint64 trailing = self->info.trailingTagBytes;
    const guint64 end = self->file.size > first + trailing ? self->file.size - trailing : first;
    // A walker for each kWalkPart of the stream, as many as leave a processor to the streaming
    // thread.
    // Over a limited link only walker 0, which reads in order: walkers further on would make the
    // download jump about.
    const guint64 processors = self->pullLimited ? 1 : guint64(MAX(g_get_num_processors(), 2) - 1);
    self->walk->Start(
        guint32(MIN(MIN((end - first) / kWalkPart, guint64(kMostWalkers)), processors)), first,
        end);
    self->unitsFrom = self->info.scannedFrames + 1;
    PullFileStart(&self->unitFile, self->sinkpad, self->file.size, nullptr, self->pullLimited);
}

// Starts the count when the open's was an estimate and no count runs or waits to be taken.
void StartCounting(GstAacRdrDemux *self) {
    if (self->info.frameCountExact) {
        return;
    }
    GST_OBJECT_LOCK(self);
    const gboolean idle = !self->counting && self->exactReader == nullptr;
    if (idle) {
        self->counting = TRUE;
    }
    GST_OBJECT_UNLOCK(self);
    if (!idle) {
        return;
    }
    if (self->counter != nullptr) {
        g_thread_join(self->counter);
    }
    g_atomic_int_set(&self->counterStop, 0);
    PullFileStart(&self->counterFile, self->sinkpad, self->file.size, &self->counterStop,
                  self->pullLimited);
    StartUnitTable(self);
    self->counter = g_thread_new("aacrdr-count", CountFrames, self);
}

// Hands the stream to the counting reader once it is ready (`wait`: wait for it). TRUE when
// the stream's reader now has the exact count.
gboolean TakeExactReader(GstAacRdrDemux *self, gboolean wait) {
    if (self->info.frameCountExact) {
        return TRUE;
    }
    GST_OBJECT_LOCK(self);
    // A flush (a seek, the pipeline stopping) ends the wait: the task must stop at once.
    while (wait && self->counting && !GST_PAD_IS_FLUSHING(self->sinkpad)) {
        g_cond_wait_until(&self->countCond, GST_OBJECT_GET_LOCK(self),
                          g_get_monotonic_time() + 10 * G_TIME_SPAN_MILLISECOND);
    }
    AacRdr *exact = self->exactReader;
    self->exactReader = nullptr;
    const guint32 walked = self->exactCount;
    const guint64 walkedBytes = self->exactBytes;
    GST_OBJECT_UNLOCK(self);
    if (exact == nullptr) {
        return FALSE;
    }
    gKoAacRdrCloseFile(self->reader);
    self->reader = exact;
    self->activeFile = &self->counterFile;
    self->counterFile.stop = nullptr;  // the streaming thread's reads stop at a flush
    AacRdrStreamDetails details{};
    details.structSize = sizeof details;
    AacRdrGetStreamDetails(exact, &details);
    if (self->walkUnits) {
        CountedByWalk(&details, walked, walkedBytes);
    }
    self->details = details;
    self->info = details.info;
    AacRdrGetPartCount(exact, &self->partCount);
    self->capsPartFirst = 0;  // the parts are looked up again
    self->nextPartFirst = 0;
    GST_INFO_OBJECT(self, "%s: %u frames, counted", self->location, self->info.frameCount);
    return TRUE;
}

void StopCounting(GstAacRdrDemux *self) {
    g_atomic_int_set(&self->counterStop, 1);
    if (self->counter != nullptr) {
        g_thread_join(self->counter);
        self->counter = nullptr;
    }
    GST_OBJECT_LOCK(self);
    AacRdr *exact = self->exactReader;
    self->exactReader = nullptr;
    self->counting = FALSE;
    GST_OBJECT_UNLOCK(self);
    if (exact != nullptr) {
        gKoAacRdrCloseFile(exact);
    }
}

// Takes the stream the reader opened: refuses what cannot be handed on, then sends the
// stream-start (in upstream's group), the caps and, with the segment, the tags. FALSE with
// `flow` set (after posting an error) when it refuses. The reader is the host's still.
gboolean SetUpStream(GstAacRdrDemux *self, AacRdr *reader, GstFlowReturn *flow) {
    AacRdrStreamDetails details{};
    details.structSize = sizeof details;
    AacRdrGetStreamDetails(reader, &details);
    const AacRdrStreamInfo &info = details.info;
    const int32_t form = gKoAacframetype(reader);
    self->form = form;
    const char *refusal = nullptr;
    if (info.sampleRate == 0 || info.samplesPerFrame == 0) {
        refusal = "the stream gives no sampling rate or frame length";
    } else if (form != AAC_FORMAT_ADTS && info.configLen == 0) {
        refusal = "the stream header gives no decoder configuration to hand on";
    } else if (info.scannedFrames == 0) {
        refusal = "holds no frame";
    }
    if (refusal != nullptr) {
        PostReadError(self, refusal, AACRDR_OK);
        *flow = GST_FLOW_ERROR;
        return FALSE;
    }
    self->details = details;
    self->info = info;
    const GstClockTime duration = StreamDuration(reader, info);
    GST_OBJECT_LOCK(self);
    self->opened = TRUE;
    self->duration = duration;
    GST_OBJECT_UNLOCK(self);
    GST_INFO_OBJECT(self, "%s: %u Hz, %u samples per frame, %u frames (%s), %u config bytes",
                    self->location, info.sampleRate, info.samplesPerFrame, info.frameCount,
                    info.frameCountExact ? "exact" : "estimated", info.configLen);

    // Upstream's stream-start, when it sent one, goes on as it came (its stream id, group and
    // stream object, which playbin3's and the adaptive demuxers' parsebin match pads by);
    // otherwise the element starts a stream of its own.
    GstEvent *start = self->started
                          ? nullptr
                          : gst_pad_get_sticky_event(self->sinkpad, GST_EVENT_STREAM_START, 0);
    if (start == nullptr && !self->started) {
        gchar *streamId = gst_pad_create_stream_id(self->srcpad, GST_ELEMENT(self), nullptr);
        start = gst_event_new_stream_start(streamId);
        g_free(streamId);
        GST_OBJECT_LOCK(self);
        const guint groupId = self->haveGroupId ? self->groupId : gst_util_group_id_next();
        GST_OBJECT_UNLOCK(self);
        gst_event_set_group_id(start, groupId);
    }
    if (start != nullptr) {
        gst_pad_push_event(self->srcpad, start);
    }
    self->started = TRUE;
    self->partCount = 1;
    AacRdrGetPartCount(reader, &self->partCount);
    self->capsPart = 0;
    self->capsPartFirst = 0;  // found with the first frame
    self->nextPartFirst = 0;
    // With several parts the frames go out as ADTS, each saying its format.
    self->stripAdts = form == AAC_FORMAT_ADTS && self->partCount == 1 && StripsAdtsHeaders(details);
    const bool adtsOut = form == AAC_FORMAT_ADTS && !self->stripAdts;
    GstCaps *caps = SourceCaps(details, adtsOut);
    gst_pad_set_caps(self->srcpad, caps);
    gst_caps_unref(caps);
    if (self->tags != nullptr) {
        gst_tag_list_unref(self->tags);
    }
    self->tags = ReadTags(reader);
    self->tagsPending = TRUE;

    self->segment.duration = duration;
    self->needSegment = TRUE;
    return TRUE;
}

// Whether upstream says its bytes come over a limited link (HTTP through a download buffer).
gboolean UpstreamBandwidthLimited(GstPad *sinkpad) {
    GstQuery *query = gst_query_new_scheduling();
    GstSchedulingFlags flags = GstSchedulingFlags(0);
    if (gst_pad_peer_query(sinkpad, query)) {
        gst_query_parse_scheduling(query, &flags, nullptr, nullptr, nullptr);
    }
    gst_query_unref(query);
    return (flags & GST_SCHEDULING_FLAG_BANDWIDTH_LIMITED) != 0;
}

// Opens the reader over the upstream's bytes and sets up the source pad. FALSE with `flow`
// set when it cannot: GST_FLOW_ERROR after posting an error, or GST_FLOW_FLUSHING.
gboolean OpenStream(GstAacRdrDemux *self, GstFlowReturn *flow) {
    if (self->location == nullptr) {
        self->location = UpstreamLocation(self->sinkpad);
    }
    gint64 size = -1;
    if (!gst_pad_peer_query_duration(self->sinkpad, GST_FORMAT_BYTES, &size) || size < 0) {
        PostReadError(self, "the upstream element does not tell the stream's size", AACRDR_OK);
        *flow = GST_FLOW_ERROR;
        return FALSE;
    }
    self->pullLimited = UpstreamBandwidthLimited(self->sinkpad);
    PullFileStart(&self->file, self->sinkpad, guint64(size), nullptr, self->pullLimited);
    self->activeFile = &self->file;
    GST_OBJECT_LOCK(self);
    const guint64 budget = self->scanLimit == G_MAXUINT32 ? G_MAXUINT64 : self->scanLimit;
    GST_OBJECT_UNLOCK(self);
    AacRdr *reader = nullptr;
    const int32_t rc = OpenPulled(&reader, &self->file, budget);
    if (self->file.flow != GST_FLOW_OK) {
        // Interrupted (a flush, or upstream failed): what the reader saw is not the file.
        if (reader != nullptr) {
            gKoAacRdrCloseFile(reader);
        }
        *flow = PullFailure(self);
        return FALSE;
    }
    if (rc != AACRDR_OK) {
        PostReadError(self, "cannot be read as AAC", rc);
        *flow = GST_FLOW_ERROR;
        return FALSE;
    }
    if (!SetUpStream(self, reader, flow)) {
        gKoAacRdrCloseFile(reader);
        return FALSE;
    }
    self->reader = reader;
    return TRUE;
}

// Skips frame n, which cannot go out, with a warning; the frames after it still can.
GstFlowReturn LeaveOut(GstAacRdrDemux *self, guint32 n, const char *why) {
    GST_ELEMENT_WARNING(self, STREAM, DEMUX, ("%s: frame %u %s; left out", self->location, n, why),
                        (nullptr));
    self->nextFrame = n + 1;
    self->discont = TRUE;
    return GST_FLOW_OK;
}

// Reads the next frame into a buffer of its own (*out; null for a frame left out).
// Bytes of the ADTS header (7, or 9 with its CRC word) that open the frame at `p`, by the
// library's header reader; 0 when they are no header.
gsize AdtsHeaderBytes(const guint8 *p, gsize size) {
    AacRdrAdtsHeader header;
    header.structSize = sizeof header;
    if (AacRdrParseAdtsHeader(p, guint32(MIN(size, G_MAXUINT32)), &header) != AACRDR_OK) {
        return 0;
    }
    return header.headerBytes;
}

// What the table gave for a unit.
enum class Walked { kNotHeld, kHeld, kTooLong, kEnd, kFailed };

// Raw and ADIF, from the units the counting thread walked: unit n's bytes (*bytes, *size),
// read by the size the walk found; the streaming thread waits for the walk when it is not that
// far yet. kNotHeld when the table does not hold the unit and never will (before the units it
// begins with, past the end of the stream, after the walk failed): the reader reads it then.
Walked TakeWalkedUnit(GstAacRdrDemux *self, guint32 n, const guint8 **bytes, gsize *size,
                      GstFlowReturn *flow) {
    if (!self->walkUnits || n < self->unitsFrom) {
        return Walked::kNotHeld;
    }
    guint64 offset = 0;
    guint32 unitSize = 0;
    UnitWalk::Found found = self->walk->Find(n, &offset, &unitSize);
    if (found == UnitWalk::Found::kNotYet) {
        GST_OBJECT_LOCK(self);
        while (found == UnitWalk::Found::kNotYet && self->counting &&
               !GST_PAD_IS_FLUSHING(self->sinkpad)) {
            g_atomic_int_set(&self->unitsWanted, 1);
            found = self->walk->Find(n, &offset, &unitSize);
            if (found != UnitWalk::Found::kNotYet) {
                break;
            }
            g_cond_wait_until(&self->countCond, GST_OBJECT_GET_LOCK(self),
                              g_get_monotonic_time() + 10 * G_TIME_SPAN_MILLISECOND);
            found = self->walk->Find(n, &offset, &unitSize);
        }
        g_atomic_int_set(&self->unitsWanted, 0);
        GST_OBJECT_UNLOCK(self);
    }
    if (found == UnitWalk::Found::kPastEnd) {
        TakeExactReader(self, TRUE);
        return Walked::kEnd;
    }
    if (found != UnitWalk::Found::kHeld) {
        if (GST_PAD_IS_FLUSHING(self->sinkpad)) {
            *flow = GST_FLOW_FLUSHING;
            return Walked::kFailed;
        }
        return Walked::kNotHeld;  // the walk failed: the reader reads it
    }
    if (unitSize > AACRDR_MAX_SAMPLE_SIZE) {
        return Walked::kTooLong;
    }
    self->unitFile.flow = GST_FLOW_OK;
    const guint8 *data = PullPeek(&self->unitFile, offset, unitSize);
    if (data == nullptr) {
        if (self->unitFile.flow == GST_FLOW_FLUSHING) {
            *flow = GST_FLOW_FLUSHING;
        } else if (self->unitFile.flow != GST_FLOW_OK) {
            PostReadError(self,
                          std::string("reading from upstream failed (") +
                              gst_flow_get_name(self->unitFile.flow) + ")",
                          AACRDR_OK);
            *flow = GST_FLOW_ERROR;
        } else {
            PostReadError(self, "frame " + std::to_string(n) + " cannot be read", AACRDR_ERR_READ);
            *flow = GST_FLOW_ERROR;
        }
        return Walked::kFailed;
    }
    *bytes = data;
    *size = unitSize;
    return Walked::kHeld;
}

// Frame n, of `size` bytes at `bytes`, goes out in a buffer of its own size, timed from its
// number.
GstFlowReturn DeliverFrame(GstAacRdrDemux *self, guint32 n, GstClockTime pts, const guint8 *bytes,
                           gsize size, GstBuffer **out) {
    GstBuffer *buffer = gst_buffer_new_memdup(bytes, size);
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DTS(buffer) = pts;
    GST_BUFFER_DURATION(buffer) = FrameTime(self, guint64(n) + 1) - pts;
    GST_BUFFER_OFFSET(buffer) = guint64(n - 1) * self->info.samplesPerFrame;
    GST_BUFFER_OFFSET_END(buffer) = guint64(n) * self->info.samplesPerFrame;
    if (self->discont) {
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        self->discont = FALSE;
    }
    self->nextFrame = n + 1;
    self->segment.position = pts;
    *out = buffer;
    return GST_FLOW_OK;
}

GstFlowReturn TakeFrame(GstAacRdrDemux *self, GstBuffer **out) {
    if (self->segment.rate < 0 && self->nextFrame > self->chunkEnd) {
        // The chunk is out: the one before it next.
        if (self->chunkFirst <= self->reverseFirst) {
            return GST_FLOW_EOS;
        }
        self->chunkEnd = self->chunkFirst - 1;
        self->chunkFirst = self->chunkEnd >= self->reverseFirst + kReverseChunk - 1
                               ? self->chunkEnd - kReverseChunk + 1
                               : self->reverseFirst;
        self->nextFrame = self->chunkFirst;
        self->discont = TRUE;
        return GST_FLOW_CUSTOM_SUCCESS;  // the chunk before goes out on its own
    }
    const guint32 n = self->nextFrame;
    const GstClockTime pts = FrameTime(self, n);
    if (self->segment.rate > 0 && GST_CLOCK_TIME_IS_VALID(self->segment.stop) &&
        pts >= self->segment.stop) {
        return GST_FLOW_EOS;
    }
    const guint8 *unit = nullptr;
    gsize unitSize = 0;
    GstFlowReturn walked = GST_FLOW_OK;
    switch (TakeWalkedUnit(self, n, &unit, &unitSize, &walked)) {
        case Walked::kHeld:
            return DeliverFrame(self, n, pts, unit, unitSize, out);
        case Walked::kTooLong:
            return LeaveOut(self, n, "is a damaged chunk longer than any frame (AACRDR_ERR_FAIL)");
        case Walked::kEnd:
            return GST_FLOW_EOS;
        case Walked::kFailed:
            return walked;
        case Walked::kNotHeld:
            break;
    }
    if (self->form == AAC_FORMAT_ADTS && !self->info.frameCountExact && n != self->readNext &&
        n > self->info.scannedFrames && !TakeExactReader(self, TRUE) &&
        GST_PAD_IS_FLUSHING(self->sinkpad)) {
        // Past the open's measurement the estimate only guesses which frame has a number: a
        // jump there (a seek, backwards playback) waits for the exact count, which comes
        // within milliseconds, so that its frames are the ones their numbers say.
        return GST_FLOW_FLUSHING;
    }
    // The frame lands in the element's own block, and goes out in a buffer of its own size.
    AacRdrSampleReq req{n, 0, self->frame};
    self->activeFile->flow = GST_FLOW_OK;
    int32_t rc = gKoAacRdrReadSample(self->reader, &req);
    if (rc == AACRDR_ERR_END && !self->info.frameCountExact) {
        // The open's count was an estimate: the counting reader knows where the stream ends.
        if (!TakeExactReader(self, TRUE)) {
            if (GST_PAD_IS_FLUSHING(self->sinkpad)) {
                return GST_FLOW_FLUSHING;
            }
        } else {
            req = AacRdrSampleReq{n, 0, self->frame};
            self->activeFile->flow = GST_FLOW_OK;
            rc = gKoAacRdrReadSample(self->reader, &req);
        }
    }
    if (self->activeFile->flow != GST_FLOW_OK) {
        return PullFailure(self);  // flushing: the frame is read again after the seek
    }
    if (rc == AACRDR_ERR_END) {
        return GST_FLOW_EOS;
    }
    if (rc == AACRDR_ERR_FAIL) {
        // A damaged chunk too long to be a frame: nothing was consumed.
        return LeaveOut(self, n, "is a damaged chunk longer than any frame (AACRDR_ERR_FAIL)");
    }
    if (rc != AACRDR_OK) {
        PostReadError(self, "frame " + std::to_string(n) + " cannot be read", rc);
        return GST_FLOW_ERROR;
    }
    self->readNext = n + 1;
    gsize skip = 0;
    if (self->stripAdts) {
        // The header, 7 bytes, 9 with its CRC.
        skip = AdtsHeaderBytes(self->frame, req.size);
        if (skip == 0 || req.size <= skip) {
            return LeaveOut(self, n, "is too short for its header");
        }
    }
    return DeliverFrame(self, n, pts, self->frame + skip, req.size - skip, out);
}

// Takes up to kFramesPerPush frames and pushes them downstream in one list: the per-buffer
// cost of a push is most of the element's time. The result is the push's, or else why the
// reading stopped.
GstFlowReturn PushFrames(GstAacRdrDemux *self) {
    GstBufferList *list = gst_buffer_list_new_sized(kFramesPerPush);
    GstFlowReturn flow = GST_FLOW_OK;
    while (flow == GST_FLOW_OK && gst_buffer_list_length(list) < kFramesPerPush) {
        if (self->partCount > 1 &&
            (self->nextFrame < self->capsPartFirst || self->nextFrame >= self->nextPartFirst)) {
            // A new format part: its caps go out before its first frame.
            const guint32 part = PartOf(self, self->nextFrame);
            if (part != self->capsPart || self->capsPartFirst == 0) {
                if (gst_buffer_list_length(list) != 0) {
                    break;
                }
                AacRdrPart facts{};
                facts.structSize = sizeof facts;
                AacRdrGetPart(self->reader, part, &facts);
                GstCaps *caps = part == 0 ? SourceCaps(self->details, true) : PartCaps(self, facts);
                gst_pad_set_caps(self->srcpad, caps);
                gst_caps_unref(caps);
                self->capsPart = part;
            }
            self->capsPartFirst = PartFirstFrame(self, self->capsPart);
            self->nextPartFirst = self->capsPart + 1 < self->partCount
                                      ? PartFirstFrame(self, self->capsPart + 1)
                                      : G_MAXUINT32;
        }
        GstBuffer *buffer = nullptr;
        flow = TakeFrame(self, &buffer);
        if (buffer != nullptr) {
            gst_buffer_list_add(list, buffer);
        }
        if (flow == GST_FLOW_CUSTOM_SUCCESS) {
            flow = GST_FLOW_OK;  // a reverse chunk ended: push what it gave
            break;
        }
    }
    if (flow == GST_FLOW_FLUSHING || gst_buffer_list_length(list) == 0) {
        gst_buffer_list_unref(list);
        return flow;
    }
    const GstFlowReturn pushed = gst_pad_push_list(self->srcpad, list);
    return pushed != GST_FLOW_OK ? pushed : flow;
}

void ApplySeek(GstAacRdrDemux *self, GstEvent *seek, bool again = false);

// Pushes the tags when they changed: the file's own, with upstream's global tags merged in
// (the file's win where both have a field), and upstream's stream tags as they came.
void PushTags(GstAacRdrDemux *self) {
    GST_OBJECT_LOCK(self);
    const gboolean pending = self->tagsPending || self->upstreamTagsChanged;
    GstTagList *upGlobal =
        self->upstreamGlobalTags != nullptr ? gst_tag_list_ref(self->upstreamGlobalTags) : nullptr;
    GstTagList *upStream =
        self->upstreamStreamTags != nullptr ? gst_tag_list_ref(self->upstreamStreamTags) : nullptr;
    const gboolean upChanged = self->upstreamTagsChanged;
    self->upstreamTagsChanged = FALSE;
    GST_OBJECT_UNLOCK(self);
    if (pending) {
        GstTagList *global = gst_tag_list_merge(self->tags, upGlobal, GST_TAG_MERGE_KEEP);
        if (global != nullptr && !gst_tag_list_is_empty(global)) {
            gst_tag_list_set_scope(global, GST_TAG_SCOPE_GLOBAL);
            gst_pad_push_event(self->srcpad, gst_event_new_tag(global));
        } else if (global != nullptr) {
            gst_tag_list_unref(global);
        }
        if (upChanged && upStream != nullptr) {
            gst_pad_push_event(self->srcpad, gst_event_new_tag(gst_tag_list_ref(upStream)));
        }
        self->tagsPending = FALSE;
    }
    if (upGlobal != nullptr) {
        gst_tag_list_unref(upGlobal);
    }
    if (upStream != nullptr) {
        gst_tag_list_unref(upStream);
    }
}

void Loop(gpointer data) {
    auto *self = static_cast<GstAacRdrDemux *>(data);
    GstFlowReturn flow = GST_FLOW_OK;
    if (self->reader == nullptr) {
        if (!OpenStream(self, &flow)) {
            gst_pad_pause_task(self->sinkpad);
            if (flow == GST_FLOW_ERROR) {
                gst_pad_push_event(self->srcpad, gst_event_new_eos());
            }
            return;
        }
    }
    if (!self->info.frameCountExact && !TakeExactReader(self, FALSE)) {
        StartCounting(self);  // again after a flush stopped it
    }
    // A seek without flushing, or one that came before the stream was open.
    GST_OBJECT_LOCK(self);
    GstEvent *seek = self->pendingSeek;
    self->pendingSeek = nullptr;
    GST_OBJECT_UNLOCK(self);
    if (seek != nullptr) {
        ApplySeek(self, seek);
        gst_event_unref(seek);
    }
    if (self->reverseEndPending) {
        if (!TakeExactReader(self, TRUE) && GST_PAD_IS_FLUSHING(self->sinkpad)) {
            return;  // a new seek or a stop: it decides
        }
        self->reverseEndPending = FALSE;
        GstEvent *again = self->reverseSeek;
        self->reverseSeek = nullptr;
        if (self->info.frameCountExact && again != nullptr) {
            self->segment = self->reverseBefore;
            GST_OBJECT_LOCK(self);
            self->segment.duration = self->duration;
            GST_OBJECT_UNLOCK(self);
            ApplySeek(self, again, true);
        }
        if (again != nullptr) {
            gst_event_unref(again);
        }
    }
    if (self->needSegment) {
        GstEvent *segment = gst_event_new_segment(&self->segment);
        if (self->seqnum != GST_SEQNUM_INVALID) {
            gst_event_set_seqnum(segment, self->seqnum);
        }
        gst_pad_push_event(self->srcpad, segment);
        self->needSegment = FALSE;
    }
    PushTags(self);
    flow = PushFrames(self);
    if (flow == GST_FLOW_OK) {
        return;
    }
    GST_DEBUG_OBJECT(self, "pausing: %s", gst_flow_get_name(flow));
    gst_pad_pause_task(self->sinkpad);
    if (flow == GST_FLOW_EOS) {
        if ((self->segment.flags & GST_SEGMENT_FLAG_SEGMENT) != 0) {
            const gint64 stop = GST_CLOCK_TIME_IS_VALID(self->segment.stop)
                                    ? gint64(self->segment.stop)
                                    : gint64(self->duration);
            GstMessage *done =
                gst_message_new_segment_done(GST_OBJECT(self), GST_FORMAT_TIME, stop);
            gst_message_set_seqnum(done, self->seqnum);
            gst_element_post_message(GST_ELEMENT(self), done);
            GstEvent *event = gst_event_new_segment_done(GST_FORMAT_TIME, stop);
            gst_event_set_seqnum(event, self->seqnum);
            gst_pad_push_event(self->srcpad, event);
        } else {
            GstEvent *eos = gst_event_new_eos();
            if (self->seqnum != GST_SEQNUM_INVALID) {
                gst_event_set_seqnum(eos, self->seqnum);
            }
            gst_pad_push_event(self->srcpad, eos);
        }
    } else if (flow == GST_FLOW_ERROR) {
        gst_pad_push_event(self->srcpad, gst_event_new_eos());  // the error is posted
    } else if (flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS) {
        GST_ELEMENT_FLOW_ERROR(self, flow);
        gst_pad_push_event(self->srcpad, gst_event_new_eos());
    }
}

// The unit a seek's segment begins with: the one that holds its start, or, for a key-unit seek
// that snaps, the unit start before or after it, where the segment then begins (every unit is
// a key unit). `unitAt` and `timeOf` are the stream's time arithmetic.
template <typename UnitAt, typename TimeOf>
guint64 SeekUnit(GstSegment *segment, GstSeekFlags flags, UnitAt unitAt, TimeOf timeOf) {
    guint64 n = unitAt(GstClockTime(segment->start));
    if ((flags & GST_SEEK_FLAG_KEY_UNIT) != 0 &&
        (flags & (GST_SEEK_FLAG_SNAP_BEFORE | GST_SEEK_FLAG_SNAP_AFTER)) != 0) {
        if ((flags & GST_SEEK_FLAG_SNAP_AFTER) != 0 && timeOf(n) < GstClockTime(segment->start)) {
            ++n;
        }
        segment->start = segment->time = segment->position = timeOf(n);
    }
    return n;
}

// Moves the segment and the next frame to where `seek` asks; under the stream lock, with the
// stream open.
void ApplySeek(GstAacRdrDemux *self, GstEvent *seek, bool again) {
    gdouble rate = 1.0;
    GstFormat format = GST_FORMAT_UNDEFINED;
    GstSeekFlags flags = GST_SEEK_FLAG_NONE;
    GstSeekType startType = GST_SEEK_TYPE_NONE, stopType = GST_SEEK_TYPE_NONE;
    gint64 start = 0, stop = 0;
    gst_event_parse_seek(seek, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    const guint32 seqnum = gst_event_get_seqnum(seek);
    const GstSegment before = self->segment;
    GstSegment segment = self->segment;
    gboolean update = FALSE;
    gst_segment_do_seek(&segment, rate, format, flags, startType, start, stopType, stop, &update);
    const guint64 n = SeekUnit(
        &segment, flags, [self](GstClockTime t) { return FrameAtTime(self, t); },
        [self](guint64 unit) { return FrameTime(self, unit); });
    const guint32 frame = guint32(MIN(n, guint64(G_MAXUINT32)));
    if ((flags & GST_SEEK_FLAG_SEGMENT) != 0 && !again) {
        GstMessage *msg =
            gst_message_new_segment_start(GST_OBJECT(self), GST_FORMAT_TIME, gint64(segment.start));
        gst_message_set_seqnum(msg, seqnum);
        gst_element_post_message(GST_ELEMENT(self), msg);
    }
    self->segment = segment;
    self->seqnum = seqnum;
    self->nextFrame = frame;
    self->needSegment = TRUE;
    self->discont = TRUE;
    self->reverseEndPending = FALSE;
    gst_event_replace(&self->reverseSeek, nullptr);
    if (segment.rate < 0) {
        // Backwards: chunks of frames in order, the chunks from the end of the segment to its
        // start, each opening with a discontinuity.
        self->reverseFirst = frame;
        guint64 last = 0;
        if (GST_CLOCK_TIME_IS_VALID(segment.stop) && segment.stop > 0) {
            last = FrameAtTime(self, GstClockTime(segment.stop) - 1);
        } else {
            // The last frame is the exact count's. A seek with flushing comes here while the
            // pad flushes, when no wait can be: the streaming task waits instead (Loop).
            const gboolean exact = self->info.frameCountExact;
            TakeExactReader(self, TRUE);
            last = self->info.frameCount;
            if (!exact) {
                // The segment's end and position came from the estimated duration: the seek is
                // applied again once the count is there (at once, or by the streaming task).
                self->reverseEndPending = TRUE;
                self->reverseSeek = gst_event_ref(seek);
                self->reverseBefore = before;
            }
        }
        last = MAX(MIN(last, guint64(G_MAXUINT32)), guint64(frame));
        self->chunkEnd = guint32(last);
        self->chunkFirst = guint32(ReverseChunkFirst(frame, last));
        self->nextFrame = self->chunkFirst;
    }
}

// A header of an HTTP response (souphttpsrc's "http-headers" structure), its name in any case;
// null when the response does not carry it.
const gchar *HttpResponseHeader(const GstStructure *httpHeaders, const char *wanted) {
    const GValue *field = gst_structure_get_value(httpHeaders, "response-headers");
    if (field == nullptr || !GST_VALUE_HOLDS_STRUCTURE(field)) {
        return nullptr;
    }
    const GstStructure *response = gst_value_get_structure(field);
    for (gint i = 0, n = gst_structure_n_fields(response); i < n; ++i) {
        const gchar *name = gst_structure_nth_field_name(response, guint(i));
        const GValue *value = gst_structure_get_value(response, name);
        if (g_ascii_strcasecmp(name, wanted) == 0 && G_VALUE_HOLDS_STRING(value)) {
            return g_value_get_string(value);
        }
    }
    return nullptr;
}

// Whether an HTTP response shows that the server serves byte ranges: a partial answer, or
// "Accept-Ranges: bytes".
gboolean ServesByteRanges(const GstStructure *httpHeaders) {
    guint status = 0;
    if (gst_structure_get_uint(httpHeaders, "http-status-code", &status) && status == 206) {
        return TRUE;
    }
    const gchar *ranges = HttpResponseHeader(httpHeaders, "Accept-Ranges");
    return ranges != nullptr && g_ascii_strcasecmp(ranges, "bytes") == 0;
}

// The Content-Length of an HTTP response; 0 when not told.
guint64 HttpContentLength(const GstStructure *httpHeaders) {
    const gchar *length = HttpResponseHeader(httpHeaders, "Content-Length");
    return length != nullptr ? g_ascii_strtoull(length, nullptr, 10) : 0;
}

// Whether upstream seeks in bytes (a file through a queue, HTTP with ranges).
gboolean UpstreamSeeksInBytes(GstAacRdrDemux *self) {
    GstQuery *query = gst_query_new_seeking(GST_FORMAT_BYTES);
    gboolean seekable = FALSE;
    if (gst_pad_peer_query(self->sinkpad, query)) {
        gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
    }
    gst_query_unref(query);
    return seekable;
}

// Sends upstream the seek in bytes of a seek of the element's own (taking `bytes`).
gboolean SendPushSeek(GstAacRdrDemux *self, GstEvent *bytes) {
    const gboolean ok = gst_pad_push_event(self->sinkpad, bytes);
    if (!ok) {
        GST_OBJECT_LOCK(self);
        self->pushSeekPending = FALSE;
        GST_OBJECT_UNLOCK(self);
    }
    return ok;
}

// Sends a seek in bytes upstream by `Send` (which takes `bytes`), from a thread of its own when
// `fromOwnThread`: without flushing, the streaming thread may be held downstream (a sink waiting
// in PAUSED) while upstream waits for it, and the caller must never wait on downstream.
template <gboolean (*Send)(GstAacRdrDemux *, GstEvent *)>
gboolean SendUpstreamSeek(GstAacRdrDemux *self, GstEvent *bytes, bool fromOwnThread) {
    if (!fromOwnThread) {
        return Send(self, bytes);
    }
    gst_element_call_async(
        GST_ELEMENT(self),
        [](GstElement *element, gpointer data) {
            Send(GST_AACRDR_DEMUX(element), gst_event_ref(static_cast<GstEvent *>(data)));
        },
        bytes, reinterpret_cast<GDestroyNotify>(gst_event_unref));
    return TRUE;
}

gboolean PushBackwardsSeek(GstAacRdrDemux *self, GstEvent *event);
void CancelBackwardsSteps(GstAacRdrDemux *self);

// The indexed unit start to read on from to reach unit `n` after a byte seek (under the object
// lock). The splitter finds an ADTS frame there only by the frames after it: one of its own
// format, two when it is not the format the splitter last met. So across format parts the
// start is at least three units before the end of its part (or its part's first unit).
bool ResyncStart(const GstAacRdrDemux *self, guint64 n, guint64 *from, guint64 *offset) {
    const PushParts &parts = *self->pushPartTable;
    guint64 want = n;
    for (;;) {
        if (!self->unitIndex->Before(want, from, offset)) {
            return false;
        }
        if (parts.Count() < 2 || *from == 1) {
            return true;
        }
        const size_t k = parts.PartOf(*from);
        const guint64 last = parts.LastUnitOf(k);
        if (*from + 2 <= last || *from == parts[k].firstUnit) {
            return true;
        }
        want = MAX(parts[k].firstUnit, last - 2);
        if (want >= *from) {
            want = *from - 1;
        }
    }
}

// Push mode: the start of unit `unit`, and the unit that holds time `t`, across the format
// parts met (one part's arithmetic when the table tells nothing).
GstClockTime PushUnitTime(const GstAacRdrDemux *self, guint64 unit) {
    return self->pushPartTable->Empty() ? FrameStart(self->info, unit)
                                        : self->pushPartTable->TimeOf(unit);
}

guint64 PushUnitAt(const GstAacRdrDemux *self, GstClockTime t) {
    return self->pushPartTable->Empty() ? FrameAt(self->info, t) : self->pushPartTable->UnitAt(t);
}

// Push mode: a seek in time becomes one in bytes. The unit that holds the time is found by
// exact sample arithmetic; upstream is asked for the bytes from the latest unit start seen at
// or before it (the furthest one seen, for a unit beyond them), and the units from there to
// the one asked for are dropped, so the frames and their times are the pulled element's. For
// ADTS beyond what was seen, the bytes are where the unit is estimated to lie (from the
// average frame of the stream's start): the splitter finds the next confirmed header there,
// and the frames after it are timed from the unit estimated.
gboolean PushSeekInBytes(GstAacRdrDemux *self, GstEvent *event) {
    GST_OBJECT_LOCK(self);
    const gboolean opened = self->opened;
    GST_OBJECT_UNLOCK(self);
    const bool timeUpstream =
        self->haveUpstreamSegment && self->upstreamSegment.format == GST_FORMAT_TIME;
    if (!opened || !self->pushStarted || timeUpstream || self->info.sampleRate == 0 ||
        self->info.samplesPerFrame == 0 || !UpstreamSeeksInBytes(self)) {
        GST_DEBUG_OBJECT(self, "upstream cannot seek this stream");
        return FALSE;
    }
    gdouble rate = 1.0;
    GstFormat format = GST_FORMAT_UNDEFINED;
    GstSeekFlags flags = GST_SEEK_FLAG_NONE;
    GstSeekType startType = GST_SEEK_TYPE_NONE, stopType = GST_SEEK_TYPE_NONE;
    gint64 start = 0, stop = 0;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    if (rate < 0.0) {
        return PushBackwardsSeek(self, event);
    }
    GstSegment segment = self->segment;
    gboolean update = FALSE;
    gst_segment_do_seek(&segment, rate, format, flags, startType, start, stopType, stop, &update);
    const guint64 n = SeekUnit(
        &segment, flags, [self](GstClockTime t) { return PushUnitAt(self, t); },
        [self](guint64 unit) { return PushUnitTime(self, unit); });
    // Across format parts, the units are told apart by the table of the parts met.
    const gboolean partsKnown = !self->pushParts || !self->pushPartTable->Empty();
    guint64 from = 0, offset = 0;
    GST_OBJECT_LOCK(self);
    const guint64 furthest = self->unitIndex->Furthest();
    // Once the stream's end was read with its units counted, every unit is among those seen:
    // a unit beyond them lies past the end.
    const bool allSeen = self->rev.total != 0 && furthest >= self->rev.total;
    const gboolean exact = partsKnown && ResyncStart(self, n, &from, &offset) &&
                           (self->form != AAC_FORMAT_ADTS || n <= furthest || allSeen);
    const gboolean fromTheStart = self->rangesDoubtful;
    const guint64 httpLength = self->httpLength;
    GST_OBJECT_UNLOCK(self);
    if (fromTheStart) {
        // Only the first byte is sure to be served: the units are counted again from there.
        // That byte must be upstream's first too: a tag demuxer in front (upstream's length
        // is not the server's) would ask the server for the bytes after its tag.
        gint64 upstreamLength = -1;
        if (!partsKnown ||
            !gst_pad_peer_query_duration(self->sinkpad, GST_FORMAT_BYTES, &upstreamLength) ||
            httpLength == 0 || guint64(upstreamLength) != httpLength) {
            GST_DEBUG_OBJECT(self,
                             "upstream may not serve byte ranges, and cannot be read again "
                             "from its first byte");
            return FALSE;
        }
        from = 1;
        offset = 0;
    } else if (!exact) {
        if (self->form != AAC_FORMAT_ADTS || self->info.scannedFrames == 0) {
            GST_DEBUG_OBJECT(self, "no unit start known to seek to");
            return FALSE;
        }
        offset = self->details.streamOffset +
                 gst_util_uint64_scale(n - 1, self->info.scannedBytes, self->info.scannedFrames);
    }
    GST_DEBUG_OBJECT(self,
                     "seek to unit %" G_GUINT64_FORMAT ": bytes from %" G_GUINT64_FORMAT
                     " (%s unit %" G_GUINT64_FORMAT "; units seen: %" G_GUINT64_FORMAT ")",
                     n, offset, exact ? "the start of" : "estimated for", exact ? from : n,
                     furthest);
    // Upstream always flushes (the bytes on their way are the old position's); for a seek
    // without flushing, its flush stops at the element, and the frames already handed on
    // play out before the new segment.
    GstEvent *bytes = gst_event_new_seek(
        1.0, GST_FORMAT_BYTES, GstSeekFlags((flags & GST_SEEK_FLAG_ACCURATE) | GST_SEEK_FLAG_FLUSH),
        GST_SEEK_TYPE_SET, gint64(offset), GST_SEEK_TYPE_NONE, -1);
    gst_event_set_seqnum(bytes, gst_event_get_seqnum(event));
    // The streaming thread may be held downstream: the request waits under the object lock
    // for upstream's segment, which comes after the flush. Backwards playback ends.
    CancelBackwardsSteps(self);
    GST_OBJECT_LOCK(self);
    self->pushSeekPending = TRUE;
    self->pushSeekExact = exact || fromTheStart;
    self->pushSeekKeepsDownstream = (flags & GST_SEEK_FLAG_FLUSH) == 0;
    self->pushSeekSegment = segment;
    self->pushSeekFrame = n;
    self->pushSeekFrom = from;
    self->pushSeekSeqnum = gst_event_get_seqnum(event);
    GST_OBJECT_UNLOCK(self);
    // Upstream's flush would not reach downstream: a seek without one goes from a thread of
    // its own.
    return SendUpstreamSeek<SendPushSeek>(self, bytes, (flags & GST_SEEK_FLAG_FLUSH) == 0);
}

// A seek with flushing interrupts the streaming task and carries itself out; one without
// flushing is left to the task, so the caller never waits on a task that downstream holds.
// Whether a seek leaves a segment to play: its start not past its stop, where a stop (or
// start) the seek leaves as it was is the current segment's. GStreamer's segment arithmetic
// takes no seek that ends before it begins (a forward seek to 7 s after a backwards one that
// stopped at 5 s, say).
bool SeekLeavesASegment(const GstSegment &current, GstSeekType startType, gint64 start,
                        GstSeekType stopType, gint64 stop) {
    const auto resolve = [&current](GstSeekType type, gint64 value, guint64 kept) -> gint64 {
        switch (type) {
            case GST_SEEK_TYPE_SET:
                return value;
            case GST_SEEK_TYPE_END:
                return current.duration == guint64(-1) ? -1 : gint64(current.duration) + value;
            default:
                return kept == guint64(-1) ? -1 : gint64(kept);
        }
    };
    const gint64 from = resolve(startType, start, current.start);
    const gint64 to = resolve(stopType, stop, current.stop);
    return from < 0 || to < 0 || from <= to;
}

gboolean HandleSeek(GstAacRdrDemux *self, GstEvent *event) {
    gdouble rate = 1.0;
    GstFormat format = GST_FORMAT_UNDEFINED;
    GstSeekFlags flags = GST_SEEK_FLAG_NONE;
    GstSeekType startType = GST_SEEK_TYPE_NONE, stopType = GST_SEEK_TYPE_NONE;
    gint64 start = 0, stop = 0;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    if (format != GST_FORMAT_TIME || rate == 0.0) {
        GST_DEBUG_OBJECT(self, "refusing a seek that is not in time");
        return FALSE;
    }
    if (!SeekLeavesASegment(self->segment, startType, start, stopType, stop)) {
        GST_DEBUG_OBJECT(self, "refusing a seek whose start lies past its stop");
        return FALSE;
    }
    if (GST_PAD_MODE(self->sinkpad) != GST_PAD_MODE_PULL) {
        // Push mode: upstream seeks in time when it can (an adaptive source, a demuxer);
        // else, for ADTS, in bytes.
        if (gst_pad_push_event(self->sinkpad, gst_event_ref(event))) {
            return TRUE;
        }
        return PushSeekInBytes(self, event);
    }
    if ((flags & GST_SEEK_FLAG_FLUSH) == 0) {
        GST_OBJECT_LOCK(self);
        gst_event_replace(&self->pendingSeek, event);
        GST_OBJECT_UNLOCK(self);
        gst_pad_start_task(self->sinkpad, Loop, self, nullptr);  // when it stopped at the end
        return TRUE;
    }
    const guint32 seqnum = gst_event_get_seqnum(event);
    GstEvent *flushStart = gst_event_new_flush_start();
    gst_event_set_seqnum(flushStart, seqnum);
    gst_pad_push_event(self->srcpad, gst_event_ref(flushStart));
    gst_pad_push_event(self->sinkpad, flushStart);

    GST_PAD_STREAM_LOCK(self->sinkpad);
    GST_OBJECT_LOCK(self);
    // This one supersedes a seek still waiting; before the stream is open it waits itself.
    gst_event_replace(&self->pendingSeek, self->reader == nullptr ? event : nullptr);
    GST_OBJECT_UNLOCK(self);
    if (self->reader != nullptr) {
        ApplySeek(self, event);
    }
    GstEvent *flushStop = gst_event_new_flush_stop(TRUE);
    gst_event_set_seqnum(flushStop, seqnum);
    gst_pad_push_event(self->srcpad, gst_event_ref(flushStop));
    gst_pad_push_event(self->sinkpad, flushStop);
    gst_pad_start_task(self->sinkpad, Loop, self, nullptr);
    GST_PAD_STREAM_UNLOCK(self->sinkpad);
    return TRUE;
}

gboolean SrcEvent(GstPad *pad, GstObject *parent, GstEvent *event) {
    auto *self = GST_AACRDR_DEMUX(parent);
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
        const gboolean ok = HandleSeek(self, event);
        gst_event_unref(event);
        return ok;
    }
    return gst_pad_event_default(pad, parent, event);
}

gboolean SrcQuery(GstPad *pad, GstObject *parent, GstQuery *query) {
    auto *self = GST_AACRDR_DEMUX(parent);
    switch (GST_QUERY_TYPE(query)) {
        case GST_QUERY_DURATION: {
            GstFormat format;
            gst_query_parse_duration(query, &format, nullptr);
            GST_OBJECT_LOCK(self);
            const gboolean known = self->opened && format == GST_FORMAT_TIME &&
                                   GST_CLOCK_TIME_IS_VALID(self->duration);
            const GstClockTime duration = self->duration;
            GST_OBJECT_UNLOCK(self);
            if (!known) {
                // Pushed in time (an adaptive source, a demuxer), upstream may know it.
                return format == GST_FORMAT_TIME &&
                       GST_PAD_MODE(self->sinkpad) == GST_PAD_MODE_PUSH &&
                       gst_pad_peer_query(self->sinkpad, query);
            }
            gst_query_set_duration(query, GST_FORMAT_TIME, gint64(duration));
            return TRUE;
        }
        case GST_QUERY_SEEKING: {
            GstFormat format;
            gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
            if (format != GST_FORMAT_TIME) {
                return FALSE;
            }
            if (GST_PAD_MODE(self->sinkpad) == GST_PAD_MODE_PUSH) {
                // Seeks go upstream in time when it takes them, else in bytes.
                gboolean seekable = FALSE;
                if (gst_pad_peer_query(self->sinkpad, query)) {
                    gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
                }
                const bool timeUpstream =
                    self->haveUpstreamSegment && self->upstreamSegment.format == GST_FORMAT_TIME;
                if (!seekable && self->pushStarted && !timeUpstream && UpstreamSeeksInBytes(self)) {
                    GST_OBJECT_LOCK(self);
                    const GstClockTime duration = self->duration;
                    GST_OBJECT_UNLOCK(self);
                    gst_query_set_seeking(
                        query, GST_FORMAT_TIME, TRUE, 0,
                        GST_CLOCK_TIME_IS_VALID(duration) ? gint64(duration) : -1);
                }
                return TRUE;
            }
            GST_OBJECT_LOCK(self);
            const gboolean opened = self->opened;
            const GstClockTime duration = self->duration;
            GST_OBJECT_UNLOCK(self);
            gst_query_set_seeking(query, GST_FORMAT_TIME, opened, 0,
                                  opened ? gint64(duration) : -1);
            return TRUE;
        }
        default:
            return gst_pad_query_default(pad, parent, query);
    }
}

gboolean SinkActivate(GstPad *pad, GstObject * /*parent*/) {
    GstQuery *query = gst_query_new_scheduling();
    const gboolean pull = gst_pad_peer_query(pad, query) &&
                          gst_query_has_scheduling_mode_with_flags(query, GST_PAD_MODE_PULL,
                                                                   GST_SCHEDULING_FLAG_SEEKABLE);
    gst_query_unref(query);
    return gst_pad_activate_mode(pad, pull ? GST_PAD_MODE_PULL : GST_PAD_MODE_PUSH, TRUE);
}

// ---- Push mode: the splitter over the bytes upstream pushes ----

// Frames found before the stream is set up: enough for the reader over the stream's first
// bytes to know the configuration, the tags and the frames' average size.
constexpr guint kProbeFrames = 8;
// The most bytes handed to the splitter at once: what it may ask to hold, and a frame.
constexpr gsize kSplitWindow = AACRDR_SPLIT_MAX_HOLD + AACRDR_MAX_SAMPLE_SIZE;

// The time of push-mode frame k after the anchor, in exact sample arithmetic.
GstClockTime PushFrameTime(const GstAacRdrDemux *self, guint64 k) {
    return self->anchor +
           gst_util_uint64_scale(k * self->info.samplesPerFrame, GST_SECOND, self->info.sampleRate);
}

// The frame as it goes out: its header dropped when the stream goes out raw, its timestamp
// and duration from its number. Null for a frame too short for its header.
GstBuffer *DressPushFrame(GstAacRdrDemux *self, GstBuffer *frame) {
    if (self->stripAdts) {
        guint8 head[9] = {};
        const gsize size = gst_buffer_get_size(frame);
        const gsize held = gst_buffer_extract(frame, 0, head, sizeof head);
        const gsize skip = AdtsHeaderBytes(head, held);
        if (skip == 0 || size <= skip) {
            gst_buffer_unref(frame);
            return nullptr;
        }
        GstBuffer *body = gst_buffer_copy_region(frame, GST_BUFFER_COPY_ALL, skip, size - skip);
        gst_buffer_unref(frame);
        frame = body;
    }
    if (GST_CLOCK_TIME_IS_VALID(self->pendingAnchor)) {
        self->anchor = self->pendingAnchor;
        self->pushFrames = 0;
        self->pendingAnchor = GST_CLOCK_TIME_NONE;
    }
    frame = gst_buffer_make_writable(frame);
    const guint64 k = self->pushFrames++;
    const GstClockTime pts = PushFrameTime(self, k);
    GST_BUFFER_PTS(frame) = pts;
    GST_BUFFER_DTS(frame) = pts;
    GST_BUFFER_DURATION(frame) = PushFrameTime(self, k + 1) - pts;
    GST_BUFFER_OFFSET(frame) = GST_BUFFER_OFFSET_NONE;
    GST_BUFFER_OFFSET_END(frame) = GST_BUFFER_OFFSET_NONE;
    GST_BUFFER_FLAG_UNSET(frame, GST_BUFFER_FLAG_DISCONT);
    if (self->discont) {
        GST_BUFFER_FLAG_SET(frame, GST_BUFFER_FLAG_DISCONT);
        self->discont = FALSE;
    }
    self->segment.position = pts;
    return frame;
}

// Sets the stream up from its first bytes, held in `leading`: a reader opened over them in
// memory gives the configuration, the facts and the tags, as it does over the whole file in
// pull mode. The duration is estimated from upstream's length in bytes until the end gives
// the count.
GstFlowReturn StartPushStream(GstAacRdrDemux *self) {
    AacRdrMemFile mem{self->leading->data, self->leading->len, 0};
    const AacRdrOpenParams params{AacRdrMemFileOps(), UINT32_MAX};
    AacRdr *reader = nullptr;
    const int32_t rc = gKoAacRdrOpenFile(&reader, reinterpret_cast<const char *>(&mem), &params);
    if (rc != AACRDR_OK) {
        PostReadError(self, "cannot be read as AAC", rc);
        return GST_FLOW_ERROR;
    }
    GstFlowReturn flow = GST_FLOW_OK;
    const gboolean ok = SetUpStream(self, reader, &flow);
    gKoAacRdrCloseFile(reader);
    if (!ok) {
        return flow;
    }
    // What the reader counted is the first frames; the stream's length in frames is estimated
    // from their average size.
    GstClockTime duration = GST_CLOCK_TIME_NONE;
    gint64 total = -1;
    const bool timeUpstream =
        self->haveUpstreamSegment && self->upstreamSegment.format == GST_FORMAT_TIME;
    if (!timeUpstream && gst_pad_peer_query_duration(self->sinkpad, GST_FORMAT_BYTES, &total) &&
        total > 0 && self->info.scannedFrames != 0 && self->info.scannedBytes != 0) {
        const guint64 start = self->details.streamOffset + self->info.headerLen;
        const guint64 bytes = guint64(total) > start ? guint64(total) - start : 0;
        const guint64 frames =
            gst_util_uint64_scale_round(bytes, self->info.scannedFrames, self->info.scannedBytes);
        duration = gst_util_uint64_scale(frames * self->info.samplesPerFrame, GST_SECOND,
                                         self->info.sampleRate);
    }
    GST_OBJECT_LOCK(self);
    self->duration = duration;
    GST_OBJECT_UNLOCK(self);
    if (timeUpstream) {
        // A demuxer's or an adaptive source's segment: its times hold; the frames are timed
        // from the upstream buffer that carries the first of them.
        self->segment = self->upstreamSegment;
        if (!GST_CLOCK_TIME_IS_VALID(self->pendingAnchor)) {
            self->pendingAnchor = GstClockTime(self->segment.start);
        }
    } else {
        gst_segment_init(&self->segment, GST_FORMAT_TIME);
        self->segment.duration = duration;
        self->pendingAnchor = 0;
        // Counted from unit 1: the first format part (unless a later one already came among
        // the first frames, whose place the table then cannot tell).
        GstCaps *caps = gst_pad_get_current_caps(self->srcpad);
        if (caps != nullptr && !self->pushParts && self->unitsKnown &&
            self->pushPartTable->Enter(1, self->info.sampleRate, self->info.samplesPerFrame, caps,
                                       self->stripAdts)) {
            self->pushPartNow = 0;
        }
        if (caps != nullptr) {
            gst_caps_unref(caps);
        }
    }
    gst_pad_push_event(self->srcpad, gst_event_new_segment(&self->segment));
    self->needSegment = FALSE;
    PushTags(self);
    self->pushStarted = TRUE;
    g_byte_array_set_size(self->leading, 0);
    return GST_FLOW_OK;
}

// A frame that starts a new format part in push mode: new caps from its header, and the
// time anchor moved to its start.
void NewPushPart(GstAacRdrDemux *self, GstBuffer *frame) {
    guint8 head[9] = {0};
    const gsize got = gst_buffer_extract(frame, 0, head, sizeof head);
    AacRdrAdtsHeader header{};
    header.structSize = sizeof header;
    if (AacRdrParseAdtsHeader(head, guint32(got), &header) != AACRDR_OK) {
        return;
    }
    if (GST_CLOCK_TIME_IS_VALID(self->pendingAnchor)) {
        self->anchor = self->pendingAnchor;
        self->pushFrames = 0;
        self->pendingAnchor = GST_CLOCK_TIME_NONE;
    }
    self->anchor = PushFrameTime(self, self->pushFrames);
    self->pushFrames = 0;
    self->info.sampleRate = header.sampleRate;
    self->info.samplesPerFrame = 1024 * header.rawBlocks;
    AacRdrPart part{};
    part.sampleRate = header.sampleRate;
    part.channels = header.channels;
    GstCaps *caps = PartCaps(self, part);
    gst_pad_set_caps(self->srcpad, caps);
    gst_caps_unref(caps);
    // Stripped headers would leave the new part's frames without their format.
    self->stripAdts = FALSE;
}

// A new format part met at `unit` in the units counted from the stream's start: entered in
// the table with the caps its frames go out with.
void EnterPushPart(GstAacRdrDemux *self, guint64 unit, GstBuffer *frame) {
    guint8 head[9] = {0};
    const gsize got = gst_buffer_extract(frame, 0, head, sizeof head);
    AacRdrAdtsHeader header{};
    header.structSize = sizeof header;
    if (AacRdrParseAdtsHeader(head, guint32(got), &header) != AACRDR_OK) {
        return;
    }
    AacRdrPart part{};
    part.sampleRate = header.sampleRate;
    part.channels = header.channels;
    GstCaps *caps = PartCaps(self, part);
    // Stripped headers would leave the new part's frames without their format.
    if (self->pushPartTable->Enter(unit, header.sampleRate, 1024 * header.rawBlocks, caps, FALSE)) {
        GST_DEBUG_OBJECT(self, "format part %" G_GSIZE_FORMAT " from unit %" G_GUINT64_FORMAT,
                         self->pushPartTable->Count(), unit);
    }
    gst_caps_unref(caps);
}

// The frames from unit `unit` on go out as part `index` of the table gives them: its caps,
// and times from its start by its own arithmetic.
void ApplyPushPart(GstAacRdrDemux *self, gsize index, guint64 unit) {
    const PushPart &p = (*self->pushPartTable)[index];
    GST_DEBUG_OBJECT(self, "unit %" G_GUINT64_FORMAT " on: format part %" G_GSIZE_FORMAT, unit,
                     index + 1);
    self->info.sampleRate = p.rate;
    self->info.samplesPerFrame = p.samplesPerFrame;
    self->stripAdts = p.stripAdts;
    GstCaps *current = gst_pad_get_current_caps(self->srcpad);
    if (current == nullptr || !gst_caps_is_equal(current, p.caps)) {
        gst_pad_set_caps(self->srcpad, p.caps);
    }
    if (current != nullptr) {
        gst_caps_unref(current);
    }
    self->anchor = p.start;
    self->pushFrames = unit - p.firstUnit;
    self->pendingAnchor = GST_CLOCK_TIME_NONE;
    self->pushPartNow = index;
}

// The splitter's next answer on the bytes the adapter holds (`final`: no bytes follow them),
// with the bytes it skips dropped. `keepLeading`: the stream is not set up yet, and the bytes
// up to the end of a frame are kept for the reader.
AacRdrSplit NextSplit(GstAacRdrDemux *self, gboolean final, gboolean keepLeading) {
    const gsize avail = gst_adapter_available(self->adapter);
    const gsize len = MIN(avail, kSplitWindow);
    const guint8 *data =
        len != 0 ? static_cast<const guint8 *>(gst_adapter_map(self->adapter, len)) : nullptr;
    AacRdrSplit split{};
    split.structSize = sizeof split;
    AacRdrSplitterNext(self->splitter, data, guint32(len), final && len == avail, &split);
    if (keepLeading && data != nullptr) {
        const gsize keep = split.skip + (split.kind == AACRDR_SPLIT_FRAME ? split.size : 0);
        g_byte_array_append(self->leading, data, guint(keep));
    }
    if (data != nullptr) {
        gst_adapter_unmap(self->adapter);
    }
    gst_adapter_flush(self->adapter, split.skip);
    self->pushOffset += split.skip;
    return split;
}

// Cuts what the adapter holds into frames and pushes them, in one list. `final`: no more
// bytes come (the end of the stream).
GstFlowReturn SplitAndPush(GstAacRdrDemux *self, gboolean final) {
    GstBufferList *out = gst_buffer_list_new();
    GstFlowReturn flow = GST_FLOW_OK;
    for (;;) {
        if (gst_adapter_available(self->adapter) == 0 && !final) {
            break;
        }
        // The stream's first bytes are kept for the reader: every byte up to the last frame.
        const AacRdrSplit split = NextSplit(self, final, !self->pushStarted);
        if (split.kind == AACRDR_SPLIT_FRAME) {
            GstBuffer *frame = gst_adapter_take_buffer(self->adapter, split.size);
            const guint64 unit = self->pushUnit++;
            const bool newFormat = (split.flags & AACRDR_SPLIT_NEW_FORMAT) != 0 && unit > 1;
            if (newFormat) {
                self->pushParts = TRUE;
            }
            // Counted on from the units counted before: a new format past them is a new part
            // (one among them is the splitter's after a byte seek: the part is known).
            PushParts &parts = *self->pushPartTable;
            const bool counted = self->unitsKnown && unit <= parts.Counted() + 1;
            const bool tracked = counted && !parts.Empty();
            if (tracked && newFormat && unit > parts.Counted()) {
                EnterPushPart(self, unit, frame);
            }
            if (counted) {
                parts.NoteCounted(unit);
            }
            if (self->unitsKnown && (!self->pushParts || tracked)) {
                GST_OBJECT_LOCK(self);  // a seek reads the index on the application's thread
                self->unitIndex->Note(unit, self->pushOffset);
                GST_OBJECT_UNLOCK(self);
            }
            self->pushOffset += split.size;
            if (self->pushStarted && unit < self->dropBefore) {
                gst_buffer_unref(frame);  // before the unit a seek asked for
                continue;
            }
            // A new format part: the frames before it go out under the old caps, the part's
            // caps before its first frame, and its frames are timed at its own rate.
            const gsize partNow = tracked ? parts.PartOf(unit) : G_MAXSIZE;
            const bool switchPart = tracked && partNow != self->pushPartNow;
            if (self->pushStarted &&
                (switchPart || (!tracked && (split.flags & AACRDR_SPLIT_NEW_FORMAT) != 0 &&
                                self->pushFrames != 0))) {
                if (gst_buffer_list_length(out) != 0) {
                    flow = gst_pad_push_list(self->srcpad, out);
                    out = gst_buffer_list_new();
                    if (flow != GST_FLOW_OK) {
                        gst_buffer_unref(frame);
                        break;
                    }
                }
                if (switchPart) {
                    ApplyPushPart(self, partNow, unit);
                } else {
                    NewPushPart(self, frame);
                    self->pushPartNow = G_MAXSIZE;
                }
            }
            if (self->pushStarted && GST_CLOCK_TIME_IS_VALID(self->dropBeforeTime) &&
                !GST_CLOCK_TIME_IS_VALID(self->pendingAnchor)) {
                if (PushFrameTime(self, self->pushFrames + 1) <= self->dropBeforeTime) {
                    ++self->pushFrames;
                    gst_buffer_unref(frame);
                    continue;
                }
                self->dropBeforeTime = GST_CLOCK_TIME_NONE;
            }
            if (self->pushStarted) {
                if (GstBuffer *dressed = DressPushFrame(self, frame)) {
                    gst_buffer_list_add(out, dressed);
                }
                continue;
            }
            gst_buffer_list_add(self->probeFrames, frame);
            if (gst_buffer_list_length(self->probeFrames) < kProbeFrames) {
                continue;
            }
        } else if (split.kind == AACRDR_SPLIT_SKIP) {
            continue;
        } else if (split.kind == AACRDR_SPLIT_END) {
            gst_adapter_clear(self->adapter);
            if (self->pushStarted || gst_buffer_list_length(self->probeFrames) == 0) {
                break;
            }
        } else if (!final || self->pushStarted || gst_buffer_list_length(self->probeFrames) == 0) {
            break;  // more bytes are wanted
        }
        // Enough frames (or all there are) to set the stream up.
        flow = StartPushStream(self);
        if (flow != GST_FLOW_OK) {
            break;
        }
        for (guint i = 0; i < gst_buffer_list_length(self->probeFrames); ++i) {
            GstBuffer *frame = gst_buffer_ref(gst_buffer_list_get(self->probeFrames, i));
            if (GstBuffer *dressed = DressPushFrame(self, frame)) {
                gst_buffer_list_add(out, dressed);
            }
        }
        gst_buffer_list_remove(self->probeFrames, 0, gst_buffer_list_length(self->probeFrames));
        if (split.kind == AACRDR_SPLIT_END) {
            break;
        }
    }
    if (flow == GST_FLOW_OK && final && !self->pushStarted) {
        PostReadError(self, "holds no frame", AACRDR_OK);
        flow = GST_FLOW_ERROR;
    }
    if (gst_buffer_list_length(out) == 0) {
        gst_buffer_list_unref(out);
        return flow;
    }
    const GstFlowReturn pushed = gst_pad_push_list(self->srcpad, out);
    return flow != GST_FLOW_OK ? flow : pushed;
}

// At the end of a stream from its first byte, the frames counted are the exact count: the
// duration is set from them (a new format part's frames at its own rate, from the time the
// part starts), and applications are told when it differs from the estimate.
void FinishPushStream(GstAacRdrDemux *self) {
    if (!self->pushStarted || self->estimatedTimes || !self->unitsKnown ||
        self->pushUnit <= self->dropBefore ||
        (self->haveUpstreamSegment && self->upstreamSegment.format == GST_FORMAT_TIME)) {
        return;
    }
    const GstClockTime exact = PushFrameTime(self, self->pushFrames);
    GST_OBJECT_LOCK(self);
    const gboolean changed = self->duration != exact;
    self->duration = exact;
    GST_OBJECT_UNLOCK(self);
    if (changed) {
        gst_element_post_message(GST_ELEMENT(self),
                                 gst_message_new_duration_changed(GST_OBJECT(self)));
    }
}

// ---- Push mode: backwards playback (see push_backwards.h) ----

// The segment a backwards seek asks for over a stream of `duration` (GST_CLOCK_TIME_NONE: not
// known, and then nothing is clipped to it), with its first unit and the unit at its stop
// (G_MAXUINT64 without a stop: the stream's last). As the pulled element works them out.
void BackwardsSegmentOf(const GstAacRdrDemux *self, const BackwardsAsk &ask, GstClockTime duration,
                        GstSegment *segment, guint64 *first, guint64 *wantLast) {
    *segment = ask.base;
    segment->duration = GST_CLOCK_TIME_IS_VALID(duration) ? duration : GST_CLOCK_TIME_NONE;
    gboolean update = FALSE;
    gst_segment_do_seek(segment, ask.rate, GST_FORMAT_TIME, ask.flags, ask.startType, ask.start,
                        ask.stopType, ask.stop, &update);
    *first = SeekUnit(
        segment, ask.flags, [self](GstClockTime t) { return FrameAt(self->info, t); },
        [self](guint64 unit) { return FrameStart(self->info, unit); });
    *wantLast = GST_CLOCK_TIME_IS_VALID(segment->stop) && segment->stop > 0
                    ? FrameAt(self->info, GstClockTime(segment->stop) - 1)
                    : G_MAXUINT64;
}

void ClearList(GstBufferList *list) {
    if (gst_buffer_list_length(list) != 0) {
        gst_buffer_list_remove(list, 0, gst_buffer_list_length(list));
    }
}

struct BackwardsStep {
    guint generation;
    guint32 seqnum;
    guint64 offset;
};

// Sends upstream, from a thread of its own, the seek in bytes of the element's next step,
// unless a seek or a stop came since: the streaming thread that asks for it may be upstream's
// own, which the seek has to stop.
void SendBackwardsStep(GstElement *element, gpointer data) {
    auto *self = GST_AACRDR_DEMUX(element);
    const auto *step = static_cast<const BackwardsStep *>(data);
    g_mutex_lock(&self->stepLock);
    GST_OBJECT_LOCK(self);
    const gboolean current = self->rev.generation == step->generation;
    GST_OBJECT_UNLOCK(self);
    gboolean ok = TRUE;
    if (current) {
        GstEvent *bytes =
            gst_event_new_seek(1.0, GST_FORMAT_BYTES, GST_SEEK_FLAG_FLUSH, GST_SEEK_TYPE_SET,
                               gint64(step->offset), GST_SEEK_TYPE_NONE, -1);
        gst_event_set_seqnum(bytes, step->seqnum);
        ok = gst_pad_push_event(self->sinkpad, bytes);
    }
    g_mutex_unlock(&self->stepLock);
    if (!ok) {
        GST_ELEMENT_ERROR(self, STREAM, DEMUX,
                          ("upstream refused the seek in bytes of backwards playback"), (nullptr));
    }
}

// Asks upstream, through the unit index, for the bytes from the latest unit start seen at or
// before `unit`, to read them for `after`; the bytes held or on their way are old.
void StepBackwards(GstAacRdrDemux *self, Backwards after, guint64 unit) {
    guint64 from = 0, offset = 0;
    GST_OBJECT_LOCK(self);
    const bool known = self->unitIndex->Before(unit, &from, &offset);
    const guint32 seqnum = gst_util_seqnum_next();
    self->rev.stepSeqnum = seqnum;
    GST_OBJECT_UNLOCK(self);
    const guint generation = self->rev.runGeneration;
    gst_adapter_clear(self->adapter);
    if (!known) {
        GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("no unit start known to play backwards from"),
                          (nullptr));
        self->rev.phase = Backwards::kDone;
        return;
    }
    GST_DEBUG_OBJECT(self,
                     "backwards: bytes from %" G_GUINT64_FORMAT " (unit %" G_GUINT64_FORMAT
                     ") for unit %" G_GUINT64_FORMAT,
                     offset, from, unit);
    self->rev.phase = Backwards::kAwait;
    self->rev.afterStep = after;
    self->rev.stepFrom = from;
    auto *step = g_new(BackwardsStep, 1);
    *step = BackwardsStep{generation, seqnum, offset};
    gst_element_call_async(GST_ELEMENT(self), SendBackwardsStep, step, g_free);
}

// The end of the segment: its end of segment or the end of the stream, and no more bytes.
GstFlowReturn EndBackwards(GstAacRdrDemux *self) {
    self->rev.phase = Backwards::kDone;
    if (!self->rev.segmentSent) {
        self->segment = self->rev.segment;
        if (!GST_CLOCK_TIME_IS_VALID(self->segment.stop) &&
            !GST_CLOCK_TIME_IS_VALID(self->segment.duration)) {
            self->segment.stop = self->segment.start;  // backwards, a segment needs an end
        }
        GstEvent *segment = gst_event_new_segment(&self->segment);
        gst_event_set_seqnum(segment, self->rev.ask.seqnum);
        gst_pad_push_event(self->srcpad, segment);
        self->rev.segmentSent = TRUE;
    }
    if ((self->segment.flags & GST_SEGMENT_FLAG_SEGMENT) != 0) {
        GST_OBJECT_LOCK(self);
        const GstClockTime duration = self->duration;
        GST_OBJECT_UNLOCK(self);
        const gint64 stop = GST_CLOCK_TIME_IS_VALID(self->segment.stop) ? gint64(self->segment.stop)
                                                                        : gint64(duration);
        GstMessage *done = gst_message_new_segment_done(GST_OBJECT(self), GST_FORMAT_TIME, stop);
        gst_message_set_seqnum(done, self->rev.ask.seqnum);
        gst_element_post_message(GST_ELEMENT(self), done);
        GstEvent *event = gst_event_new_segment_done(GST_FORMAT_TIME, stop);
        gst_event_set_seqnum(event, self->rev.ask.seqnum);
        gst_pad_push_event(self->srcpad, event);
    } else {
        GstEvent *eos = gst_event_new_eos();
        gst_event_set_seqnum(eos, self->rev.ask.seqnum);
        gst_pad_push_event(self->srcpad, eos);
    }
    return GST_FLOW_OK;
}

// The segment's last unit is known (`total`: the stream's units, 0 when its end was not read):
// the segment is worked out with the stream's duration, and the last chunk is asked for.
GstFlowReturn BeginBackwards(GstAacRdrDemux *self, guint64 total) {
    GST_OBJECT_LOCK(self);
    const GstClockTime estimate = self->duration;
    GST_OBJECT_UNLOCK(self);
    const GstClockTime duration = total != 0 ? FrameStart(self->info, total + 1) : estimate;
    PushBackwards &rev = self->rev;
    BackwardsSegmentOf(self, rev.ask, total != 0 ? duration : GST_CLOCK_TIME_NONE, &rev.segment,
                       &rev.first, &rev.wantLast);
    rev.segment.duration = duration;
    guint64 last = total != 0 ? MIN(rev.wantLast, total) : rev.wantLast;
    if (total != 0 && rev.first > total) {
        return EndBackwards(self);  // the segment starts after the stream's end
    }
    last = MAX(last, rev.first);
    rev.chunkEnd = last;
    rev.chunkFirst = ReverseChunkFirst(rev.first, last);
    StepBackwards(self, Backwards::kCollect, rev.chunkFirst);
    return GST_FLOW_OK;
}

// The chunk is collected: it goes out, then the chunk before it is asked for, or the segment
// ends.
GstFlowReturn PushBackwardsChunk(GstAacRdrDemux *self) {
    PushBackwards &rev = self->rev;
    if (!rev.segmentSent) {
        self->segment = rev.segment;
        GstEvent *segment = gst_event_new_segment(&self->segment);
        gst_event_set_seqnum(segment, rev.ask.seqnum);
        gst_pad_push_event(self->srcpad, segment);
        rev.segmentSent = TRUE;
    }
    GstBufferList *list = rev.chunk;
    rev.chunk = gst_buffer_list_new_sized(kReverseChunk);
    GstFlowReturn flow = GST_FLOW_OK;
    if (gst_buffer_list_length(list) != 0) {
        flow = gst_pad_push_list(self->srcpad, list);
    } else {
        gst_buffer_list_unref(list);
    }
    if (flow != GST_FLOW_OK) {
        // Downstream flushes (a new seek, which sets the element anew) or has failed.
        rev.phase = Backwards::kDone;
        gst_adapter_clear(self->adapter);
        return flow;
    }
    if (rev.chunkFirst <= rev.first) {
        gst_adapter_clear(self->adapter);
        return EndBackwards(self);
    }
    rev.chunkEnd = rev.chunkFirst - 1;
    rev.chunkFirst = ReverseChunkFirst(rev.first, rev.chunkEnd);
    StepBackwards(self, Backwards::kCollect, rev.chunkFirst);
    return GST_FLOW_OK;
}

// A unit read while going backwards: noted on the way to the segment's last unit, dropped
// before the chunk, collected in it (as the pulled element gives it).
GstFlowReturn BackwardsUnit(GstAacRdrDemux *self, GstBuffer *frame, guint64 unit) {
    PushBackwards &rev = self->rev;
    if (rev.phase == Backwards::kScan) {
        gst_buffer_unref(frame);
        return unit >= rev.wantLast ? BeginBackwards(self, 0) : GST_FLOW_OK;
    }
    if (unit < rev.chunkFirst) {
        gst_buffer_unref(frame);
        return GST_FLOW_OK;
    }
    if (self->stripAdts) {
        guint8 head[9] = {};
        const gsize size = gst_buffer_get_size(frame);
        const gsize skip = AdtsHeaderBytes(head, gst_buffer_extract(frame, 0, head, sizeof head));
        if (skip == 0 || size <= skip) {
            gst_buffer_unref(frame);
            GST_ELEMENT_WARNING(self, STREAM, DEMUX,
                                ("%s: frame %" G_GUINT64_FORMAT " is too short for its header; "
                                 "left out",
                                 self->location, unit),
                                (nullptr));
            return unit >= rev.chunkEnd ? PushBackwardsChunk(self) : GST_FLOW_OK;
        }
        GstBuffer *body = gst_buffer_copy_region(frame, GST_BUFFER_COPY_ALL, skip, size - skip);
        gst_buffer_unref(frame);
        frame = body;
    }
    frame = gst_buffer_make_writable(frame);
    const GstClockTime pts = FrameStart(self->info, unit);
    GST_BUFFER_PTS(frame) = pts;
    GST_BUFFER_DTS(frame) = pts;
    GST_BUFFER_DURATION(frame) = FrameStart(self->info, unit + 1) - pts;
    GST_BUFFER_OFFSET(frame) = (unit - 1) * self->info.samplesPerFrame;
    GST_BUFFER_OFFSET_END(frame) = unit * self->info.samplesPerFrame;
    if (gst_buffer_list_length(rev.chunk) == 0) {
        GST_BUFFER_FLAG_SET(frame, GST_BUFFER_FLAG_DISCONT);
    } else {
        GST_BUFFER_FLAG_UNSET(frame, GST_BUFFER_FLAG_DISCONT);
    }
    self->segment.position = pts;
    gst_buffer_list_add(rev.chunk, frame);
    return unit >= rev.chunkEnd ? PushBackwardsChunk(self) : GST_FLOW_OK;
}

// Cuts what the adapter holds into units while going backwards (`final`: the stream's end).
GstFlowReturn SplitBackwards(GstAacRdrDemux *self, gboolean final) {
    const auto reading = [self] {
        return self->rev.phase == Backwards::kScan || self->rev.phase == Backwards::kCollect;
    };
    while (reading()) {
        if (gst_adapter_available(self->adapter) == 0 && !final) {
            break;
        }
        const AacRdrSplit split = NextSplit(self, final, FALSE);
        if (split.kind == AACRDR_SPLIT_FRAME) {
            GstBuffer *frame = gst_adapter_take_buffer(self->adapter, split.size);
            const guint64 unit = self->pushUnit++;
            if ((split.flags & AACRDR_SPLIT_NEW_FORMAT) != 0 && unit > 1) {
                // A new format part: its units are not one part's arithmetic.
                self->pushParts = TRUE;
                gst_buffer_unref(frame);
                GST_ELEMENT_WARNING(
                    self, STREAM, DEMUX,
                    ("%s: the stream changes format; backwards playback ends", self->location),
                    (nullptr));
                gst_adapter_clear(self->adapter);
                return EndBackwards(self);
            }
            GST_OBJECT_LOCK(self);
            self->unitIndex->Note(unit, self->pushOffset);
            GST_OBJECT_UNLOCK(self);
            self->pushOffset += split.size;
            const GstFlowReturn flow = BackwardsUnit(self, frame, unit);
            if (flow != GST_FLOW_OK) {
                return flow;
            }
        } else if (split.kind == AACRDR_SPLIT_END) {
            gst_adapter_clear(self->adapter);
            break;
        } else if (split.kind != AACRDR_SPLIT_SKIP) {
            break;  // more bytes are wanted
        }
    }
    return GST_FLOW_OK;
}

// Upstream's bytes while going backwards.
GstFlowReturn BackwardsChain(GstAacRdrDemux *self, GstBuffer *buffer) {
    switch (self->rev.phase) {
        case Backwards::kAwait:
            gst_buffer_unref(buffer);  // from before the step's seek
            return GST_FLOW_OK;
        case Backwards::kDone:
            gst_buffer_unref(buffer);
            return GST_FLOW_EOS;  // upstream stops until the next seek
        default:
            gst_adapter_push(self->adapter, buffer);
            return SplitBackwards(self, FALSE);
    }
}

// Upstream's end while going backwards (TRUE: it goes no further). On the way to the
// segment's last unit, the end is the stream's: the last chunk ends there.
gboolean BackwardsAtEnd(GstAacRdrDemux *self) {
    PushBackwards &rev = self->rev;
    if (rev.phase == Backwards::kOff) {
        return FALSE;
    }
    if (rev.phase == Backwards::kScan || rev.phase == Backwards::kCollect) {
        SplitBackwards(self, TRUE);
    }
    if (rev.phase == Backwards::kScan || rev.phase == Backwards::kCollect) {
        const guint64 total = self->pushUnit - 1;
        GST_OBJECT_LOCK(self);
        rev.total = total;
        GST_OBJECT_UNLOCK(self);
        if (rev.phase == Backwards::kScan) {
            BeginBackwards(self, total);
        } else {
            PushBackwardsChunk(self);  // the stream ends inside the chunk
        }
    }
    return TRUE;
}

// The bytes after a seek of the element's own start (`at`: their offset; `unit`: the unit
// starting there).
void RestartBackwardsBytes(GstAacRdrDemux *self, guint64 at, guint64 unit) {
    gst_adapter_clear(self->adapter);
    AacRdrSplitterReset(self->splitter, AACRDR_SPLIT_RESET_SEEK);
    self->pushOffset = at;
    self->pushUnit = unit;
    self->unitsKnown = TRUE;
    self->dropBefore = 0;
    self->dropBeforeTime = GST_CLOCK_TIME_NONE;
}

// Upstream's segment in bytes while a backwards seek is on its way or under way: TRUE when it
// is backwards playback's (the application's seek, or a step), or belongs to no seek of the
// element's; FALSE for the forward seek that ends backwards playback, and when playing forwards.
gboolean BackwardsSegment(GstAacRdrDemux *self, const GstSegment *segment, guint32 seqnum) {
    PushBackwards &rev = self->rev;
    enum { kNone, kRequest, kStep, kForward } take = kNone;
    BackwardsRequest request{};
    GST_OBJECT_LOCK(self);
    const auto ours = [&](guint32 wanted) {
        return wanted != GST_SEQNUM_INVALID && (seqnum == wanted || rev.flushedSeqnum == wanted);
    };
    if (rev.requested && ours(rev.request.ask.seqnum)) {
        take = kRequest;
        request = rev.request;
        rev.requested = FALSE;
    } else if (rev.phase == Backwards::kAwait && ours(rev.stepSeqnum)) {
        take = kStep;
    } else if (rev.phase != Backwards::kOff && self->pushSeekPending &&
               ours(self->pushSeekSeqnum)) {
        take = kForward;
    }
    GST_LOG_OBJECT(self, "segment %u (after the flush of %u): %s", seqnum, rev.flushedSeqnum,
                   take == kRequest   ? "backwards playback starts"
                   : take == kStep    ? "a step of backwards playback"
                   : take == kForward ? "a forward seek ends backwards playback"
                                      : "no seek of backwards playback's");
    if (take != kNone) {
        rev.flushedSeqnum = GST_SEQNUM_INVALID;
    }
    GST_OBJECT_UNLOCK(self);
    const guint64 at = guint64(MAX(segment->start, gint64(0)));
    switch (take) {
        case kRequest: {
            RestartBackwardsBytes(self, at, request.stepFrom);
            rev.runGeneration = request.generation;
            rev.ask = request.ask;
            rev.segmentSent = FALSE;
            ClearList(rev.chunk);
            GST_OBJECT_LOCK(self);
            const guint64 total = rev.total;
            GST_OBJECT_UNLOCK(self);
            if (request.after == Backwards::kScan) {
                BackwardsSegmentOf(self, rev.ask, GST_CLOCK_TIME_NONE, &rev.segment, &rev.first,
                                   &rev.wantLast);
                GST_OBJECT_LOCK(self);
                rev.segment.duration = self->duration;  // the estimate, until the end is read
                GST_OBJECT_UNLOCK(self);
                rev.phase = Backwards::kScan;
                return TRUE;
            }
            // The last chunk's units are known: its bytes are these.
            const GstClockTime duration =
                total != 0 ? FrameStart(self->info, total + 1) : GST_CLOCK_TIME_NONE;
            BackwardsSegmentOf(self, rev.ask, duration, &rev.segment, &rev.first, &rev.wantLast);
            GST_OBJECT_LOCK(self);
            rev.segment.duration = total != 0 ? duration : self->duration;
            GST_OBJECT_UNLOCK(self);
            if (total != 0 && rev.first > total) {
                EndBackwards(self);
                return TRUE;
            }
            const guint64 last =
                MAX(total != 0 ? MIN(rev.wantLast, total) : rev.wantLast, rev.first);
            rev.chunkEnd = last;
            rev.chunkFirst = ReverseChunkFirst(rev.first, last);
            rev.phase = Backwards::kCollect;
            return TRUE;
        }
        case kStep:
            RestartBackwardsBytes(self, at, rev.stepFrom);
            rev.phase = rev.afterStep;
            return TRUE;
        case kForward:
            rev.phase = Backwards::kOff;
            ClearList(rev.chunk);
            return FALSE;
        default:
            return rev.phase != Backwards::kOff;  // a segment of no seek of the element's
    }
}

// Upstream's flush-stop: noted, so that the segment after it is known for its seek's even
// when upstream does not give segments their seek's number. TRUE when the flush is one of
// backwards playback's own, which goes no further.
gboolean BackwardsFlush(GstAacRdrDemux *self, GstEvent *event) {
    const guint32 seqnum = gst_event_get_seqnum(event);
    GST_OBJECT_LOCK(self);
    if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
        self->rev.flushedSeqnum = seqnum;
    }
    const gboolean keep =
        (self->rev.stepSeqnum != GST_SEQNUM_INVALID && seqnum == self->rev.stepSeqnum) ||
        (self->rev.requested && self->rev.request.keeps && seqnum == self->rev.request.ask.seqnum);
    GST_OBJECT_UNLOCK(self);
    return keep;
}

// A seek or a stop: steps of backwards playback not yet sent are not sent, and one being sent
// is waited for, so that what upstream does last is what was asked last.
void CancelBackwardsSteps(GstAacRdrDemux *self) {
    GST_OBJECT_LOCK(self);
    ++self->rev.generation;
    self->rev.requested = FALSE;
    GST_OBJECT_UNLOCK(self);
    g_mutex_lock(&self->stepLock);
    g_mutex_unlock(&self->stepLock);
}

void ResetBackwards(GstAacRdrDemux *self) {
    CancelBackwardsSteps(self);
    PushBackwards &rev = self->rev;
    rev.phase = Backwards::kOff;
    if (rev.chunk != nullptr) {
        ClearList(rev.chunk);
    }
    GST_OBJECT_LOCK(self);
    rev.stepSeqnum = GST_SEQNUM_INVALID;
    rev.flushedSeqnum = GST_SEQNUM_INVALID;
    rev.total = 0;
    GST_OBJECT_UNLOCK(self);
}

// At the end of a stream read with its units counted, the count is the stream's.
void NoteStreamEnd(GstAacRdrDemux *self) {
    if (self->pushStarted && self->unitsKnown &&
        (!self->pushParts || !self->pushPartTable->Empty())) {
        GST_OBJECT_LOCK(self);
        self->rev.total = self->pushUnit - 1;
        GST_OBJECT_UNLOCK(self);
    }
}

// Sends upstream the seek in bytes that starts backwards playback (taking `bytes`).
gboolean SendBackwardsRequest(GstAacRdrDemux *self, GstEvent *bytes) {
    const gboolean ok = gst_pad_push_event(self->sinkpad, bytes);
    if (!ok) {
        GST_OBJECT_LOCK(self);
        self->rev.requested = FALSE;
        GST_OBJECT_UNLOCK(self);
    }
    return ok;
}

// A seek with a negative rate, pushed by an upstream that seeks in bytes (checked by the
// caller): upstream is asked for the bytes of the last chunk's first unit when its units were
// seen, else of the furthest unit seen, read on to the segment's last unit. The streaming
// thread takes it from upstream's segment on (BackwardsSegment).
gboolean PushBackwardsSeek(GstAacRdrDemux *self, GstEvent *event) {
    GST_OBJECT_LOCK(self);
    const gboolean rangesDoubtful = self->rangesDoubtful;
    GST_OBJECT_UNLOCK(self);
    if (self->pushParts || rangesDoubtful) {
        // A stream that changes format; a server that may serve only the stream's first byte
        // on, whose every chunk would be read from there.
        GST_DEBUG_OBJECT(self, "this stream plays backwards only pulled");
        return FALSE;
    }
    BackwardsAsk ask{};
    GstFormat format = GST_FORMAT_UNDEFINED;
    gst_event_parse_seek(event, &ask.rate, &format, &ask.flags, &ask.startType, &ask.start,
                         &ask.stopType, &ask.stop);
    ask.base = self->segment;
    ask.seqnum = gst_event_get_seqnum(event);
    GST_OBJECT_LOCK(self);
    const guint64 total = self->rev.total;
    const guint64 furthest = self->unitIndex->Furthest();
    GST_OBJECT_UNLOCK(self);
    const GstClockTime duration =
        total != 0 ? FrameStart(self->info, total + 1) : GST_CLOCK_TIME_NONE;
    GstSegment segment;
    guint64 first = 0, wantLast = 0;
    BackwardsSegmentOf(self, ask, duration, &segment, &first, &wantLast);
    BackwardsRequest request{};
    request.ask = ask;
    request.keeps = (ask.flags & GST_SEEK_FLAG_FLUSH) == 0;
    guint64 target = 0;
    if (total != 0 || wantLast <= furthest) {
        const guint64 last = MAX(total != 0 ? MIN(wantLast, total) : wantLast, first);
        request.after = Backwards::kCollect;
        target = MIN(ReverseChunkFirst(first, last), MAX(furthest, guint64(1)));
    } else {
        request.after = Backwards::kScan;
        target = furthest;
    }
    guint64 from = 0, offset = 0;
    GST_OBJECT_LOCK(self);
    const bool known = self->unitIndex->Before(target, &from, &offset);
    GST_OBJECT_UNLOCK(self);
    if (!known) {
        GST_DEBUG_OBJECT(self, "no unit start known to seek to");
        return FALSE;
    }
    request.stepFrom = from;
    GST_DEBUG_OBJECT(self,
                     "backwards from unit %" G_GUINT64_FORMAT " to %" G_GUINT64_FORMAT
                     ": bytes from %" G_GUINT64_FORMAT " (unit %" G_GUINT64_FORMAT ")%s",
                     wantLast, first, offset, from,
                     request.after == Backwards::kScan ? ", read on to the last unit" : "");
    CancelBackwardsSteps(self);
    GST_OBJECT_LOCK(self);
    self->pushSeekPending = FALSE;  // a forward seek on its way is superseded
    request.generation = self->rev.generation;
    self->rev.request = request;
    self->rev.requested = TRUE;
    GST_OBJECT_UNLOCK(self);
    GstEvent *bytes = gst_event_new_seek(1.0, GST_FORMAT_BYTES, GST_SEEK_FLAG_FLUSH,
                                         GST_SEEK_TYPE_SET, gint64(offset), GST_SEEK_TYPE_NONE, -1);
    gst_event_set_seqnum(bytes, ask.seqnum);
    return SendUpstreamSeek<SendBackwardsRequest>(self, bytes, request.keeps);
}

GstFlowReturn PushChain(GstAacRdrDemux *self, GstBuffer *buffer) {
    if (self->location == nullptr) {
        self->location = UpstreamLocation(self->sinkpad);
    }
    if (self->rev.phase != Backwards::kOff) {
        return BackwardsChain(self, buffer);
    }
    const bool timeUpstream =
        self->haveUpstreamSegment && self->upstreamSegment.format == GST_FORMAT_TIME;
    if (timeUpstream && GST_BUFFER_PTS_IS_VALID(buffer) &&
        (GST_BUFFER_IS_DISCONT(buffer) || !self->pushStarted || self->anchorFromNextBuffer) &&
        !GST_CLOCK_TIME_IS_VALID(self->pendingAnchor)) {
        self->anchorFromNextBuffer = FALSE;
        // Frames are timed from upstream's timestamps after a discontinuity (an adaptive
        // stream's next fragment after a switch, a demuxer's seek).
        self->pendingAnchor = GST_BUFFER_PTS(buffer);
        self->estimatedTimes = TRUE;
        self->discont = TRUE;
    }
    gst_adapter_push(self->adapter, buffer);
    return SplitAndPush(self, FALSE);
}

void ResetPushState(GstAacRdrDemux *self) {
    if (self->adapter != nullptr) {
        gst_adapter_clear(self->adapter);
    }
    if (self->splitter != nullptr) {
        AacRdrSplitterReset(self->splitter, AACRDR_SPLIT_RESET_START);
    }
    if (self->leading != nullptr) {
        g_byte_array_set_size(self->leading, 0);
    }
    if (self->probeFrames != nullptr && gst_buffer_list_length(self->probeFrames) != 0) {
        gst_buffer_list_remove(self->probeFrames, 0, gst_buffer_list_length(self->probeFrames));
    }
    self->pushStarted = FALSE;
    self->pushFrames = 0;
    self->anchor = 0;
    self->pendingAnchor = GST_CLOCK_TIME_NONE;
    self->estimatedTimes = FALSE;
    self->anchorFromNextBuffer = FALSE;
    self->pushSeekPending = FALSE;
    GST_OBJECT_LOCK(self);
    self->unitIndex->Clear();
    GST_OBJECT_UNLOCK(self);
    self->pushOffset = 0;
    self->pushUnit = 1;
    self->unitsKnown = TRUE;
    self->pushParts = FALSE;
    self->pushPartTable->Clear();
    self->pushPartNow = G_MAXSIZE;
    self->rangesDoubtful = FALSE;
    self->httpLength = 0;
    self->dropBefore = 0;
    self->dropBeforeTime = GST_CLOCK_TIME_NONE;
    self->haveUpstreamSegment = FALSE;
    gst_segment_init(&self->upstreamSegment, GST_FORMAT_UNDEFINED);
    ResetBackwards(self);
}

gboolean SinkActivateMode(GstPad *pad, GstObject *parent, GstPadMode mode, gboolean active) {
    auto *self = GST_AACRDR_DEMUX(parent);
    if (mode == GST_PAD_MODE_PUSH) {
        if (active) {
            if (self->splitter == nullptr && AacRdrSplitterCreate(&self->splitter) != AACRDR_OK) {
                return FALSE;
            }
            if (self->adapter == nullptr) {
                self->adapter = gst_adapter_new();
                self->leading = g_byte_array_new();
                self->probeFrames = gst_buffer_list_new();
            }
            ResetPushState(self);
        }
        return TRUE;
    }
    if (active) {
        return gst_pad_start_task(pad, Loop, self, nullptr);
    }
    return gst_pad_stop_task(pad);
}

// Upstream's events. Its stream-start gives the group the element's own stream-start keeps;
// its tags are kept for the element to push, merged with the file's, after its own
// stream-start (sent on, they would come before it and be dropped); its caps describe the
// bytes, not the frames, and go no further.
gboolean SinkEvent(GstPad *pad, GstObject *parent, GstEvent *event) {
    auto *self = GST_AACRDR_DEMUX(parent);
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_STREAM_START: {
            guint group = 0;
            GST_OBJECT_LOCK(self);
            if (gst_event_parse_group_id(event, &group)) {
                self->groupId = group;
                self->haveGroupId = TRUE;
            }
            GST_OBJECT_UNLOCK(self);
            if (GST_PAD_MODE(pad) == GST_PAD_MODE_PUSH) {
                // Pushed, the stream starts now: a parsebin exposes the element's pad before
                // its caps are known, and wants the stream it belongs to at once.
                self->started = TRUE;
                return gst_pad_push_event(self->srcpad, event);
            }
            gst_event_unref(event);
            return TRUE;
        }
        case GST_EVENT_TAG: {
            GstTagList *tags = nullptr;
            gst_event_parse_tag(event, &tags);
            GST_OBJECT_LOCK(self);
            GstTagList **slot = gst_tag_list_get_scope(tags) == GST_TAG_SCOPE_GLOBAL
                                    ? &self->upstreamGlobalTags
                                    : &self->upstreamStreamTags;
            gst_tag_list_replace(slot, tags);
            self->upstreamTagsChanged = TRUE;
            GST_OBJECT_UNLOCK(self);
            gst_event_unref(event);
            if (self->pushStarted) {
                PushTags(self);  // a radio stream's next title, on the streaming thread
            }
            return TRUE;
        }
        case GST_EVENT_CAPS:
            gst_event_unref(event);
            return TRUE;
        case GST_EVENT_CUSTOM_DOWNSTREAM_STICKY: {
            // souphttpsrc's response headers, after each request.
            const GstStructure *s = gst_event_get_structure(event);
            if (s != nullptr && gst_structure_has_name(s, "http-headers")) {
                const gboolean doubtful = !ServesByteRanges(s);
                const guint64 length = HttpContentLength(s);
                GST_OBJECT_LOCK(self);
                self->rangesDoubtful = doubtful;
                self->httpLength = length;
                GST_OBJECT_UNLOCK(self);
            }
            return gst_pad_event_default(pad, parent, event);
        }
        case GST_EVENT_SEGMENT: {
            // Push mode: upstream's segment in bytes (a file, HTTP) gives way to the element's
            // own in time; one in time (a demuxer, an adaptive source) is carried on.
            const GstSegment *segment = nullptr;
            gst_event_parse_segment(event, &segment);
            self->upstreamSegment = *segment;
            self->haveUpstreamSegment = TRUE;
            if (self->pushStarted && segment->format == GST_FORMAT_TIME) {
                self->segment = *segment;
                self->pendingAnchor = GST_CLOCK_TIME_NONE;  // from the next buffer's time
                self->anchorFromNextBuffer = TRUE;
                self->discont = TRUE;
                GstEvent *out = gst_event_new_segment(&self->segment);
                gst_event_set_seqnum(out, gst_event_get_seqnum(event));
                gst_pad_push_event(self->srcpad, out);
            } else if (!self->pushStarted && segment->format == GST_FORMAT_BYTES) {
                self->pushOffset = guint64(MAX(segment->start, gint64(0)));
            } else if (self->pushStarted && segment->format == GST_FORMAT_BYTES &&
                       BackwardsSegment(self, segment, gst_event_get_seqnum(event))) {
                // backwards playback's
            } else if (self->pushStarted && segment->format == GST_FORMAT_BYTES) {
                // The bytes of a seek of the element's own: the segment asked for; the units
                // from a known start counted on to the one asked for (exact), or the frames
                // timed from the unit estimated to lie there.
                GST_OBJECT_LOCK(self);
                const gboolean ours = self->pushSeekPending;
                self->pushSeekPending = FALSE;
                const gboolean exact = self->pushSeekExact;
                const GstSegment asked = self->pushSeekSegment;
                const guint64 frame = self->pushSeekFrame;
                const guint64 from = self->pushSeekFrom;
                const guint32 seqnum = self->pushSeekSeqnum;
                GST_OBJECT_UNLOCK(self);
                const guint64 at = guint64(MAX(segment->start, gint64(0)));
                if (ours) {
                    // Without a flush, the bytes before this segment are the old position's.
                    gst_adapter_clear(self->adapter);
                    // From the first byte, the tags and header are met again.
                    AacRdrSplitterReset(self->splitter, at == 0 ? AACRDR_SPLIT_RESET_START
                                                                : AACRDR_SPLIT_RESET_SEEK);
                    self->unitsKnown = FALSE;
                    self->dropBefore = 0;
                    self->dropBeforeTime = GST_CLOCK_TIME_NONE;
                    self->pushOffset = at;
                } else if (at != self->pushOffset + gst_adapter_available(self->adapter)) {
                    self->unitsKnown = FALSE;  // someone else's seek: the units are not counted
                    self->dropBefore = 0;
                    self->dropBeforeTime = GST_CLOCK_TIME_NONE;
                    self->pushOffset = at - MIN(at, guint64(gst_adapter_available(self->adapter)));
                }
                if (ours && exact) {
                    self->segment = asked;
                    self->pushUnit = from;
                    self->unitsKnown = TRUE;
                    self->dropBefore = frame;
                    self->anchor = 0;
                    self->pendingAnchor = GST_CLOCK_TIME_NONE;
                    self->estimatedTimes = FALSE;
                    self->pushFrames = frame - 1;  // the first frame out is unit `frame`
                    if (!self->pushPartTable->Empty() &&
                        from <= self->pushPartTable->Counted() + 1) {
                        ApplyPushPart(self, self->pushPartTable->PartOf(frame), frame);
                        self->dropBeforeTime = GstClockTime(MAX(asked.start, gint64(0)));
                    }
                    self->discont = TRUE;
                    GstEvent *out = gst_event_new_segment(&self->segment);
                    gst_event_set_seqnum(out, seqnum);
                    gst_pad_push_event(self->srcpad, out);
                } else if (ours) {
                    self->segment = asked;
                    self->pendingAnchor = PushUnitTime(self, frame);
                    self->estimatedTimes = TRUE;
                    self->dropBeforeTime = GST_CLOCK_TIME_NONE;
                    self->discont = TRUE;
                    GstEvent *out = gst_event_new_segment(&self->segment);
                    gst_event_set_seqnum(out, seqnum);
                    gst_pad_push_event(self->srcpad, out);
                }
            }
            gst_event_unref(event);
            return TRUE;
        }
        case GST_EVENT_EOS: {
            if (GST_PAD_MODE(pad) == GST_PAD_MODE_PUSH && self->adapter != nullptr &&
                BackwardsAtEnd(self)) {
                gst_event_unref(event);  // backwards playback's end is its own
                return TRUE;
            }
            if (GST_PAD_MODE(pad) == GST_PAD_MODE_PUSH && self->adapter != nullptr) {
                const GstFlowReturn flow = SplitAndPush(self, TRUE);
                NoteStreamEnd(self);
                FinishPushStream(self);
                if (flow == GST_FLOW_ERROR) {
                    // The error is posted; the end still goes on so the pipeline can stop.
                }
            }
            return gst_pad_event_default(pad, parent, event);
        }
        case GST_EVENT_FLUSH_START:
        case GST_EVENT_FLUSH_STOP: {
            if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP && self->adapter != nullptr) {
                gst_adapter_clear(self->adapter);
                AacRdrSplitterReset(self->splitter, self->pushStarted ? AACRDR_SPLIT_RESET_SEEK
                                                                      : AACRDR_SPLIT_RESET_START);
                self->discont = TRUE;
            }
            GST_OBJECT_LOCK(self);
            gboolean keep = self->pushSeekPending && self->pushSeekKeepsDownstream &&
                            gst_event_get_seqnum(event) == self->pushSeekSeqnum;
            GST_OBJECT_UNLOCK(self);
            if (BackwardsFlush(self, event)) {
                keep = TRUE;
            }
            if (keep) {
                gst_event_unref(event);  // the flush of a seek without flushing: upstream's only
                return TRUE;
            }
            return gst_pad_event_default(pad, parent, event);
        }
        default:
            if (GST_EVENT_IS_SERIALIZED(event) && GST_EVENT_IS_STICKY(event) && !self->started) {
                // Sticky events wait for the element's own stream-start: upstream's stay on the
                // sink pad, where the element's stream-id and tags come from.
                gst_event_unref(event);
                return TRUE;
            }
            return gst_pad_event_default(pad, parent, event);
    }
}

GstFlowReturn SinkChain(GstPad * /*pad*/, GstObject *parent, GstBuffer *buffer) {
    return PushChain(GST_AACRDR_DEMUX(parent), buffer);
}

void ResetStream(GstAacRdrDemux *self) {
    StopCounting(self);
    if (self->reader != nullptr) {
        gKoAacRdrCloseFile(self->reader);
        self->reader = nullptr;
    }
    PullFileRelease(&self->file);
    PullFileRelease(&self->counterFile);
    PullFileRelease(&self->unitFile);
    self->walk->Clear();
    self->readNext = 1;
    self->walkUnits = FALSE;
    if (self->tags != nullptr) {
        gst_tag_list_unref(self->tags);
        self->tags = nullptr;
    }
    g_free(self->location);
    self->location = nullptr;
    gst_segment_init(&self->segment, GST_FORMAT_TIME);
    self->nextFrame = 1;
    self->seqnum = GST_SEQNUM_INVALID;
    self->needSegment = TRUE;
    self->discont = TRUE;
    self->stripAdts = FALSE;
    self->partCount = 1;
    self->capsPart = 0;
    self->tagsPending = FALSE;
    self->started = FALSE;
    GST_OBJECT_LOCK(self);
    self->opened = FALSE;
    self->haveGroupId = FALSE;
    self->upstreamTagsChanged = FALSE;
    gst_tag_list_replace(&self->upstreamGlobalTags, nullptr);
    gst_tag_list_replace(&self->upstreamStreamTags, nullptr);
    GST_OBJECT_UNLOCK(self);
    ResetPushState(self);
    GST_OBJECT_LOCK(self);
    self->duration = GST_CLOCK_TIME_NONE;
    gst_event_replace(&self->pendingSeek, nullptr);
    gst_event_replace(&self->reverseSeek, nullptr);
    self->reverseEndPending = FALSE;
    GST_OBJECT_UNLOCK(self);
}

}  // namespace

static GstStateChangeReturn gst_aacrdr_demux_change_state(GstElement *element,
                                                          GstStateChange transition) {
    auto *self = GST_AACRDR_DEMUX(element);
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        ResetStream(self);
    }
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        CancelBackwardsSteps(self);  // no step of backwards playback goes out after the stop
    }
    const GstStateChangeReturn ret =
        GST_ELEMENT_CLASS(gst_aacrdr_demux_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        ResetStream(self);  // the task has stopped with the sink pad
    }
    return ret;
}

static void gst_aacrdr_demux_set_property(GObject *object, guint id, const GValue *value,
                                          GParamSpec *pspec) {
    auto *self = GST_AACRDR_DEMUX(object);
    if (id == PROP_SCAN_LIMIT) {
        GST_OBJECT_LOCK(self);
        self->scanLimit = g_value_get_uint(value);
        GST_OBJECT_UNLOCK(self);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void gst_aacrdr_demux_get_property(GObject *object, guint id, GValue *value,
                                          GParamSpec *pspec) {
    auto *self = GST_AACRDR_DEMUX(object);
    if (id == PROP_SCAN_LIMIT) {
        GST_OBJECT_LOCK(self);
        g_value_set_uint(value, self->scanLimit);
        GST_OBJECT_UNLOCK(self);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void gst_aacrdr_demux_finalize(GObject *object) {
    auto *self = GST_AACRDR_DEMUX(object);
    ResetStream(self);
    if (self->adapter != nullptr) {
        g_object_unref(self->adapter);
        g_byte_array_unref(self->leading);
        gst_buffer_list_unref(self->probeFrames);
    }
    AacRdrSplitterDestroy(self->splitter);
    delete self->unitIndex;
    delete self->pushPartTable;
    delete self->walk;
    gst_buffer_list_unref(self->rev.chunk);
    g_mutex_clear(&self->stepLock);
    g_cond_clear(&self->countCond);
    G_OBJECT_CLASS(gst_aacrdr_demux_parent_class)->finalize(object);
}

static void gst_aacrdr_demux_class_init(GstAacRdrDemuxClass *klass) {
    GObjectClass *object_class = G_OBJECT_CLASS(klass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    GST_DEBUG_CATEGORY_INIT(aacrdr_demux_debug, "aacrdrdemux", 0, "AAC file reader");

    object_class->set_property = gst_aacrdr_demux_set_property;
    object_class->get_property = gst_aacrdr_demux_get_property;
    object_class->finalize = gst_aacrdr_demux_finalize;
    g_object_class_install_property(
        object_class, PROP_SCAN_LIMIT,
        g_param_spec_uint(
            "scan-limit", "Scan limit",
            "Bytes the reader scans when it opens the stream; a budget that "
            "covers the file makes the frame count and duration exact, a small "
            "one makes them estimates",
            0, G_MAXUINT32, kDefaultScanLimit,
            GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY)));

    element_class->change_state = gst_aacrdr_demux_change_state;
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(
        element_class, "AAC file reader", "Codec/Demuxer/Parser/Audio",
        "Reads ADTS, ADIF and length-prefixed raw AAC files frame by frame, with exact "
        "timestamps, duration and seeking",
        "aacrdr developers");
}

static void gst_aacrdr_demux_init(GstAacRdrDemux *self) {
    self->sinkpad = gst_pad_new_from_static_template(&sink_template, "sink");
    gst_pad_set_activate_function(self->sinkpad, SinkActivate);
    gst_pad_set_activatemode_function(self->sinkpad, SinkActivateMode);
    gst_pad_set_chain_function(self->sinkpad, SinkChain);
    gst_pad_set_event_function(self->sinkpad, SinkEvent);
    gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);

    self->srcpad = gst_pad_new_from_static_template(&src_template, "src");
    gst_pad_set_event_function(self->srcpad, SrcEvent);
    gst_pad_set_query_function(self->srcpad, SrcQuery);
    gst_pad_use_fixed_caps(self->srcpad);
    gst_element_add_pad(GST_ELEMENT(self), self->srcpad);

    self->scanLimit = kDefaultScanLimit;
    self->reader = nullptr;
    self->activeFile = &self->file;
    self->form = -1;
    self->counter = nullptr;
    self->exactReader = nullptr;
    self->counting = FALSE;
    g_cond_init(&self->countCond);
    self->tags = nullptr;
    self->location = nullptr;
    self->pendingSeek = nullptr;
    self->upstreamGlobalTags = nullptr;
    self->upstreamStreamTags = nullptr;
    self->adapter = nullptr;
    self->splitter = nullptr;
    self->leading = nullptr;
    self->probeFrames = nullptr;
    self->unitIndex = new UnitIndex;
    self->pushPartTable = new PushParts;
    self->pushPartNow = G_MAXSIZE;
    self->dropBeforeTime = GST_CLOCK_TIME_NONE;
    self->walk = new UnitWalk;
    self->rev = PushBackwards{};
    self->rev.chunk = gst_buffer_list_new_sized(kReverseChunk);
    g_mutex_init(&self->stepLock);
    ResetStream(self);
}
