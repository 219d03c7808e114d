// aacrdrdemux in real pipelines: decodes bit-identical to FFmpeg's decode of the ADTS
// original, decodebin's choice, the duration, seeks, tags, the typefinder, and hostile files.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/tag/tag.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "push_parts.h"
#include "stream_build.h"
#include "unit_index.h"
#include "unit_walk.h"

namespace {

using Pcm = std::vector<uint8_t>;

constexpr GstClockTime kTimeout = 20 * GST_SECOND;

std::string DecoderFixture(const std::string &name) {
    return FixturePath("decoder/" + name);
}

// A scratch file under the build tree, removed with the object.
class TempFile {
  public:
    TempFile(const std::string &name, const Bytes &data)
        : path_(std::string(AACRDR_GST_TEST_WORK) + "/" + std::to_string(getpid()) + "_" + name) {
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

bool HasFactory(const char *name) {
    GstElementFactory *f = gst_element_factory_find(name);
    if (f != nullptr) {
        gst_object_unref(f);
    }
    return f != nullptr;
}

// FFmpeg's decode of a file as interleaved 32-bit float.
Pcm FfmpegDecode(const std::string &path) {
    const std::string cmd =
        std::string(AACRDR_FFMPEG) + " -v error -i '" + path + "' -f f32le -c:a pcm_f32le -";
    Pcm out;
    FILE *pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << cmd;
        return out;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) {
        out.insert(out.end(), buf, buf + n);
    }
    EXPECT_EQ(pclose(pipe), 0) << cmd;
    return out;
}

// A pipeline from a description, torn down with the object.
class Pipeline {
  public:
    explicit Pipeline(const std::string &description) {
        GError *error = nullptr;
        pipeline_ = gst_parse_launch(description.c_str(), &error);
        if (error != nullptr) {
            ADD_FAILURE() << description << ": " << error->message;
            g_error_free(error);
        }
    }
    ~Pipeline() {
        if (pipeline_ != nullptr) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(pipeline_);
        }
    }
    // Takes an element built by the test (a player).
    explicit Pipeline(GstElement *element) : pipeline_(element) {}
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    GstElement *get() const { return pipeline_; }
    GstElement *ByName(const char *name) const {
        GstElement *e = gst_bin_get_by_name(GST_BIN(pipeline_), name);
        if (e != nullptr) {
            gst_object_unref(e);  // the pipeline holds it
        }
        return e;
    }
    bool SetState(GstState state) {
        const GstStateChangeReturn ret = gst_element_set_state(pipeline_, state);
        if (ret == GST_STATE_CHANGE_FAILURE) {
            return false;
        }
        return gst_element_get_state(pipeline_, nullptr, nullptr, kTimeout) ==
               GST_STATE_CHANGE_SUCCESS;
    }
    // Waits for the end: true at EOS, false at an error, whose text is kept.
    bool RunToEnd() {
        GstBus *bus = gst_element_get_bus(pipeline_);
        GstMessage *msg = gst_bus_timed_pop_filtered(
            bus, kTimeout, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        gst_object_unref(bus);
        if (msg == nullptr) {
            error_ = "timed out";
            return false;
        }
        const bool eos = GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
        if (!eos) {
            GError *err = nullptr;
            gchar *debug = nullptr;
            gst_message_parse_error(msg, &err, &debug);
            error_ = err->message;
            errorSource_ = GST_OBJECT_NAME(GST_MESSAGE_SRC(msg));
            g_error_free(err);
            g_free(debug);
        }
        gst_message_unref(msg);
        return eos;
    }
    const std::string &error() const { return error_; }
    const std::string &errorSource() const { return errorSource_; }

    // The factories of every element inside, bins included.
    std::vector<std::string> Factories() const {
        std::vector<std::string> names;
        GstIterator *it = gst_bin_iterate_recurse(GST_BIN(pipeline_));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            GstElementFactory *f = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
            if (f != nullptr) {
                names.push_back(GST_OBJECT_NAME(f));
            }
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        return names;
    }

  private:
    GstElement *pipeline_ = nullptr;
    std::string error_, errorSource_;
};

const char *const kToPcm =
    " ! audioconvert dithering=none noise-shaping=none"
    " ! audio/x-raw,format=F32LE,layout=interleaved ! appsink name=sink sync=false";

// Every byte an appsink receives until the end of the stream.
Pcm PullAll(GstAppSink *sink) {
    Pcm out;
    while (GstSample *sample = gst_app_sink_try_pull_sample(sink, kTimeout)) {
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        const size_t at = out.size();
        out.resize(at + gst_buffer_get_size(buffer));
        gst_buffer_extract(buffer, 0, out.data() + at, gst_buffer_get_size(buffer));
        gst_sample_unref(sample);
    }
    return out;
}

// Runs a pipeline that ends in appsink "sink" and gathers every byte it receives.
Pcm Collect(const std::string &description, std::string *error = nullptr) {
    Pipeline p(description);
    Pcm out;
    if (p.get() == nullptr) {
        return out;
    }
    GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
    gst_element_set_state(p.get(), GST_STATE_PLAYING);
    out = PullAll(sink);
    if (!gst_app_sink_is_eos(sink) || !p.RunToEnd()) {
        ADD_FAILURE() << description << ": " << p.error();
        if (error != nullptr) {
            *error = p.error();
        }
    }
    return out;
}

// The first of the comparisons that differ, for a readable failure.
::testing::AssertionResult SamePcm(const Pcm &want, const Pcm &got) {
    if (want == got) {
        return ::testing::AssertionSuccess();
    }
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) {
        ++i;
    }
    return ::testing::AssertionFailure() << "FFmpeg gives " << want.size() << " bytes, the "
                                         << "pipeline " << got.size() << "; first difference "
                                         << "at byte " << i;
}

// The same channels, in any order: `channels` interleaved 32-bit samples each.
::testing::AssertionResult SameChannels(const Pcm &want, const Pcm &got, size_t channels) {
    if (want.size() != got.size() || want.size() % (4 * channels) != 0) {
        return ::testing::AssertionFailure()
               << "FFmpeg gives " << want.size() << " bytes, the pipeline " << got.size();
    }
    auto split = [channels](const Pcm &pcm) {
        std::vector<Pcm> out(channels);
        for (size_t at = 0; at < pcm.size(); at += 4) {
            const size_t c = at / 4 % channels;
            out[c].insert(out[c].end(), pcm.begin() + long(at), pcm.begin() + long(at + 4));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    if (split(want) == split(got)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the channels differ";
}

class EncoderFixtures : public ::testing::TestWithParam<std::string> {};

}  // namespace

// Each form of each encoding, through aacrdrdemux and avdec_aac, is the PCM FFmpeg decodes
// from the ADTS original, bit for bit. The 7.1 ADIF file's program config element places the
// elements of channel configuration 7 as the usual 7.1, which FFmpeg releases read configuration
// 7 as or not (7.1 with wide fronts): its channels are compared in any order.
TEST_P(EncoderFixtures, DecodesLikeFfmpegInEveryForm) {
    const std::string name = GetParam();
    const Pcm want = FfmpegDecode(DecoderFixture(name + ".aac"));
    ASSERT_GT(want.size(), 0u);
    for (const char *ext : {".raw", ".adif", ".aac"}) {
        SCOPED_TRACE(name + ext);
        const Pcm got = Collect("filesrc location=" + DecoderFixture(name + ext) +
                                " ! aacrdrdemux ! avdec_aac" + kToPcm);
        if (name.find("_7_1") != std::string::npos && std::string(ext) == ".adif") {
            EXPECT_TRUE(SameChannels(want, got, 8));
        } else {
            EXPECT_TRUE(SamePcm(want, got));
        }
    }
}

namespace {

// What an element hands on: each buffer's bytes and times, and the caps it set.
struct Delivered {
    std::vector<Bytes> frames;
    std::vector<GstClockTime> pts, durations;
    std::string caps;
};

Delivered Deliveries(const std::string &description) {
    Delivered d;
    Pipeline p(description);
    if (p.get() == nullptr) {
        return d;
    }
    GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
    gst_element_set_state(p.get(), GST_STATE_PLAYING);
    while (GstSample *sample = gst_app_sink_try_pull_sample(sink, kTimeout)) {
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        Bytes bytes(gst_buffer_get_size(buffer));
        gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
        d.frames.push_back(std::move(bytes));
        d.pts.push_back(GST_BUFFER_PTS(buffer));
        d.durations.push_back(GST_BUFFER_DURATION(buffer));
        if (d.caps.empty()) {
            gchar *caps = gst_caps_to_string(gst_sample_get_caps(sample));
            d.caps = caps;
            g_free(caps);
        }
        gst_sample_unref(sample);
    }
    EXPECT_TRUE(gst_app_sink_is_eos(sink)) << description;
    EXPECT_TRUE(p.RunToEnd()) << description << ": " << p.error();
    return d;
}

}  // namespace

// Pushed its bytes in pieces of any size (through a queue, which only pushes), the element
// hands on the frames it hands on when it pulls the file: the same bytes, the same exact
// timestamps and durations, the same caps.
TEST_P(EncoderFixtures, PushedGivesThePulledFrames) {
    for (const char *ext : {".raw", ".adif", ".aac"}) {
        const std::string file = DecoderFixture(GetParam() + ext);
        const std::string tail = " ! aacrdrdemux ! appsink name=sink sync=false";
        const Delivered pulled = Deliveries("filesrc location=" + file + tail);
        ASSERT_GT(pulled.frames.size(), 0u);
        for (int piece : {1, 7, 1500, 4096}) {
            SCOPED_TRACE(GetParam() + ext + " in pieces of " + std::to_string(piece));
            const Delivered pushed = Deliveries("filesrc blocksize=" + std::to_string(piece) +
                                                " location=" + file + " ! queue" + tail);
            EXPECT_EQ(pushed.caps, pulled.caps);
            EXPECT_EQ(pushed.frames.size(), pulled.frames.size());
            EXPECT_TRUE(pushed.frames == pulled.frames);
            EXPECT_TRUE(pushed.pts == pulled.pts);
            EXPECT_TRUE(pushed.durations == pulled.durations);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(GstElement, EncoderFixtures, ::testing::ValuesIn(DecoderFixtureStems()),
                         [](const auto &info) { return info.param; });

namespace {

// A pipe the test writes a file into from a thread of its own, as `cat f |` would: its read
// end for fdsrc, which can only push.
class FilePipe {
  public:
    explicit FilePipe(const std::string &path) : data_(ReadFileBytes(path)) {
        int fds[2] = {-1, -1};
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "pipe() failed";
            return;
        }
        read_ = fds[0];
        writer_ = std::thread([this, w = fds[1]] {
            size_t at = 0;
            while (at < data_.size()) {
                const ssize_t n = write(w, data_.data() + at, data_.size() - at);
                if (n <= 0) {
                    break;  // the reader went away
                }
                at += size_t(n);
            }
            close(w);
        });
    }
    ~FilePipe() {
        if (read_ >= 0) {
            close(read_);
        }
        if (writer_.joinable()) {
            writer_.join();
        }
    }
    FilePipe(const FilePipe &) = delete;
    FilePipe &operator=(const FilePipe &) = delete;
    int fd() const { return read_; }

  private:
    Bytes data_;
    int read_ = -1;
    std::thread writer_;
};

// Plays `source` (a description ending in a source element) through decodebin; the PCM, and
// whether aacrdrdemux was among the elements.
Pcm ThroughDecodebin(const std::string &source, bool *used) {
    Pipeline p(source + " ! decodebin" + kToPcm);
    Pcm got;
    if (p.get() == nullptr) {
        return got;
    }
    gst_element_set_state(p.get(), GST_STATE_PLAYING);
    got = PullAll(GST_APP_SINK(p.ByName("sink")));
    EXPECT_TRUE(p.RunToEnd()) << p.error();
    const std::vector<std::string> factories = p.Factories();
    *used = std::find(factories.begin(), factories.end(), "aacrdrdemux") != factories.end();
    return got;
}

// The ADTS original a fixture was made from, whose FFmpeg decode is the oracle.
std::string AdtsOriginal(const std::string &file) {
    const std::string base = file.substr(0, file.rfind('.'));
    return base + ".aac";
}

}  // namespace

// decodebin finds the element by itself for every AAC form, ordinary ADTS included, whether
// it can pull the file (filesrc) or is pushed its bytes (a pipe into fdsrc, a queue in front),
// and the decode is FFmpeg's.
TEST(GstElement, DecodebinPicksItForEveryForm) {
    for (const char *name :
         {"lc_44k_stereo.raw", "lc_48k_5_1.raw", "lc_48k_5_1.adif", "pce_44k_stereo.adif",
          "pce_44k_stereo.aac", "lc_44k_stereo.aac", "lc_48k_5_1.aac"}) {
        const std::string file = DecoderFixture(name);
        const Pcm want = FfmpegDecode(DecoderFixture(AdtsOriginal(name)));
        for (int how = 0; how < 3; ++how) {
            SCOPED_TRACE(std::string(name) + (how == 0   ? " pulled"
                                              : how == 1 ? " piped"
                                                         : " queued"));
            bool used = false;
            Pcm got;
            if (how == 1) {
                FilePipe pipe(file);
                got = ThroughDecodebin("fdsrc fd=" + std::to_string(pipe.fd()), &used);
            } else {
                got = ThroughDecodebin("filesrc location=" + file + (how == 2 ? " ! queue" : ""),
                                       &used);
            }
            EXPECT_TRUE(used);
            EXPECT_TRUE(SamePcm(want, got));
        }
    }
}

// playbin, as gst-play-1.0 uses it, plays ADIF and the raw form to the end.
TEST(GstElement, PlaybinPlaysWhatOnlyItPlays) {
    for (const char *file : {"lc_44k_stereo.adif", "pce_44k_stereo.raw"}) {
        SCOPED_TRACE(file);
        gchar *uri = gst_filename_to_uri(DecoderFixture(file).c_str(), nullptr);
        Pipeline p(std::string("playbin audio-sink=\"fakesink sync=false\" uri=") + uri);
        g_free(uri);
        gst_element_set_state(p.get(), GST_STATE_PLAYING);
        EXPECT_TRUE(p.RunToEnd()) << p.error();
        const std::vector<std::string> factories = p.Factories();
        EXPECT_NE(std::find(factories.begin(), factories.end(), "aacrdrdemux"), factories.end());
    }
}

// The duration query answers from the exact frame count: frames x 1024 / rate seconds, to the
// nanosecond (rounded down), in every form; with a small scan-limit it is an estimate.
TEST(GstElement, DurationIsExact) {
    for (const char *name : {"lc_44k_stereo", "lc_8000_mono", "pce_44k_stereo"}) {
        const Bytes adts = Fixture("decoder/" + std::string(name) + ".aac");
        const uint64_t frames = AdtsFrameSizes(adts).size();
        const uint32_t rates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                    22050, 16000, 12000, 11025, 8000,  7350};
        const uint64_t rate = rates[(adts[2] >> 2) & 0xF];
        for (const char *ext : {".raw", ".adif", ".aac"}) {
            SCOPED_TRACE(std::string(name) + ext);
            Pipeline p("filesrc location=" + DecoderFixture(name + std::string(ext)) +
                       " ! aacrdrdemux name=demux ! fakesink");
            ASSERT_TRUE(p.SetState(GST_STATE_PAUSED));
            gint64 duration = -1;
            ASSERT_TRUE(gst_element_query_duration(p.get(), GST_FORMAT_TIME, &duration));
            EXPECT_EQ(uint64_t(duration), frames * 1024 * GST_SECOND / rate);
        }
    }
    // A budget of one frame's bytes gives an estimate from the average frame.
    Pipeline p("filesrc location=" + FixturePath("adts_44k_stereo.aac") +
               " ! aacrdrdemux scan-limit=0 ! fakesink");
    ASSERT_TRUE(p.SetState(GST_STATE_PAUSED));
    gint64 duration = -1;
    ASSERT_TRUE(gst_element_query_duration(p.get(), GST_FORMAT_TIME, &duration));
    EXPECT_GT(duration, 0);
}

namespace {

// A prerolled pipeline ending in appsink "sink" (which keeps its samples), and the first sample
// after each seek.
struct SeekRig {
    explicit SeekRig(const std::string &file)
        : p("filesrc location=" + file + " ! aacrdrdemux name=demux ! appsink name=sink " +
            "sync=false") {
        sink = GST_APP_SINK(p.ByName("sink"));
    }
    Pipeline p;
    GstAppSink *sink = nullptr;
};

}  // namespace

// A seek to a time: the segment starts at that time (a snapping key-unit seek: at the start of
// the frame that holds it), and the first buffer is that frame, its timestamp exact.
TEST(GstElement, SeeksLandOnTheFrameThatHoldsTheTime) {
    const uint64_t rate = 44100;
    auto frameStart = [&](uint64_t n) { return (n - 1) * 1024 * GST_SECOND / rate; };
    struct Case {
        GstClockTime t;
        GstSeekFlags flags;
        bool snapped;
    };
    const GstSeekFlags flush = GST_SEEK_FLAG_FLUSH;
    const Case cases[] = {
        {GST_SECOND, GstSeekFlags(flush | GST_SEEK_FLAG_ACCURATE), false},
        {1234567890, GstSeekFlags(flush | GST_SEEK_FLAG_ACCURATE), false},
        {frameStart(40), GstSeekFlags(flush | GST_SEEK_FLAG_ACCURATE), false},  // a frame's start
        {frameStart(40) - 1, GstSeekFlags(flush | GST_SEEK_FLAG_ACCURATE), false},
        {500 * GST_MSECOND, GstSeekFlags(flush | GST_SEEK_FLAG_KEY_UNIT), false},
        {500 * GST_MSECOND,
         GstSeekFlags(flush | GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE), true},
        {0, GstSeekFlags(flush | GST_SEEK_FLAG_ACCURATE), false},
    };
    for (const char *form : {"lc_44k_stereo.raw", "lc_44k_stereo.adif", "lc_44k_stereo.aac"}) {
        SeekRig rig(DecoderFixture(form));
        ASSERT_TRUE(rig.p.SetState(GST_STATE_PAUSED));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(form) + " at " + std::to_string(c.t));
            ASSERT_TRUE(
                gst_element_seek_simple(rig.p.get(), GST_FORMAT_TIME, c.flags, gint64(c.t)));
            ASSERT_EQ(gst_element_get_state(rig.p.get(), nullptr, nullptr, kTimeout),
                      GST_STATE_CHANGE_SUCCESS);
            GstSample *sample = gst_app_sink_try_pull_preroll(rig.sink, kTimeout);
            ASSERT_NE(sample, nullptr);
            const GstBuffer *buffer = gst_sample_get_buffer(sample);
            const GstSegment *segment = gst_sample_get_segment(sample);
            const GstClockTime pts = GST_BUFFER_PTS(buffer);
            // The frame that holds t: the last whose start (in whole nanoseconds) is <= t.
            uint64_t n = c.t * rate / (1024 * GST_SECOND) + 1;
            while (frameStart(n + 1) <= c.t) {
                ++n;
            }
            EXPECT_EQ(pts, frameStart(n));
            EXPECT_LE(pts, c.t);
            EXPECT_GT(pts + GST_BUFFER_DURATION(buffer), c.t);
            EXPECT_EQ(GST_BUFFER_DURATION(buffer), frameStart(n + 1) - frameStart(n));
            EXPECT_EQ(segment->start, c.snapped ? frameStart(n) : c.t);
            gst_sample_unref(sample);
        }
    }
}

// A seek with a stop: the buffers run from the frame holding the start to the last frame that
// starts before the stop, then the stream ends.
TEST(GstElement, SeekWithAStopEndsThere) {
    Pipeline p("filesrc location=" + DecoderFixture("lc_44k_stereo.adif") +
               " ! aacrdrdemux ! appsink name=sink sync=false");
    GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
    ASSERT_TRUE(p.SetState(GST_STATE_PAUSED));
    const GstClockTime start = 500 * GST_MSECOND, stop = 1200 * GST_MSECOND;
    ASSERT_TRUE(gst_element_seek(
        p.get(), 1.0, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
        GST_SEEK_TYPE_SET, gint64(start), GST_SEEK_TYPE_SET, gint64(stop)));
    ASSERT_EQ(gst_element_get_state(p.get(), nullptr, nullptr, kTimeout), GST_STATE_CHANGE_SUCCESS);
    gst_element_set_state(p.get(), GST_STATE_PLAYING);
    std::vector<GstClockTime> pts;
    while (GstSample *sample = gst_app_sink_try_pull_sample(sink, kTimeout)) {
        pts.push_back(GST_BUFFER_PTS(gst_sample_get_buffer(sample)));
        gst_sample_unref(sample);
    }
    EXPECT_TRUE(gst_app_sink_is_eos(sink));
    ASSERT_FALSE(pts.empty());
    auto frameStart = [](uint64_t n) { return (n - 1) * 1024 * GST_SECOND / 44100; };
    const uint64_t first = start * 44100 / (1024 * GST_SECOND) + 1;
    const uint64_t last = (stop - 1) * 44100 / (1024 * GST_SECOND) + 1;
    EXPECT_EQ(pts.front(), frameStart(first));
    EXPECT_EQ(pts.back(), frameStart(last));
    EXPECT_EQ(pts.size(), last - first + 1);
}

// A seek without flushing, while playing in real time: the new segment starts at the time
// asked for and its first buffer holds that time.
TEST(GstElement, SeekWithoutFlushing) {
    Pipeline p("filesrc location=" + DecoderFixture("lc_44k_stereo.raw") +
               " ! aacrdrdemux ! appsink name=sink sync=true");
    struct {
        Pipeline &p;
        GstAppSink *sink;
    } rig{p, GST_APP_SINK(p.ByName("sink"))};
    ASSERT_TRUE(rig.p.SetState(GST_STATE_PLAYING));
    GstSample *first = gst_app_sink_try_pull_sample(rig.sink, kTimeout);
    ASSERT_NE(first, nullptr);
    gst_sample_unref(first);
    const GstClockTime t = 1500 * GST_MSECOND;
    ASSERT_TRUE(
        gst_element_seek_simple(rig.p.get(), GST_FORMAT_TIME, GST_SEEK_FLAG_ACCURATE, gint64(t)));
    bool found = false;
    while (GstSample *sample = gst_app_sink_try_pull_sample(rig.sink, kTimeout)) {
        const GstSegment *segment = gst_sample_get_segment(sample);
        const GstBuffer *buffer = gst_sample_get_buffer(sample);
        if (segment->start == t) {
            EXPECT_LE(GST_BUFFER_PTS(buffer), t);
            EXPECT_GT(GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer), t);
            found = true;
            gst_sample_unref(sample);
            break;
        }
        gst_sample_unref(sample);
    }
    EXPECT_TRUE(found);
}

// A seek without flushing returns at once even while downstream holds the streaming thread
// (here appsink, full, waiting to be pulled); the task carries it out when it runs again.
TEST(GstElement, SeekWithoutFlushingNeverWaitsOnDownstream) {
    // Pulled, and pushed through a queue (where upstream's flush stops at the element).
    for (const char *between : {" ! ", " ! queue ! "}) {
        SCOPED_TRACE(between);
        Pipeline p("filesrc location=" + DecoderFixture("lc_44k_stereo.raw") + between +
                   "aacrdrdemux ! appsink name=sink sync=false max-buffers=1");
        GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
        ASSERT_TRUE(p.SetState(GST_STATE_PLAYING));
        GstSample *first = gst_app_sink_try_pull_sample(sink, kTimeout);
        ASSERT_NE(first, nullptr);
        gst_sample_unref(first);
        g_usleep(100 * 1000);  // the task fills the sink again and waits in its push
        auto seek = std::async(std::launch::async, [&] {
            return gst_element_seek_simple(p.get(), GST_FORMAT_TIME, GST_SEEK_FLAG_ACCURATE,
                                           gint64(GST_SECOND));
        });
        if (seek.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            std::fprintf(stderr, "the seek is still waiting on the streaming thread\n");
            std::_Exit(1);
        }
        EXPECT_TRUE(seek.get());
        bool found = false;
        while (GstSample *sample = gst_app_sink_try_pull_sample(sink, kTimeout)) {
            found = found || gst_sample_get_segment(sample)->start == GST_SECOND;
            gst_sample_unref(sample);
            if (found) {
                break;
            }
        }
        EXPECT_TRUE(found);
    }
}

namespace {

// The global tag list a pipeline posts.
GstTagList *TagsOf(const std::string &file) {
    Pipeline p("filesrc location=" + file + " ! aacrdrdemux ! fakesink");
    gst_element_set_state(p.get(), GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(p.get());
    GstTagList *tags = nullptr;
    while (
        GstMessage *msg = gst_bus_timed_pop_filtered(
            bus, kTimeout, GstMessageType(GST_MESSAGE_TAG | GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
        const GstMessageType type = GST_MESSAGE_TYPE(msg);
        if (type == GST_MESSAGE_TAG && tags == nullptr) {
            gst_message_parse_tag(msg, &tags);
        }
        gst_message_unref(msg);
        if (type != GST_MESSAGE_TAG) {
            break;
        }
    }
    gst_object_unref(bus);
    return tags;
}

std::string TagString(const GstTagList *tags, const char *tag) {
    gchar *s = nullptr;
    if (!gst_tag_list_get_string(tags, tag, &s)) {
        return "(none)";
    }
    std::string out = s;
    g_free(s);
    return out;
}

}  // namespace

TEST(GstElement, TagsArriveAsATagList) {
    GstTagList *tags = TagsOf(FixturePath("tags/mutagen_v23_utf16.aac"));
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(TagString(tags, GST_TAG_TITLE), "Sine at 440 Hz – 标题");
    EXPECT_EQ(TagString(tags, GST_TAG_ARTIST), "Aïda & the ♫ Band");
    EXPECT_EQ(TagString(tags, GST_TAG_ALBUM), "Fixtures, Vol. 𝟙");
    EXPECT_EQ(TagString(tags, GST_TAG_COMMENT), "A comment ✓ with text");
    EXPECT_EQ(TagString(tags, GST_TAG_GENRE), "Electronic");
    EXPECT_EQ(TagString(tags, GST_TAG_COMPOSER), "Composér");
    guint track = 0, count = 0;
    EXPECT_TRUE(gst_tag_list_get_uint(tags, GST_TAG_TRACK_NUMBER, &track));
    EXPECT_TRUE(gst_tag_list_get_uint(tags, GST_TAG_TRACK_COUNT, &count));
    EXPECT_EQ(track, 3u);
    EXPECT_EQ(count, 12u);
    GstDateTime *date = nullptr;
    ASSERT_TRUE(gst_tag_list_get_date_time(tags, GST_TAG_DATE_TIME, &date));
    EXPECT_EQ(gst_date_time_get_year(date), 2024);
    gst_date_time_unref(date);
    GstSample *image = nullptr;
    ASSERT_TRUE(gst_tag_list_get_sample(tags, GST_TAG_IMAGE, &image));
    const GstStructure *caps = gst_caps_get_structure(gst_sample_get_caps(image), 0);
    EXPECT_STREQ(gst_structure_get_name(caps), "image/png");
    const Bytes png = Fixture("tags/cover.png");
    GstBuffer *buffer = gst_sample_get_buffer(image);
    ASSERT_EQ(gst_buffer_get_size(buffer), png.size());
    EXPECT_EQ(gst_buffer_memcmp(buffer, 0, png.data(), png.size()), 0);
    gint imageType = -1;
    EXPECT_TRUE(gst_structure_get_enum(gst_sample_get_info(image), "image-type",
                                       GST_TYPE_TAG_IMAGE_TYPE, &imageType));
    EXPECT_EQ(imageType, GST_TAG_IMAGE_TYPE_FRONT_COVER);
    gst_sample_unref(image);
    gst_tag_list_unref(tags);

    // A genre given by its ID3v1 number gets its name.
    tags = TagsOf(FixturePath("tags/mutagen_v23_latin1.aac"));
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(TagString(tags, GST_TAG_TITLE), "Plain Title");
    EXPECT_EQ(TagString(tags, GST_TAG_GENRE), "Pop");
    gst_tag_list_unref(tags);
}

namespace {

// The leading ID3v2 tag of the UTF-16 fixture: title, artist, album, comment, genre,
// composer, track, date and a PNG front cover.
Bytes FixtureTag() {
    const Bytes d = Fixture("tags/mutagen_v23_utf16.aac");
    const size_t body = size_t(d[6]) << 21 | size_t(d[7]) << 14 | size_t(d[8]) << 7 | d[9];
    return Bytes(d.begin(), d.begin() + long(10 + body));
}

// Every tag message a pipeline posts until its end, merged as an application gathers them
// (the first value of each field kept).
GstTagList *BusTags(Pipeline &p, bool *ended) {
    gst_element_set_state(p.get(), GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(p.get());
    GstTagList *all = gst_tag_list_new_empty();
    *ended = false;
    while (
        GstMessage *msg = gst_bus_timed_pop_filtered(
            bus, kTimeout, GstMessageType(GST_MESSAGE_TAG | GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
        const GstMessageType type = GST_MESSAGE_TYPE(msg);
        if (type == GST_MESSAGE_TAG) {
            GstTagList *tags = nullptr;
            gst_message_parse_tag(msg, &tags);
            gst_tag_list_insert(all, tags, GST_TAG_MERGE_KEEP);
            gst_tag_list_unref(tags);
        }
        *ended = type == GST_MESSAGE_EOS;
        gst_message_unref(msg);
        if (type != GST_MESSAGE_TAG) {
            break;
        }
    }
    gst_object_unref(bus);
    return all;
}

}  // namespace

// The file's tags reach the application for every tagged form, whoever builds the pipeline:
// playbin and playbin3 (the typefinder sends the file to the element, tag and all), and a
// pipeline with id3demux in front (its tags, sent before the element's stream starts, are
// merged into the element's).
TEST(GstElement, TagsReachTheApplicationInEveryForm) {
    const Bytes tag = FixtureTag();
    for (const char *form : {"lc_44k_stereo.raw", "lc_44k_stereo.adif", "pce_44k_stereo.aac"}) {
        TempFile file(std::string("tagged_") + form,
                      Concat({tag, Fixture(std::string("decoder/") + form)}));
        gchar *uri = gst_filename_to_uri(file.path().c_str(), nullptr);
        const std::string sinks = " audio-sink=\"fakesink sync=false\" video-sink=fakesink uri=";
        const std::string pipelines[] = {
            std::string("playbin") + sinks + uri,
            std::string("playbin3") + sinks + uri,
            "filesrc location=" + file.path() + " ! id3demux ! aacrdrdemux ! fakesink",
        };
        g_free(uri);
        for (const std::string &description : pipelines) {
            if (description.find("id3demux") != std::string::npos && !HasFactory("id3demux")) {
                continue;  // id3demux is in gstreamer1.0-plugins-good
            }
            SCOPED_TRACE(description);
            Pipeline p(description);
            bool ended = false;
            GstTagList *tags = BusTags(p, &ended);
            EXPECT_TRUE(ended) << p.error();
            EXPECT_EQ(TagString(tags, GST_TAG_TITLE), "Sine at 440 Hz – 标题");
            EXPECT_EQ(TagString(tags, GST_TAG_ARTIST), "Aïda & the ♫ Band");
            EXPECT_EQ(TagString(tags, GST_TAG_ALBUM), "Fixtures, Vol. 𝟙");
            EXPECT_EQ(TagString(tags, GST_TAG_GENRE), "Electronic");
            EXPECT_EQ(TagString(tags, GST_TAG_COMPOSER), "Composér");
            GstSample *image = nullptr;
            EXPECT_TRUE(gst_tag_list_get_sample(tags, GST_TAG_IMAGE, &image));
            if (image != nullptr) {
                gst_sample_unref(image);
            }
            gst_tag_list_unref(tags);
        }
    }
}

namespace {

std::string TypeOf(const std::string &file) {
    Pipeline p("filesrc location=" + file + " ! typefind name=tf ! fakesink");
    std::string type = "(none)";
    g_signal_connect(p.ByName("tf"), "have-type",
                     G_CALLBACK(+[](GstElement *, guint, GstCaps *caps, gpointer out) {
                         gchar *s = gst_caps_to_string(caps);
                         *static_cast<std::string *>(out) = s;
                         g_free(s);
                     }),
                     &type);
    p.SetState(GST_STATE_PAUSED);
    return type;
}

Bytes Noise(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto &x : b) {
        x = uint8_t(gen());
    }
    return b;
}

}  // namespace

// The typefinder's caps: the standard ones for AAC, with a stream-format of the element's own
// for the raw form. Only the typefinder gives them without the stream's rate and channels.
const char *const kRawCaps =
    "audio/mpeg, mpegversion=(int)4, framed=(boolean)false, stream-format=(string)raw-prefixed";
const char *const kAdtsCaps =
    "audio/mpeg, mpegversion=(int)4, framed=(boolean)false, stream-format=(string)adts";
const char *const kAdifCaps =
    "audio/mpeg, mpegversion=(int)4, framed=(boolean)false, stream-format=(string)adif";

// The typefinder claims every AAC form, behind leading tags too, and nothing else.
TEST(GstElement, TypefinderClaimsOnlyItsForms) {
    const Bytes raw = Fixture("decoder/lc_44k_stereo.raw");
    // A short raw file, whole in what the typefinder looks at: the configuration and five
    // units, which are the ADTS original's payloads.
    const Bytes adts = Fixture("decoder/lc_44k_stereo.aac");
    Bytes rawShort(raw.begin(), raw.begin() + 1 + raw[0]);
    const std::vector<uint32_t> frames = AdtsFrameSizes(adts);
    size_t unitBytes = 0, at = 0;
    for (size_t k = 0; k < 5; ++k) {
        unitBytes += frames[k] - ((adts[at + 1] & 0x01) ? 7 : 9);
        at += frames[k];
    }
    rawShort.insert(rawShort.end(), raw.begin() + 1 + raw[0],
                    raw.begin() + long(1 + raw[0] + unitBytes));
    Bytes rawShortCut = rawShort;
    rawShortCut.pop_back();  // the last unit no longer ends at the end of the file
    // The configuration, then the units one byte late.
    Bytes rawShifted(raw.begin(), raw.begin() + 1 + raw[0]);
    rawShifted.insert(rawShifted.end(), raw.begin() + 2 + raw[0], raw.end());
    Bytes noiseWithConfig{2, 0x12, 0x10};
    const Bytes noise = Noise(20000, 7);
    noiseWithConfig.insert(noiseWithConfig.end(), noise.begin(), noise.end());
    struct Case {
        std::string name;
        Bytes data;
        std::string want;  // the start of the caps found
    };
    const Case cases[] = {
        {"raw.aac", raw, kRawCaps},
        {"pce.aac", Fixture("decoder/pce_44k_stereo.aac"), kAdtsCaps},
        {"raw_short.aac", rawShort, kRawCaps},
        {"raw_short_cut.bin", rawShortCut, "(none)"},
        {"adts.aac", adts, kAdtsCaps},
        {"adts_7_1_pce.aac", Fixture("adts_48k_7_1_pce.aac"), kAdtsCaps},
        {"adif.aac", Fixture("decoder/lc_44k_stereo.adif"), kAdifCaps},
        {"noise.bin", Noise(20000, 1), "(none)"},
        {"config_then_noise.bin", noiseWithConfig, "(none)"},
        {"units_shifted.bin", rawShifted, "(none)"},
        {"zeros.bin", Bytes(20000, 0), "(none)"},
        // Behind ID3v2 tags (two of them here), which are the element's to read.
        {"id3_raw.bin", Concat({FixtureTag(), Id3v2Tag(4, Bytes(30, 0)), raw}), kRawCaps},
        {"id3_pce.aac", Concat({FixtureTag(), Fixture("decoder/pce_44k_stereo.aac")}), kAdtsCaps},
        {"id3_adts.aac", Fixture("adts_44k_stereo_tagged.aac"), kAdtsCaps},
        {"id3_adif.aac", Concat({FixtureTag(), Fixture("decoder/lc_44k_stereo.adif")}), kAdifCaps},
        {"id3_noise.bin", Concat({FixtureTag(), Noise(20000, 5)}), "(none)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file("typefind_" + c.name, c.data);
        const std::string type = TypeOf(file.path());
        if (c.want == "(none)") {
            for (const char *ours : {kRawCaps, kAdtsCaps, kAdifCaps}) {
                EXPECT_NE(type, ours);
            }
        } else {
            EXPECT_EQ(type, c.want);
        }
    }
}

// Whatever the library refuses or cannot read ends in an error from the element that names
// the file, and the library's result code when it gave one; never a hang.
TEST(GstElement, HostileFilesEndInAnError) {
    const Bytes adts = Fixture("decoder/lc_44k_stereo.aac");
    const Bytes raw = Fixture("decoder/lc_44k_stereo.raw");
    Bytes cutTag = Concat({Id3v2Tag(3, Bytes(500, 0)), adts});
    cutTag.resize(100);  // the tag says 500 bytes follow its header
    struct Case {
        std::string name;
        Bytes data;
        std::string says;
    };
    const Case cases[] = {
        {"empty", {}, "AACRDR_ERR_FAIL"},
        {"noise", Noise(5000, 3), "AACRDR_ERR_FAIL"},
        {"adif_junk", Concat({Bytes{'A', 'D', 'I', 'F'}, Noise(3000, 4)}),
         "no decoder configuration"},
        {"raw_config_cut", Bytes(raw.begin(), raw.begin() + 2), "AACRDR_ERR_FAIL"},
        {"adts_header_only", Bytes(adts.begin(), adts.begin() + 7), "holds no frame"},
        {"id3_body_cut", cutTag, "AACRDR_ERR_TAG_PAST_END"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file("hostile_" + c.name + ".aac", c.data);
        Pipeline p("filesrc location=" + file.path() + " ! aacrdrdemux name=demux ! fakesink");
        gst_element_set_state(p.get(), GST_STATE_PLAYING);
        EXPECT_FALSE(p.RunToEnd());
        EXPECT_EQ(p.errorSource(), "demux");
        EXPECT_NE(p.error().find(file.path()), std::string::npos) << p.error();
        EXPECT_NE(p.error().find(c.says), std::string::npos) << p.error();
    }
    // The same through a queue, which only pushes: the splitter's verdicts, with the file named.
    for (const Case &c : cases) {
        if (c.name == "adts_header_only" || c.name == "id3_body_cut") {
            continue;  // pushed, a cut tag or a lone header is a stream that holds no frame
        }
        SCOPED_TRACE(c.name + " pushed");
        TempFile file("hostile_pushed_" + c.name + ".aac", c.data);
        Pipeline p("filesrc location=" + file.path() +
                   " ! queue ! aacrdrdemux name=demux ! fakesink");
        gst_element_set_state(p.get(), GST_STATE_PLAYING);
        EXPECT_FALSE(p.RunToEnd());
        EXPECT_EQ(p.errorSource(), "demux");
        EXPECT_NE(p.error().find(file.path()), std::string::npos) << p.error();
    }
}

// A file cut short inside its frames plays the whole frames it holds and ends, as a truncated
// file does in any demuxer; the decode is the start of the whole file's.
TEST(GstElement, TruncatedStreamsPlayWhatTheyHold) {
    for (const char *form : {".raw", ".adif", ".aac"}) {
        SCOPED_TRACE(form);
        const Bytes whole = Fixture("decoder/lc_44k_stereo" + std::string(form));
        TempFile cut(std::string("cut") + form, Bytes(whole.begin(), whole.begin() + 10001));
        const Pcm all =
            Collect("filesrc location=" + DecoderFixture("lc_44k_stereo" + std::string(form)) +
                    " ! aacrdrdemux ! avdec_aac" + kToPcm);
        const Pcm part =
            Collect("filesrc location=" + cut.path() + " ! aacrdrdemux ! avdec_aac" + kToPcm);
        ASSERT_GT(part.size(), 0u);
        ASSERT_LT(part.size(), all.size());
        // The last whole frame decodes with what follows it missing; the frames before it
        // decode as in the whole file.
        const size_t frameBytes = 1024 * 2 * 4;
        ASSERT_GT(part.size(), frameBytes);
        EXPECT_TRUE(std::equal(part.begin(), part.end() - long(frameBytes), all.begin()));
    }
}

namespace {

// The test's HTTP server (tests/gst/http_server.py) on 127.0.0.1, serving tests/data; it ends
// when its standard input closes, so it never outlives the test.
class HttpServer {
  public:
    // Serves the files under `root` (the fixtures by default).
    explicit HttpServer(const char *root = AACRDR_GST_TEST_DATA) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            ADD_FAILURE() << "pipe() failed";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execlp("python3", "python3", AACRDR_GST_TEST_SOURCE "/http_server.py", root,
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        char line[32] = {0};
        size_t got = 0;
        while (got + 1 < sizeof line) {
            const ssize_t n = read(out[0], line + got, 1);
            if (n <= 0 || line[got] == '\n') {
                break;
            }
            ++got;
        }
        close(out[0]);
        port_ = std::atoi(line);
        if (port_ <= 0) {
            ADD_FAILURE() << "the HTTP server did not start (python3 tests/gst/http_server.py)";
        }
    }
    ~HttpServer() {
        if (stdin_ >= 0) {
            close(stdin_);
        }
        if (pid_ > 0) {
            waitpid(pid_, nullptr, 0);
        }
    }
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;
    bool ok() const { return port_ > 0; }
    std::string Uri(const std::string &path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
    }

  private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

struct Played {
    Pcm pcm;
    std::vector<GstClockTime> times;  // the stream time of each buffer the sink took
    GstTagList *tags = nullptr;       // every tag message, merged
    bool ended = false;
    bool used = false;  // aacrdrdemux was among the elements
    std::string error;
};

// A player (playbin or playbin3) on `uri`, its audio taken as F32LE by a fakesink whose
// hand-offs the test gathers. `seekTo`: once prerolled, a seek there at `rate` (backwards,
// from there to the start).
Played Play(const char *player, const std::string &uri, GstClockTime seekTo = GST_CLOCK_TIME_NONE,
            gdouble rate = 1.0) {
    Played out;
    GstElement *element = gst_element_factory_make(player, nullptr);
    if (element == nullptr) {
        ADD_FAILURE() << player << " is missing";
        return out;
    }
    Pipeline p(element);
    GError *error = nullptr;
    GstElement *audio = gst_parse_bin_from_description(
        "audioconvert dithering=none noise-shaping=none ! "
        "audio/x-raw,format=F32LE,layout=interleaved ! "
        "fakesink name=sink sync=false signal-handoffs=true",
        TRUE, &error);
    if (audio == nullptr) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return out;
    }
    struct Gathered {
        std::mutex lock;
        Pcm pcm;
        std::vector<GstClockTime> times;
    } gathered;
    GstElement *sink = gst_bin_get_by_name(GST_BIN(audio), "sink");
    g_signal_connect(
        sink, "handoff", G_CALLBACK(+[](GstElement *, GstBuffer *buffer, GstPad *, gpointer data) {
            auto *g = static_cast<Gathered *>(data);
            std::lock_guard<std::mutex> hold(g->lock);
            g->times.push_back(GST_BUFFER_PTS(buffer));
            const size_t at = g->pcm.size();
            g->pcm.resize(at + gst_buffer_get_size(buffer));
            gst_buffer_extract(buffer, 0, g->pcm.data() + at, gst_buffer_get_size(buffer));
        }),
        &gathered);
    gst_object_unref(sink);
    g_object_set(element, "uri", uri.c_str(), "audio-sink", audio, "video-sink",
                 gst_element_factory_make("fakesink", nullptr), nullptr);
    GstBus *bus = gst_element_get_bus(p.get());
    out.tags = gst_tag_list_new_empty();
    if (GST_CLOCK_TIME_IS_VALID(seekTo)) {
        // Prerolled, a flushing accurate seek; what was gathered before it goes.
        const GstSeekFlags flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
        if (!p.SetState(GST_STATE_PAUSED) ||
            !(rate > 0 ? gst_element_seek(p.get(), rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                                          gint64(seekTo), GST_SEEK_TYPE_SET, -1)
                       : gst_element_seek(p.get(), rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                                          0, GST_SEEK_TYPE_SET, gint64(seekTo))) ||
            gst_element_get_state(p.get(), nullptr, nullptr, kTimeout) !=
                GST_STATE_CHANGE_SUCCESS) {
            out.error = "the seek failed";
            gst_object_unref(bus);
            return out;
        }
        std::lock_guard<std::mutex> hold(gathered.lock);
        gathered.pcm.clear();
        gathered.times.clear();
    }
    gst_element_set_state(p.get(), GST_STATE_PLAYING);
    while (
        GstMessage *msg = gst_bus_timed_pop_filtered(
            bus, kTimeout, GstMessageType(GST_MESSAGE_TAG | GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
        const GstMessageType type = GST_MESSAGE_TYPE(msg);
        if (type == GST_MESSAGE_TAG) {
            GstTagList *tags = nullptr;
            gst_message_parse_tag(msg, &tags);
            gst_tag_list_insert(out.tags, tags, GST_TAG_MERGE_APPEND);
            gst_tag_list_unref(tags);
            const std::vector<std::string> factories = p.Factories();
            out.used = out.used || std::find(factories.begin(), factories.end(), "aacrdrdemux") !=
                                       factories.end();
        } else if (type == GST_MESSAGE_ERROR) {
            GError *err = nullptr;
            gst_message_parse_error(msg, &err, nullptr);
            out.error = err->message;
            g_error_free(err);
        }
        out.ended = type == GST_MESSAGE_EOS;
        gst_message_unref(msg);
        if (type != GST_MESSAGE_TAG) {
            break;
        }
    }
    const std::vector<std::string> factories = p.Factories();
    out.used =
        out.used || std::find(factories.begin(), factories.end(), "aacrdrdemux") != factories.end();
    gst_object_unref(bus);
    gst_element_set_state(p.get(), GST_STATE_NULL);
    std::lock_guard<std::mutex> hold(gathered.lock);
    out.pcm = gathered.pcm;
    out.times = gathered.times;
    return out;
}

bool HasTitle(const GstTagList *tags, const std::string &title) {
    for (guint i = 0; i < gst_tag_list_get_tag_size(tags, GST_TAG_TITLE); ++i) {
        const gchar *t = nullptr;
        if (gst_tag_list_peek_string_index(tags, GST_TAG_TITLE, i, &t) && title == t) {
            return true;
        }
    }
    return false;
}

}  // namespace

// playbin and playbin3, with their default flags, over HTTP: a server that gives a length and
// no ranges (python3 -m http.server), one with ranges, one with no length at all. Every form
// plays through the element to FFmpeg's decode.
TEST(GstPlayers, HttpInEveryForm) {
    if (!HasFactory("souphttpsrc")) {
        GTEST_SKIP() << "souphttpsrc (gstreamer1.0-plugins-good) is not installed";
    }
    HttpServer server;
    ASSERT_TRUE(server.ok());
    for (const char *name :
         {"lc_44k_stereo.raw", "lc_44k_stereo.adif", "pce_44k_stereo.aac", "lc_44k_stereo.aac"}) {
        const Pcm want = FfmpegDecode(DecoderFixture(AdtsOriginal(name)));
        for (const char *mode : {"len", "ranges", "nolen"}) {
            for (const char *player : {"playbin", "playbin3"}) {
                SCOPED_TRACE(std::string(player) + " " + mode + " " + name);
                Played got = Play(player, server.Uri(std::string(mode) + "/decoder/" + name));
                EXPECT_TRUE(got.ended) << got.error;
                EXPECT_TRUE(got.used);
                EXPECT_TRUE(SamePcm(want, got.pcm));
                gst_tag_list_unref(got.tags);
            }
        }
    }
}

namespace {

// The raw or ADIF form (`ext`) of a decoder fixture with its access units repeated `copies`
// times after the one stream header, as bench/make_long.py makes the long streams.
Bytes RepeatedUnits(const std::string &stem, const std::string &ext, int copies) {
    const Bytes adts = Fixture("decoder/" + stem + ".aac");
    size_t unitBytes = 0, at = 0;
    for (uint32_t size : AdtsFrameSizes(adts)) {
        unitBytes += size - ((adts[at + 1] & 0x01) ? 7 : 9);
        at += size;
    }
    const Bytes file = Fixture("decoder/" + stem + ext);
    Bytes out(file.begin(), file.end() - long(unitBytes));
    for (int i = 0; i < copies; ++i) {
        out.insert(out.end(), file.end() - long(unitBytes), file.end());
    }
    return out;
}

}  // namespace

// Over HTTP through a download buffer (what playbin's download flag sets up), upstream can be
// pulled from but says its bytes come over a limited link: a raw or ADIF file longer than the
// open's budget, read in order by one walker only, gives the frames it gives from a file.
TEST(GstPlayers, DownloadBufferGivesTheFileFrames) {
    if (!HasFactory("souphttpsrc")) {
        GTEST_SKIP() << "souphttpsrc (gstreamer1.0-plugins-good) is not installed";
    }
    HttpServer server(AACRDR_GST_TEST_WORK);
    ASSERT_TRUE(server.ok());
    for (const char *ext : {".raw", ".adif"}) {
        SCOPED_TRACE(ext);
        TempFile file(std::string("download") + ext, RepeatedUnits("lc_44k_stereo", ext, 80));
        const std::string name = file.path().substr(file.path().rfind('/') + 1);
        const std::string tail = " ! appsink name=sink sync=false";
        const Delivered local =
            Deliveries("filesrc location=" + file.path() + " ! aacrdrdemux" + tail);
        const Delivered downloaded =
            Deliveries("uridecodebin uri=" + server.Uri("ranges/" + name) +
                       " download=true caps=audio/mpeg,framed=(boolean)true" + tail);
        ASSERT_GT(local.frames.size(), 0u);
        EXPECT_EQ(downloaded.caps, local.caps);
        EXPECT_EQ(downloaded.frames.size(), local.frames.size());
        EXPECT_TRUE(downloaded.frames == local.frames);
        EXPECT_TRUE(downloaded.pts == local.pts);
        EXPECT_TRUE(downloaded.durations == local.durations);
    }
}

// Over HTTP, playbin and playbin3 seek in every form: the element asks for the
// bytes where the unit lies (raw and ADIF: the latest unit start it has seen before it, then
// counted on; ADTS beyond the units seen: estimated), and the audio from the time asked for to
// the end is played (checked to within a few frames, for the ADTS estimate and the decoder's
// start after a discontinuity).
TEST(GstPlayers, HttpSeeksInEveryForm) {
    if (!HasFactory("souphttpsrc")) {
        GTEST_SKIP() << "souphttpsrc (gstreamer1.0-plugins-good) is not installed";
    }
    HttpServer server;
    ASSERT_TRUE(server.ok());
    const size_t bytesPerSecond = 44100 * 2 * 4, frameBytes = 1024 * 2 * 4;
    // With byte ranges, and from a server that serves none (as `python3 -m http.server`,
    // where a request for bytes past the first is an error: the stream is read again from
    // its start, and the seek is as exact).
    for (const char *name : {"lc_44k_stereo.aac", "lc_44k_stereo.raw", "lc_44k_stereo.adif"}) {
        const Pcm whole = FfmpegDecode(DecoderFixture(AdtsOriginal(name)));
        for (const char *served : {"ranges/", "len/"}) {
            for (const char *player : {"playbin", "playbin3"}) {
                SCOPED_TRACE(std::string(player) + " " + served + name);
                Played got =
                    Play(player, server.Uri(std::string(served) + "decoder/" + name), GST_SECOND);
                EXPECT_TRUE(got.ended) << got.error;
                EXPECT_TRUE(got.used);
                const size_t want = whole.size() - bytesPerSecond;
                EXPECT_LE(got.pcm.size(), want + 3 * frameBytes);
                EXPECT_GE(got.pcm.size() + 3 * frameBytes, want);
                gst_tag_list_unref(got.tags);
            }
        }
    }
}

// Over HTTP behind a tag larger than the typefinder sees of a pushed stream's start, id3demux
// goes in front: the tag's title still reaches the application, and with ranges the seek is
// as exact. From a server that serves no ranges, the stream cannot be read again from the
// file's first byte through id3demux (it asks for the bytes after its tag), so the seek is
// refused and never becomes the source's error.
TEST(GstPlayers, HttpBehindATagDemuxer) {
    if (!HasFactory("souphttpsrc") || !HasFactory("id3demux")) {
        GTEST_SKIP() << "souphttpsrc and id3demux (gstreamer1.0-plugins-good) are not installed";
    }
    HttpServer server;
    ASSERT_TRUE(server.ok());
    const size_t bytesPerSecond = 44100 * 2 * 4, frameBytes = 1024 * 2 * 4;
    for (const char *name : {"lc_44k_stereo.raw", "lc_44k_stereo.aac"}) {
        const Pcm whole = FfmpegDecode(DecoderFixture(AdtsOriginal(name)));
        for (const char *player : {"playbin", "playbin3"}) {
            SCOPED_TRACE(std::string(player) + " " + name);
            const std::string file = std::string("decoder/") + name;
            Played ranged = Play(player, server.Uri("ranges+tag/" + file), GST_SECOND);
            EXPECT_TRUE(ranged.ended) << ranged.error;
            EXPECT_TRUE(ranged.used);
            EXPECT_TRUE(HasTitle(ranged.tags, "Tagged over HTTP"));
            const size_t want = whole.size() - bytesPerSecond;
            EXPECT_LE(ranged.pcm.size(), want + 3 * frameBytes);
            EXPECT_GE(ranged.pcm.size() + 3 * frameBytes, want);
            gst_tag_list_unref(ranged.tags);

            Played plain = Play(player, server.Uri("len+tag/" + file), GST_SECOND);
            EXPECT_EQ(plain.error, "the seek failed");
            gst_tag_list_unref(plain.tags);
        }
    }
}

// Over HTTP with ranges, playbin and playbin3 play backwards in every form, from a time near
// the end to the start: the element drives the server chunk by chunk, the sink's times go
// down from there to the start, the end arrives, and the whole span is played (to within a few
// frames, for the decoder's start at each chunk).
TEST(GstPlayers, HttpPlaysBackwardsInEveryForm) {
    if (!HasFactory("souphttpsrc")) {
        GTEST_SKIP() << "souphttpsrc (gstreamer1.0-plugins-good) is not installed";
    }
    HttpServer server;
    ASSERT_TRUE(server.ok());
    const GstClockTime from = 2 * GST_SECOND;
    const size_t bytesPerSecond = 44100 * 2 * 4, frameBytes = 1024 * 2 * 4;
    for (const char *name : {"lc_44k_stereo.aac", "lc_44k_stereo.raw", "lc_44k_stereo.adif"}) {
        for (const char *player : {"playbin", "playbin3"}) {
            SCOPED_TRACE(std::string(player) + " " + name);
            Played got =
                Play(player, server.Uri(std::string("ranges/decoder/") + name), from, -1.0);
            EXPECT_TRUE(got.ended) << got.error;
            EXPECT_TRUE(got.used);
            ASSERT_GT(got.times.size(), 2u);
            EXPECT_GE(got.times.front() + GST_SECOND / 10, from);
            EXPECT_LE(got.times.back(), GST_SECOND / 10);
            EXPECT_TRUE(std::is_sorted(got.times.rbegin(), got.times.rend()));
            const size_t want = 2 * bytesPerSecond;
            EXPECT_LE(got.pcm.size(), want + 3 * frameBytes);
            EXPECT_GE(got.pcm.size() + 3 * frameBytes, want);
            gst_tag_list_unref(got.tags);
            // From a server that does not say it serves ranges, each chunk would be read from
            // the stream's first byte on: refused.
            Played refused =
                Play(player, server.Uri(std::string("len/decoder/") + name), from, -1.0);
            EXPECT_EQ(refused.error, "the seek failed");
            gst_tag_list_unref(refused.tags);
        }
    }
}

// An internet radio stream (ICY metadata, souphttpsrc and icydemux): it plays, and the
// station's titles still reach the application.
TEST(GstPlayers, RadioTitlesReachTheApplication) {
    if (!HasFactory("souphttpsrc") || !HasFactory("icydemux")) {
        GTEST_SKIP() << "souphttpsrc and icydemux (gstreamer1.0-plugins-good) are not installed";
    }
    HttpServer server;
    ASSERT_TRUE(server.ok());
    const Pcm want = FfmpegDecode(DecoderFixture("lc_44k_stereo.aac"));
    for (const char *player : {"playbin", "playbin3"}) {
        SCOPED_TRACE(player);
        Played got = Play(player, server.Uri("icy/decoder/lc_44k_stereo.aac"));
        EXPECT_TRUE(got.ended) << got.error;
        EXPECT_TRUE(got.used);
        EXPECT_TRUE(HasTitle(got.tags, "Second title"));
        EXPECT_TRUE(SamePcm(want, got.pcm));
        gst_tag_list_unref(got.tags);
    }
}

// HLS packed audio: ADTS segments, each opening with an ID3 tag holding its timestamp, through
// hlsdemux (playbin) and hlsdemux2 (playbin3): every segment's audio is played.
TEST(GstPlayers, HlsPackedAudioPlays) {
    if (!HasFactory("souphttpsrc") || !HasFactory("hlsdemux")) {
        GTEST_SKIP() << "souphttpsrc and hlsdemux (plugins-good, plugins-bad) are not installed";
    }
    HttpServer server;
    ASSERT_TRUE(server.ok());
    const Pcm want = FfmpegDecode(DecoderFixture("lc_44k_stereo.aac"));
    for (const char *player : {"playbin", "playbin3"}) {
        SCOPED_TRACE(player);
        Played got = Play(player, server.Uri("hls/decoder/lc_44k_stereo.aac/index.m3u8"));
        EXPECT_TRUE(got.ended) << got.error;
        EXPECT_EQ(got.pcm.size(), want.size());
        gst_tag_list_unref(got.tags);
    }
}

// A live source that gives no length and cannot seek (appsrc in stream mode, fed by the test
// in pieces): the element hands on the frames it gives when it pulls the file.
TEST(GstPlayers, LiveSourceGivesThePulledFrames) {
    for (const char *name : {"lc_44k_stereo.raw", "lc_44k_stereo.adif", "lc_44k_stereo.aac"}) {
        SCOPED_TRACE(name);
        const std::string file = DecoderFixture(name);
        const std::string tail = " ! aacrdrdemux ! appsink name=sink sync=false";
        const Delivered pulled = Deliveries("filesrc location=" + file + tail);
        Pipeline p("appsrc name=src is-live=true stream-type=stream format=bytes" + tail);
        GstAppSrc *src = GST_APP_SRC(p.ByName("src"));
        GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
        gst_element_set_state(p.get(), GST_STATE_PLAYING);
        const Bytes data = ReadFileBytes(file);
        for (size_t at = 0; at < data.size(); at += 1000) {
            const size_t n = std::min<size_t>(1000, data.size() - at);
            ASSERT_EQ(gst_app_src_push_buffer(src, gst_buffer_new_memdup(data.data() + at, n)),
                      GST_FLOW_OK);
        }
        gst_app_src_end_of_stream(src);
        std::vector<Bytes> frames;
        std::vector<GstClockTime> pts;
        while (GstSample *sample = gst_app_sink_try_pull_sample(sink, kTimeout)) {
            GstBuffer *buffer = gst_sample_get_buffer(sample);
            Bytes bytes(gst_buffer_get_size(buffer));
            gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
            frames.push_back(std::move(bytes));
            pts.push_back(GST_BUFFER_PTS(buffer));
            gst_sample_unref(sample);
        }
        EXPECT_TRUE(gst_app_sink_is_eos(sink));
        EXPECT_EQ(frames.size(), pulled.frames.size());
        EXPECT_TRUE(frames == pulled.frames);
        EXPECT_TRUE(pts == pulled.pts);
    }
}

// The discoverer, on every form: one audio stream with standard caps, its rate, channels and
// positions (5.1 and 7.1 too), the exact duration (frames x 1024 / rate) and the tags.
TEST(GstPlayers, DiscovererSeesOneStreamExactly) {
    struct Case {
        std::string name;
        Bytes data;
        guint channels, rate;
        bool tagged;
        bool positioned = false;  // a layout told as speaker positions
    };
    const Bytes tag = FixtureTag();
    const Case cases[] = {
        {"lc_44k_stereo.raw", Fixture("decoder/lc_44k_stereo.raw"), 2, 44100, false},
        {"lc_44k_stereo.adif", Fixture("decoder/lc_44k_stereo.adif"), 2, 44100, false},
        {"lc_44k_stereo.aac", Fixture("decoder/lc_44k_stereo.aac"), 2, 44100, false},
        {"pce_44k_stereo.aac", Fixture("decoder/pce_44k_stereo.aac"), 2, 44100, false},
        {"lc_48k_5_1.raw", Fixture("decoder/lc_48k_5_1.raw"), 6, 48000, false, true},
        {"lc_48k_5_1.aac", Fixture("decoder/lc_48k_5_1.aac"), 6, 48000, false, true},
        // Its program config element puts a single element at the side, which no speaker
        // layout has (FFmpeg calls it unknown too): eight channels without positions.
        {"adts_48k_7_1_pce.aac", Fixture("adts_48k_7_1_pce.aac"), 8, 48000, false},
        {"lc_48k_7_1.aac", Fixture("decoder/lc_48k_7_1.aac"), 8, 48000, false, true},
        {"lc_48k_7_1.raw", Fixture("decoder/lc_48k_7_1.raw"), 8, 48000, false, true},
        {"lc_48k_7_1.adif", Fixture("decoder/lc_48k_7_1.adif"), 8, 48000, false, true},
        {"tagged.raw", Concat({tag, Fixture("decoder/lc_44k_stereo.raw")}), 2, 44100, true},
        {"tagged.aac", Concat({tag, Fixture("decoder/lc_44k_stereo.aac")}), 2, 44100, true},
    };
    GError *error = nullptr;
    GstDiscoverer *discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
    ASSERT_NE(discoverer, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file("discover_" + c.name, c.data);
        const size_t frames = Deliveries("filesrc location=" + file.path() +
                                         " ! aacrdrdemux ! appsink name=sink sync=false")
                                  .frames.size();
        gchar *uri = gst_filename_to_uri(file.path().c_str(), nullptr);
        GstDiscovererInfo *info = gst_discoverer_discover_uri(discoverer, uri, &error);
        g_free(uri);
        ASSERT_NE(info, nullptr) << (error != nullptr ? error->message : "");
        EXPECT_EQ(gst_discoverer_info_get_result(info), GST_DISCOVERER_OK);
        GList *streams = gst_discoverer_info_get_stream_list(info);
        ASSERT_EQ(g_list_length(streams), 1u);
        auto *stream = static_cast<GstDiscovererStreamInfo *>(streams->data);
        ASSERT_TRUE(GST_IS_DISCOVERER_AUDIO_INFO(stream));
        auto *audio = GST_DISCOVERER_AUDIO_INFO(stream);
        GstCaps *caps = gst_discoverer_stream_info_get_caps(stream);
        EXPECT_STREQ(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "audio/mpeg");
        gst_caps_unref(caps);
        EXPECT_EQ(gst_discoverer_audio_info_get_channels(audio), c.channels);
        EXPECT_EQ(gst_discoverer_audio_info_get_sample_rate(audio), c.rate);
        if (c.positioned) {
            EXPECT_EQ(
                guint(__builtin_popcountll(gst_discoverer_audio_info_get_channel_mask(audio))),
                c.channels);
        }
        EXPECT_EQ(gst_discoverer_info_get_duration(info), frames * 1024 * GST_SECOND / c.rate);
        if (c.tagged) {
            const GstTagList *tags = gst_discoverer_info_get_tags(info);
            ASSERT_NE(tags, nullptr);
            EXPECT_EQ(TagString(tags, GST_TAG_TITLE), "Sine at 440 Hz – 标题");
            GstSample *image = nullptr;
            EXPECT_TRUE(gst_tag_list_get_sample(tags, GST_TAG_IMAGE, &image));
            if (image != nullptr) {
                gst_sample_unref(image);
            }
        }
        gst_discoverer_stream_info_list_free(streams);
        gst_discoverer_info_unref(info);
    }
    g_object_unref(discoverer);
}

// A seek whose start lies past its stop, counting a stop it leaves as it was (a forward seek
// to 1.5 s after a backwards one that stopped at 1 s), is refused, pulled and pushed; the same
// seek with its stop cleared lands on the frame that holds the time.
TEST(GstPlayers, SeekPastTheStopIsRefused) {
    const std::string file = DecoderFixture("lc_44k_stereo.aac");
    const GstSeekFlags flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    for (const std::string &source :
         {"filesrc location=" + file, "filesrc blocksize=4096 location=" + file + " ! queue"}) {
        SCOPED_TRACE(source);
        Pipeline p(source + " ! aacrdrdemux ! appsink name=sink sync=false");
        GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
        ASSERT_TRUE(p.SetState(GST_STATE_PAUSED));
        ASSERT_TRUE(gst_element_seek(p.get(), -1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, 0,
                                     GST_SEEK_TYPE_SET, gint64(GST_SECOND)));
        ASSERT_EQ(gst_element_get_state(p.get(), nullptr, nullptr, kTimeout),
                  GST_STATE_CHANGE_SUCCESS);
        EXPECT_FALSE(gst_element_seek(p.get(), 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                                      gint64(1500 * GST_MSECOND), GST_SEEK_TYPE_NONE, -1));
        ASSERT_TRUE(gst_element_seek(p.get(), 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                                     gint64(1500 * GST_MSECOND), GST_SEEK_TYPE_SET, -1));
        ASSERT_EQ(gst_element_get_state(p.get(), nullptr, nullptr, kTimeout),
                  GST_STATE_CHANGE_SUCCESS);
        GstSample *sample = gst_app_sink_try_pull_preroll(sink, kTimeout);
        ASSERT_NE(sample, nullptr);
        const uint64_t n = 1500 * 44100 / (1000 * 1024);  // the frame before it ends earlier
        EXPECT_EQ(GST_BUFFER_PTS(gst_sample_get_buffer(sample)), n * 1024 * GST_SECOND / 44100);
        EXPECT_EQ(gst_sample_get_segment(sample)->rate, 1.0);
        gst_sample_unref(sample);
    }
}

// Reverse playback: a seek with a negative rate gives every frame of the segment once, in
// chunks from the end to the start; each chunk opens with a discontinuity and holds its frames
// in order, as the file holds them.
TEST(GstPlayers, ReversePlaybackInChunks) {
    for (const char *name : {"lc_44k_stereo.raw", "lc_44k_stereo.aac"}) {
        SCOPED_TRACE(name);
        const std::string file = DecoderFixture(name);
        const Delivered forward = Deliveries("filesrc location=" + file +
                                             " ! aacrdrdemux ! appsink name=sink sync=false");
        Pipeline p("filesrc location=" + file + " ! aacrdrdemux ! appsink name=sink sync=false");
        GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
        ASSERT_TRUE(p.SetState(GST_STATE_PAUSED));
        ASSERT_TRUE(gst_element_seek(p.get(), -1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                                     GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_NONE, -1));
        gst_element_set_state(p.get(), GST_STATE_PLAYING);
        std::vector<std::vector<size_t>> chunks;  // indexes into the forward frames
        while (GstSample *sample = gst_app_sink_try_pull_sample(sink, kTimeout)) {
            GstBuffer *buffer = gst_sample_get_buffer(sample);
            EXPECT_LT(gst_sample_get_segment(sample)->rate, 0.0);
            const auto at =
                std::find(forward.pts.begin(), forward.pts.end(), GST_BUFFER_PTS(buffer));
            ASSERT_NE(at, forward.pts.end());
            const size_t index = size_t(at - forward.pts.begin());
            Bytes bytes(gst_buffer_get_size(buffer));
            gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
            EXPECT_TRUE(bytes == forward.frames[index]);
            if (GST_BUFFER_IS_DISCONT(buffer) || chunks.empty()) {
                chunks.emplace_back();
            }
            chunks.back().push_back(index);
            gst_sample_unref(sample);
        }
        EXPECT_TRUE(gst_app_sink_is_eos(sink));
        ASSERT_GT(chunks.size(), 1u);
        size_t total = 0;
        for (size_t k = 0; k < chunks.size(); ++k) {
            for (size_t i = 1; i < chunks[k].size(); ++i) {
                EXPECT_EQ(chunks[k][i], chunks[k][i - 1] + 1);  // in order within a chunk
            }
            if (k > 0) {
                EXPECT_EQ(chunks[k].back() + 1, chunks[k - 1].front());  // the chunk before
            }
            total += chunks[k].size();
        }
        EXPECT_EQ(chunks.front().back() + 1, forward.frames.size());
        EXPECT_EQ(chunks.back().front(), 0u);
        EXPECT_EQ(total, forward.frames.size());
    }
}

// Two files of different formats joined (44.1 kHz stereo, then 48 kHz mono): every frame of
// both goes out, pulled or pushed, with new caps at the first frame of the second and the
// second's frames timed at its own rate from the end of the first; by the end the duration
// is both parts' exactly.
TEST(GstPlayers, FormatChangeGetsCapsAtItsFrame) {
    const Bytes first = Fixture("decoder/lc_44k_stereo.aac");
    const Bytes second = Fixture("decoder/lc_48k_mono.aac");
    const size_t n1 = AdtsFrameSizes(first).size(), n2 = AdtsFrameSizes(second).size();
    TempFile joined("joined_formats.aac", Concat({first, second}));
    const std::string tail = " ! aacrdrdemux ! appsink name=sink sync=false";
    for (const std::string &source :
         {"filesrc location=" + joined.path(), "filesrc location=" + joined.path() + " ! queue"}) {
        SCOPED_TRACE(source);
        Pipeline p(source + tail);
        GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
        gst_element_set_state(p.get(), GST_STATE_PLAYING);
        std::vector<int> rates;
        std::vector<GstClockTime> pts;
        while (GstSample *sample = gst_app_sink_try_pull_sample(sink, kTimeout)) {
            int rate = 0;
            gst_structure_get_int(gst_caps_get_structure(gst_sample_get_caps(sample), 0), "rate",
                                  &rate);
            rates.push_back(rate);
            pts.push_back(GST_BUFFER_PTS(gst_sample_get_buffer(sample)));
            gst_sample_unref(sample);
        }
        ASSERT_EQ(rates.size(), n1 + n2);
        EXPECT_EQ(rates[n1 - 1], 44100);
        EXPECT_EQ(rates[n1], 48000);
        const GstClockTime firstEnd = n1 * 1024 * GST_SECOND / 44100;
        EXPECT_EQ(pts[n1], firstEnd);
        EXPECT_EQ(pts.back(), firstEnd + (n2 - 1) * 1024 * GST_SECOND / 48000);
        gint64 duration = -1;
        EXPECT_TRUE(gst_element_query_duration(p.get(), GST_FORMAT_TIME, &duration));
        EXPECT_EQ(GstClockTime(duration), firstEnd + n2 * 1024 * GST_SECOND / 48000);
    }
}

// With a budget of one frame at open the element prerolls from an estimate, delivers every
// frame all the same (the count found on a thread of its own takes over), and the duration
// is exact by the end.
TEST(GstPlayers, SmallBudgetStillEndsExact) {
    const Bytes adts = Fixture("decoder/lc_44k_stereo.aac");
    const size_t perCopy = AdtsFrameSizes(adts).size();
    Bytes many = Fixture("decoder/lc_44k_stereo.aac");
    for (int i = 1; i < 40; ++i) {
        many.insert(many.end(), adts.begin(), adts.end());
    }
    TempFile file("forty_copies.aac", many);
    Pipeline p("filesrc location=" + file.path() +
               " ! aacrdrdemux name=demux scan-limit=0 ! appsink name=sink sync=false");
    GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
    ASSERT_TRUE(p.SetState(GST_STATE_PAUSED));
    gint64 estimate = -1;
    EXPECT_TRUE(gst_element_query_duration(p.get(), GST_FORMAT_TIME, &estimate));
    EXPECT_GT(estimate, 0);
    gst_element_set_state(p.get(), GST_STATE_PLAYING);
    size_t frames = 0;
    while (GstSample *sample = gst_app_sink_try_pull_sample(sink, kTimeout)) {
        ++frames;
        gst_sample_unref(sample);
    }
    EXPECT_EQ(frames, 40 * perCopy);
    gint64 duration = -1;
    EXPECT_TRUE(gst_element_query_duration(p.get(), GST_FORMAT_TIME, &duration));
    EXPECT_EQ(uint64_t(duration), 40 * perCopy * 1024 * GST_SECOND / 44100);
    if (duration != estimate) {
        // Applications were told.
        GstBus *bus = gst_element_get_bus(p.get());
        GstMessage *changed = gst_bus_pop_filtered(bus, GST_MESSAGE_DURATION_CHANGED);
        EXPECT_NE(changed, nullptr);
        if (changed != nullptr) {
            gst_message_unref(changed);
        }
        gst_object_unref(bus);
    }
}

// Raw and ADIF files longer than the open's budget: the units the counting thread walks, and
// the streaming thread delivers by, are those of a reader that measured the whole file at
// open, with the same times, in order and after a seek; the duration is exact by the end.
TEST(GstPlayers, WalkedUnitsAreTheMeasuredOnes) {
    for (const char *stem : {"lc_44k_stereo", "lc_48k_5_1"}) {
        for (const char *ext : {".raw", ".adif"}) {
            SCOPED_TRACE(std::string(stem) + ext);
            TempFile file(std::string("walked_") + stem + ext, RepeatedUnits(stem, ext, 80));
            const std::string head =
                "filesrc location=" + file.path() + " ! aacrdrdemux scan-limit=";
            const std::string tail = " ! appsink name=sink sync=false";
            const Delivered measured = Deliveries(head + "4294967295" + tail);
            const Delivered walked = Deliveries(head + "0" + tail);
            ASSERT_GT(measured.frames.size(), 0u);
            EXPECT_EQ(walked.caps, measured.caps);
            EXPECT_EQ(walked.frames.size(), measured.frames.size());
            EXPECT_TRUE(walked.frames == measured.frames);
            EXPECT_TRUE(walked.pts == measured.pts);
            EXPECT_TRUE(walked.durations == measured.durations);

            // A seek to three quarters of the stream, before the walk may have got there.
            Pipeline p(head + "0" + tail);
            GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
            ASSERT_TRUE(p.SetState(GST_STATE_PAUSED));
            const size_t target = measured.frames.size() * 3 / 4;
            ASSERT_TRUE(
                gst_element_seek_simple(p.get(), GST_FORMAT_TIME,
                                        GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        gint64(measured.pts[target])));
            gst_element_set_state(p.get(), GST_STATE_PLAYING);
            size_t k = target;
            while (GstSample *sample = gst_app_sink_try_pull_sample(sink, kTimeout)) {
                GstBuffer *buffer = gst_sample_get_buffer(sample);
                if (k < measured.frames.size()) {
                    Bytes bytes(gst_buffer_get_size(buffer));
                    gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
                    EXPECT_TRUE(bytes == measured.frames[k]) << "frame " << k + 1;
                    EXPECT_EQ(GST_BUFFER_PTS(buffer), measured.pts[k]) << "frame " << k + 1;
                }
                ++k;
                gst_sample_unref(sample);
            }
            EXPECT_EQ(k, measured.frames.size());
            gint64 duration = -1;
            EXPECT_TRUE(gst_element_query_duration(p.get(), GST_FORMAT_TIME, &duration));
            EXPECT_EQ(GstClockTime(duration), measured.pts.back() + measured.durations.back());
        }
    }
}

// Pushed by an upstream that seeks in bytes (a queue after filesrc), ADTS seeks in time
// beyond the frames the element has seen: it asks upstream for the bytes where the frame is
// estimated to lie, and the first frame after the seek is a whole frame of the file, timed
// near the time asked for (within the estimate's error, here a frame or two).
TEST(GstPlayers, PushedAdtsSeeksInBytes) {
    const std::string file = DecoderFixture("lc_44k_stereo.aac");
    const Delivered pulled =
        Deliveries("filesrc location=" + file + " ! aacrdrdemux ! appsink name=sink sync=false");
    {
        Pipeline p("filesrc location=" + file +
                   " ! queue ! aacrdrdemux ! appsink name=sink sync=false");
        GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
        ASSERT_TRUE(p.SetState(GST_STATE_PAUSED));
        const GstClockTime t = GST_SECOND;
        ASSERT_TRUE(gst_element_seek_simple(
            p.get(), GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
            gint64(t)));
        ASSERT_EQ(gst_element_get_state(p.get(), nullptr, nullptr, kTimeout),
                  GST_STATE_CHANGE_SUCCESS);
        GstSample *sample = gst_app_sink_try_pull_preroll(sink, kTimeout);
        ASSERT_NE(sample, nullptr);
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        EXPECT_EQ(gst_sample_get_segment(sample)->start, t);
        Bytes bytes(gst_buffer_get_size(buffer));
        gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
        const auto at = std::find(pulled.frames.begin(), pulled.frames.end(), bytes);
        EXPECT_NE(at, pulled.frames.end());
        const GstClockTime frame = 1024 * GST_SECOND / 44100;
        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        EXPECT_LE(pts > t ? pts - t : t - pts, 3 * frame);
        gst_sample_unref(sample);
    }
}

namespace {

// The frame a pushed element hands on after a seek: its index among the pulled frames, with
// its timestamp the pulled one's; -1 when it is none of them.
ptrdiff_t PulledIndex(const Delivered &pulled, GstBuffer *buffer) {
    Bytes bytes(gst_buffer_get_size(buffer));
    gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
    for (size_t i = 0; i < pulled.frames.size(); ++i) {
        if (pulled.frames[i] == bytes && pulled.pts[i] == GST_BUFFER_PTS(buffer)) {
            return ptrdiff_t(i);
        }
    }
    return -1;
}

// `times` times a fixture's units behind its header.
Bytes Repeated(const std::string &name, int times) {
    const Bytes one = Fixture("decoder/" + name);
    const Delivered first = Deliveries("filesrc location=" + DecoderFixture(name) +
                                       " ! aacrdrdemux ! appsink name=sink sync=false");
    if (first.frames.empty()) {
        return Bytes();
    }
    const auto body =
        std::search(one.begin(), one.end(), first.frames[0].begin(), first.frames[0].end());
    Bytes longer(one.begin(), body);
    for (int i = 0; i < times; ++i) {
        longer.insert(longer.end(), body, one.end());
    }
    return longer;
}

// Four times a fixture's units behind its header (about 8 s): long enough that the element
// has not seen the units of its later times at preroll.
Bytes FourTimesLonger(const std::string &name) {
    return Repeated(name, 4);
}

}  // namespace

// Pushed by an upstream that seeks in bytes, every form seeks exactly: the element goes back to
// the latest unit start it has seen before the unit that holds the time (or on from the
// furthest one, for a time beyond them) and counts on to it. After each seek, before and
// beyond what was seen, the frames are the pulled element's from the unit that holds the time,
// byte for byte and with its timestamps, the first marked as a discontinuity; after the last
// one, every frame to the end. ADTS is exact back to the units it has seen; beyond them its
// seeks are estimates (PushedAdtsSeeksInBytes), so only its first units are checked here.
TEST(GstPlayers, PushedSeeksAreExact) {
    const uint64_t rate = 44100;
    auto frameStart = [&](uint64_t n) { return (n - 1) * 1024 * GST_SECOND / rate; };
    auto frameAt = [&](GstClockTime t) {
        uint64_t n = t * rate / (1024 * GST_SECOND) + 1;
        while (frameStart(n + 1) <= t) {
            ++n;
        }
        return n;
    };
    struct Case {
        GstClockTime t;
        GstSeekFlags flags;
        bool early;  // among the units seen before the first frame goes out
    };
    const GstSeekFlags flush = GST_SEEK_FLAG_FLUSH;
    const GstSeekFlags accurate = GstSeekFlags(flush | GST_SEEK_FLAG_ACCURATE);
    const Case cases[] = {
        {6 * GST_SECOND, accurate, false},      // beyond the preroll's units: counted on to it
        {frameStart(30) - 1, accurate, false},  // back, to a unit seen on the way
        {GST_SECOND, GstSeekFlags(flush | GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE),
         false},
        {0, accurate, true},
        {4500 * GST_MSECOND, GstSeekFlags(flush | GST_SEEK_FLAG_KEY_UNIT), false},
        {7500 * GST_MSECOND, accurate, false},  // beyond the furthest unit seen again
        {80 * GST_MSECOND, accurate, true},
    };
    for (const char *name : {"lc_44k_stereo.raw", "lc_44k_stereo.adif", "lc_44k_stereo.aac"}) {
        const bool adts = std::string(name).find(".aac") != std::string::npos;
        TempFile file(std::string("seek_") + name, FourTimesLonger(name));
        const Delivered pulled = Deliveries("filesrc location=" + file.path() +
                                            " ! aacrdrdemux ! appsink name=sink sync=false");
        ASSERT_GT(pulled.pts.size(), 0u);
        ASSERT_GT(pulled.pts.back(), 7500 * GST_MSECOND);
        for (int piece : {1500, 4096}) {
            Pipeline p("filesrc blocksize=" + std::to_string(piece) + " location=" + file.path() +
                       " ! queue ! aacrdrdemux ! appsink name=sink sync=false");
            GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
            ASSERT_TRUE(p.SetState(GST_STATE_PAUSED));
            uint64_t n = 0;
            for (const Case &c : cases) {
                SCOPED_TRACE(std::string(name) + " in pieces of " + std::to_string(piece) + " at " +
                             std::to_string(c.t));
                ASSERT_TRUE(
                    gst_element_seek_simple(p.get(), GST_FORMAT_TIME, c.flags, gint64(c.t)));
                ASSERT_EQ(gst_element_get_state(p.get(), nullptr, nullptr, kTimeout),
                          GST_STATE_CHANGE_SUCCESS);
                GstSample *sample = gst_app_sink_try_pull_preroll(sink, kTimeout);
                ASSERT_NE(sample, nullptr);
                GstBuffer *buffer = gst_sample_get_buffer(sample);
                n = frameAt(c.t);
                const bool snapped = (c.flags & GST_SEEK_FLAG_SNAP_BEFORE) != 0;
                EXPECT_EQ(gst_sample_get_segment(sample)->start, snapped ? frameStart(n) : c.t);
                if (c.early || !adts) {
                    EXPECT_EQ(PulledIndex(pulled, buffer), ptrdiff_t(n - 1));
                    EXPECT_TRUE(GST_BUFFER_IS_DISCONT(buffer));
                }
                gst_sample_unref(sample);
            }
            // From the last seek to the end: the pulled frames from its unit.
            ASSERT_TRUE(p.SetState(GST_STATE_PLAYING));
            size_t next = size_t(n - 1);
            while (GstSample *sample = gst_app_sink_try_pull_sample(sink, kTimeout)) {
                EXPECT_EQ(PulledIndex(pulled, gst_sample_get_buffer(sample)), ptrdiff_t(next));
                ++next;
                gst_sample_unref(sample);
            }
            EXPECT_EQ(next, pulled.frames.size());
            EXPECT_TRUE(gst_app_sink_is_eos(sink));
        }
    }
}

// Seeks in push mode across the format parts of joined files (three copies of a 44.1 kHz
// stereo file, then three of a 48 kHz mono one): the time asked for is found in the part that
// holds it, and the frames from there are the pulled element's, byte for byte and timed at
// their part's rate. Through a queue after filesrc and over HTTP with ranges, once the stream
// was read to its end (ADTS units not yet seen are estimated); from a server without ranges
// also before (the stream is read again from its first byte, counting the units on).
TEST(GstPlayers, PushedSeeksAcrossFormatParts) {
    Bytes data;
    for (const char *name : {"lc_44k_stereo.aac", "lc_44k_stereo.aac", "lc_44k_stereo.aac",
                             "lc_48k_mono.aac", "lc_48k_mono.aac", "lc_48k_mono.aac"}) {
        const Bytes one = Fixture(std::string("decoder/") + name);
        data.insert(data.end(), one.begin(), one.end());
    }
    TempFile file("parts_joined.aac", data);
    const Delivered pulled = Deliveries("filesrc location=" + file.path() +
                                        " ! aacrdrdemux ! appsink name=sink sync=false");
    ASSERT_GT(pulled.pts.size(), 0u);
    // The frame that holds time t: the last one starting at or before it.
    auto holding = [&](GstClockTime t) {
        return size_t(std::upper_bound(pulled.pts.begin(), pulled.pts.end(), t) -
                      pulled.pts.begin() - 1);
    };
    const GstClockTime partTwo =
        pulled.pts[AdtsFrameSizes(Fixture("decoder/lc_44k_stereo.aac")).size() * 3];
    const GstClockTime times[] = {partTwo + 1500 * GST_MSECOND, GST_SECOND, partTwo, partTwo - 1, 0,
                                  partTwo + 2 * GST_SECOND};
    const bool http = HasFactory("souphttpsrc");
    HttpServer server(AACRDR_GST_TEST_WORK);
    const std::string base = file.path().substr(file.path().rfind('/') + 1);
    std::vector<std::pair<std::string, bool>> sources = {
        {"filesrc blocksize=4096 location=" + file.path() + " ! queue", false}};
    if (http && server.ok()) {
        sources.push_back({"souphttpsrc location=" + server.Uri("ranges/" + base), false});
        sources.push_back({"souphttpsrc location=" + server.Uri("len/" + base), true});
    }
    for (const auto &[source, fromTheStart] : sources) {
        for (bool readToTheEnd : {true, false}) {
            if (!readToTheEnd && !fromTheStart) {
                continue;  // ADTS seeks beyond the units seen are estimates
            }
            SCOPED_TRACE(source + (readToTheEnd ? ", read to its end first" : ""));
            Pipeline p(source + " ! aacrdrdemux ! appsink name=sink sync=false");
            GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
            if (readToTheEnd) {
                ASSERT_TRUE(p.SetState(GST_STATE_PLAYING));
                while (GstSample *sample = gst_app_sink_try_pull_sample(sink, kTimeout)) {
                    gst_sample_unref(sample);
                }
                ASSERT_TRUE(gst_app_sink_is_eos(sink));
            }
            ASSERT_TRUE(p.SetState(GST_STATE_PAUSED));
            for (const GstClockTime t : times) {
                SCOPED_TRACE(t);
                ASSERT_TRUE(gst_element_seek_simple(
                    p.get(), GST_FORMAT_TIME,
                    GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), gint64(t)));
                ASSERT_EQ(gst_element_get_state(p.get(), nullptr, nullptr, kTimeout),
                          GST_STATE_CHANGE_SUCCESS);
                GstSample *sample = gst_app_sink_try_pull_preroll(sink, kTimeout);
                ASSERT_NE(sample, nullptr);
                EXPECT_EQ(PulledIndex(pulled, gst_sample_get_buffer(sample)),
                          ptrdiff_t(holding(t)));
                // The sink's caps (a preroll sample keeps the caps of the preroll before a
                // flush when the caps did not change since).
                GstPad *sinkPad = gst_element_get_static_pad(GST_ELEMENT(sink), "sink");
                GstCaps *caps = gst_pad_get_current_caps(sinkPad);
                int rate = 0;
                gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &rate);
                gst_caps_unref(caps);
                gst_object_unref(sinkPad);
                EXPECT_EQ(rate, t >= partTwo ? 48000 : 44100);
                gst_sample_unref(sample);
            }
            // From the last seek to the end: the pulled frames.
            ASSERT_TRUE(p.SetState(GST_STATE_PLAYING));
            size_t next = holding(times[std::size(times) - 1]);
            while (GstSample *sample = gst_app_sink_try_pull_sample(sink, kTimeout)) {
                EXPECT_EQ(PulledIndex(pulled, gst_sample_get_buffer(sample)), ptrdiff_t(next));
                ++next;
                gst_sample_unref(sample);
            }
            EXPECT_EQ(next, pulled.frames.size());
        }
    }
}

// Pushed by an upstream that seeks in bytes, a seek without flushing, while playing, to units
// not seen yet: the frames handed on before it play out (the pulled element's from the first,
// in order), then comes the new segment, whose first frame is the pulled element's unit that
// holds the time, marked as a discontinuity, and the frames after it follow it to the end.
TEST(GstPlayers, PushedSeekWithoutFlushing) {
    const GstClockTime t = 6500 * GST_MSECOND;
    for (const char *name : {"lc_44k_stereo.raw", "lc_44k_stereo.adif"}) {
        SCOPED_TRACE(name);
        TempFile file(std::string("noflush_") + name, FourTimesLonger(name));
        const Delivered pulled = Deliveries("filesrc location=" + file.path() +
                                            " ! aacrdrdemux ! appsink name=sink sync=false");
        ASSERT_GT(pulled.pts.size(), 0u);
        ASSERT_GT(pulled.pts.back(), t);
        Pipeline p("filesrc blocksize=1024 location=" + file.path() +
                   " ! queue max-size-buffers=2 ! aacrdrdemux ! appsink name=sink sync=true");
        GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
        ASSERT_TRUE(p.SetState(GST_STATE_PLAYING));
        GstSample *first = gst_app_sink_try_pull_sample(sink, kTimeout);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(PulledIndex(pulled, gst_sample_get_buffer(first)), 0);
        gst_sample_unref(first);
        ASSERT_TRUE(
            gst_element_seek_simple(p.get(), GST_FORMAT_TIME, GST_SEEK_FLAG_ACCURATE, gint64(t)));
        ptrdiff_t next = 1;
        bool found = false;
        while (GstSample *sample = gst_app_sink_try_pull_sample(sink, kTimeout)) {
            GstBuffer *buffer = gst_sample_get_buffer(sample);
            if (!found && gst_sample_get_segment(sample)->start == t) {
                found = true;
                EXPECT_TRUE(GST_BUFFER_IS_DISCONT(buffer));
                next = 279;  // unit 280 holds 6.5 s at 44.1 kHz
            }
            EXPECT_EQ(PulledIndex(pulled, buffer), next);
            ++next;
            gst_sample_unref(sample);
        }
        EXPECT_TRUE(found);
        EXPECT_TRUE(gst_app_sink_is_eos(sink));
        EXPECT_EQ(size_t(next), pulled.frames.size());
    }
}

namespace {

// What an element hands on after each seek of a list, to the end of each: every buffer's bytes,
// times and discontinuity, the segment it came in, and whether the end arrived.
struct SeekOutput {
    std::vector<Bytes> frames;
    std::vector<GstClockTime> pts, durations;
    std::vector<bool> disconts;
    std::vector<std::string> segments;  // rate, start, stop, time, base, position (, duration)
    std::vector<bool> ended;
    std::vector<size_t> counts;  // buffers after each seek
};

// What two runs of the same seeks delivered is the same: the buffers after every seek, their
// bytes, times, durations (unless `durations` is false) and DISCONT flags, the segments and the
// ends.
void ExpectSameSeekOutput(const SeekOutput &got, const SeekOutput &want, bool durations = true) {
    EXPECT_EQ(got.counts, want.counts);
    EXPECT_TRUE(got.frames == want.frames);
    EXPECT_TRUE(got.pts == want.pts);
    if (durations) {
        EXPECT_TRUE(got.durations == want.durations);
    }
    EXPECT_TRUE(got.disconts == want.disconts);
    EXPECT_EQ(got.segments, want.segments);
    EXPECT_EQ(got.ended, want.ended);
}

struct RateSeek {
    gdouble rate;
    GstClockTime start, stop;  // stop: GST_CLOCK_TIME_NONE for none
    GstSeekFlags flags = GST_SEEK_FLAG_FLUSH;
};

std::string SegmentFacts(const GstSegment *s, bool duration) {
    return std::to_string(s->rate) + " " + std::to_string(s->start) + " " +
           std::to_string(s->stop) + " " + std::to_string(s->time) + " " + std::to_string(s->base) +
           " " + std::to_string(s->position) + (duration ? " " + std::to_string(s->duration) : "");
}

// `duration`: the segments' durations are compared too.
SeekOutput AfterSeeks(const std::string &description, const std::vector<RateSeek> &seeks,
                      bool duration) {
    SeekOutput out;
    Pipeline p(description);
    if (p.get() == nullptr) {
        return out;
    }
    GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
    if (!p.SetState(GST_STATE_PAUSED)) {
        ADD_FAILURE() << description << ": no preroll";
        return out;
    }
    for (const RateSeek &seek : seeks) {
        const bool stop = GST_CLOCK_TIME_IS_VALID(seek.stop);
        if (!gst_element_seek(p.get(), seek.rate, GST_FORMAT_TIME, seek.flags, GST_SEEK_TYPE_SET,
                              gint64(seek.start), GST_SEEK_TYPE_SET,
                              stop ? gint64(seek.stop) : -1)) {
            ADD_FAILURE() << description << ": the seek was refused";
            return out;
        }
        gst_element_set_state(p.get(), GST_STATE_PLAYING);
        while (GstSample *sample = gst_app_sink_try_pull_sample(sink, kTimeout)) {
            GstBuffer *buffer = gst_sample_get_buffer(sample);
            Bytes bytes(gst_buffer_get_size(buffer));
            gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
            out.frames.push_back(std::move(bytes));
            out.pts.push_back(GST_BUFFER_PTS(buffer));
            out.durations.push_back(GST_BUFFER_DURATION(buffer));
            out.disconts.push_back(GST_BUFFER_IS_DISCONT(buffer));
            out.segments.push_back(SegmentFacts(gst_sample_get_segment(sample), duration));
            gst_sample_unref(sample);
        }
        out.ended.push_back(gst_app_sink_is_eos(sink));
        out.counts.push_back(out.frames.size());
    }
    return out;
}

}  // namespace

// Pushed by an upstream that seeks in bytes (a queue after filesrc, in pieces of two sizes),
// backwards playback in every form (ADTS with a program config element too) is the pulled
// element's: the same buffers in the same order, the same timestamps, durations and
// discontinuities (one at each chunk's start), in the same segment, and the end. The first
// seek of each list comes before the element has seen the units it needs: it reads on to the
// end of the stream, or to the segment's stop; a later one finds them seen (a key-unit one
// snaps the start to a unit's start); a forward seek after backwards playback plays forwards
// again (in the shorter PCE stream it lies past the end: nothing, then the end). Pushed, the
// stream's duration is known once its end was read (before, the segment carries the
// estimate).
TEST(GstPlayers, PushedReversePlaybackIsThePulled) {
    const GstClockTime none = GST_CLOCK_TIME_NONE;
    struct List {
        std::vector<RateSeek> seeks;
        bool endRead;
    };
    const List lists[] = {
        {{{-1.0, 0, none}, {-1.0, 1500 * GST_MSECOND, 5 * GST_SECOND}, {1.0, 7 * GST_SECOND, none}},
         true},
        {{{-1.0, 2 * GST_SECOND, 6 * GST_SECOND},
          {-2.0, 0, 100 * GST_MSECOND},
          {-1.0, 1010 * GST_MSECOND, 3 * GST_SECOND,
           GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_AFTER)}},
         false},
    };
    // ADTS with a program config element goes out as raw access units.
    for (const char *name :
         {"lc_44k_stereo.raw", "lc_44k_stereo.adif", "lc_44k_stereo.aac", "pce_44k_stereo.aac"}) {
        const Bytes one = Fixture(std::string("decoder/") + name);
        TempFile file(std::string("reverse_") + name, std::string(name).rfind("pce", 0) == 0
                                                          ? Concat({one, one, one, one})
                                                          : FourTimesLonger(name));
        const std::string tail = " ! aacrdrdemux ! appsink name=sink sync=false";
        for (size_t l = 0; l < G_N_ELEMENTS(lists); ++l) {
            const SeekOutput pulled = AfterSeeks("filesrc location=" + file.path() + tail,
                                                 lists[l].seeks, lists[l].endRead);
            ASSERT_GT(pulled.frames.size(), 50u);
            for (int piece : {1500, 4096}) {
                SCOPED_TRACE(std::string(name) + " in pieces of " + std::to_string(piece) +
                             ", seeks " + std::to_string(l));
                const SeekOutput pushed =
                    AfterSeeks("filesrc blocksize=" + std::to_string(piece) +
                                   " location=" + file.path() + " ! queue" + tail,
                               lists[l].seeks, lists[l].endRead);
                ExpectSameSeekOutput(pushed, pulled);
            }
        }
    }
}

// Pulled backwards playback to the stream's end (no stop) asked for at once after a preroll
// from an estimate (a budget of nothing at open), while the exact count is still being found:
// the first chunk is the stream's last, every frame comes once, and the segment carries the
// exact duration. (The seek's flush left no time to wait for the count: the end was the
// estimate's, which dropped the last frames, or gave none when it lay past the true end.)
TEST(GstPlayers, BackwardsToTheEndBeforeTheCount) {
    for (const char *name : {"lc_44k_stereo.raw", "lc_44k_stereo.aac"}) {
        SCOPED_TRACE(name);
        TempFile file(std::string("backwards_end_") + name, Repeated(name, 400));
        const Delivered forward = Deliveries("filesrc location=" + file.path() +
                                             " ! aacrdrdemux ! appsink name=sink sync=false");
        ASSERT_GT(forward.pts.size(), 30000u);
        Pipeline p("filesrc location=" + file.path() +
                   " ! aacrdrdemux scan-limit=0 ! appsink name=sink sync=false");
        GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
        ASSERT_TRUE(p.SetState(GST_STATE_PAUSED));
        ASSERT_TRUE(gst_element_seek(p.get(), -1.0, GST_FORMAT_TIME,
                                     GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                     GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_NONE, -1));
        ASSERT_TRUE(p.SetState(GST_STATE_PLAYING));
        std::vector<GstClockTime> pts;
        GstSegment got;
        gst_segment_init(&got, GST_FORMAT_UNDEFINED);
        while (GstSample *sample = gst_app_sink_try_pull_sample(sink, kTimeout)) {
            if (pts.empty()) {
                gst_segment_copy_into(gst_sample_get_segment(sample), &got);
            }
            pts.push_back(GST_BUFFER_PTS(gst_sample_get_buffer(sample)));
            gst_sample_unref(sample);
        }
        ASSERT_EQ(pts.size(), forward.pts.size());
        EXPECT_EQ(*std::max_element(pts.begin(), pts.end()), forward.pts.back());
        // The exact duration, and the end and position GStreamer's seek arithmetic derives
        // from it (a backwards segment's offset is its end less its position).
        EXPECT_EQ(got.duration, forward.pts.size() * 1024 * GST_SECOND / 44100);
        EXPECT_EQ(got.offset + got.position, got.start + got.duration);
        EXPECT_EQ(got.rate, -1.0);
        std::sort(pts.begin(), pts.end());
        EXPECT_TRUE(pts == forward.pts);
    }
}

// In a stream long enough that the unit index keeps only every other unit start once the
// first seek has read past its 4096th unit, pushed backwards playback steps back to the kept
// start before a chunk that starts between two (the second seek's chunks) and counts on to
// it: the chunks are the pulled element's all the same.
TEST(GstPlayers, PushedReversePlaybackThroughASparseIndex) {
    const std::vector<RateSeek> seeks = {{-1.0, 100 * GST_SECOND, 103 * GST_SECOND},
                                         {-1.0, 50 * GST_SECOND, 51 * GST_SECOND}};
    for (const char *name : {"lc_44k_stereo.raw", "lc_44k_stereo.aac"}) {
        SCOPED_TRACE(name);
        TempFile file(std::string("sparse_") + name, Repeated(name, 60));
        const std::string tail = " ! aacrdrdemux ! appsink name=sink sync=false";
        const SeekOutput pulled =
            AfterSeeks("filesrc location=" + file.path() + tail, seeks, false);
        ASSERT_GT(pulled.frames.size(), 150u);
        const SeekOutput pushed = AfterSeeks(
            "filesrc blocksize=4096 location=" + file.path() + " ! queue" + tail, seeks, false);
        ExpectSameSeekOutput(pushed, pulled, false);
    }
}

// Backwards through raw and ADIF files longer than the open's budget, while the walk may not
// have got there yet: the chunks are those of a reader that measured the whole file at open
// (the segments' durations aside, which are the open's estimate until the count is known).
TEST(GstPlayers, WalkedUnitsBackwards) {
    const std::vector<RateSeek> seeks = {{-1.0, 20 * GST_SECOND, 60 * GST_SECOND},
                                         {-2.0, 70 * GST_SECOND, 160 * GST_SECOND}};
    for (const char *ext : {".raw", ".adif"}) {
        SCOPED_TRACE(ext);
        TempFile file(std::string("walked_backwards") + ext,
                      RepeatedUnits("lc_44k_stereo", ext, 80));
        const std::string head = "filesrc location=" + file.path() + " ! aacrdrdemux scan-limit=";
        const std::string tail = " ! appsink name=sink sync=false";
        const SeekOutput measured = AfterSeeks(head + "4294967295" + tail, seeks, false);
        const SeekOutput walked = AfterSeeks(head + "0" + tail, seeks, false);
        ASSERT_GT(measured.frames.size(), 100u);
        ExpectSameSeekOutput(walked, measured);
    }
}

// Pushed backwards playback interrupted while a chunk is on its way to a sink that holds it
// (an appsink that takes one buffer at a time), in its first chunk or a later one, by a
// forward seek, by another backwards seek, or by a stop and a new start: what follows is what
// the pulled element gives for the new seek (or from the start), and nothing of the old run.
TEST(GstPlayers, PushedReversePlaybackTakesSeeksAndStops) {
    enum Then { kForward, kBackwards, kRestart };
    struct Case {
        size_t after;  // buffers taken before
        Then then;
    };
    const Case cases[] = {{1, kForward},    {40, kForward}, {1, kBackwards},
                          {40, kBackwards}, {1, kRestart},  {40, kRestart}};
    const GstClockTime forwardTo = GST_SECOND;
    const ptrdiff_t forwardUnit = 44;  // the unit that holds 1 s at 44.1 kHz
    const std::vector<RateSeek> backAgain = {{-1.0, 0, 3 * GST_SECOND}};
    for (const char *name : {"lc_44k_stereo.raw", "lc_44k_stereo.aac"}) {
        TempFile file(std::string("interrupted_") + name, FourTimesLonger(name));
        const std::string tail = " ! aacrdrdemux ! appsink name=sink sync=false";
        const Delivered pulled = Deliveries("filesrc location=" + file.path() + tail);
        const SeekOutput pulledBack =
            AfterSeeks("filesrc location=" + file.path() + tail, backAgain, true);
        ASSERT_GT(pulled.frames.size(), 100u);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(name) + " after " + std::to_string(c.after) + ", then " +
                         std::to_string(c.then));
            Pipeline p("filesrc blocksize=4096 location=" + file.path() +
                       " ! queue ! aacrdrdemux ! appsink name=sink sync=false max-buffers=1");
            GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
            ASSERT_TRUE(p.SetState(GST_STATE_PAUSED));
            ASSERT_TRUE(gst_element_seek(p.get(), -1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                                         GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_SET, -1));
            gst_element_set_state(p.get(), GST_STATE_PLAYING);
            for (size_t i = 0; i < c.after; ++i) {
                GstSample *sample = gst_app_sink_try_pull_sample(sink, kTimeout);
                ASSERT_NE(sample, nullptr);
                EXPECT_LT(gst_sample_get_segment(sample)->rate, 0.0);
                gst_sample_unref(sample);
            }
            std::vector<ptrdiff_t> got;
            std::vector<bool> disconts;
            SeekOutput back;
            if (c.then == kForward) {
                ASSERT_TRUE(gst_element_seek_simple(
                    p.get(), GST_FORMAT_TIME,
                    GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), gint64(forwardTo)));
            } else if (c.then == kBackwards) {
                ASSERT_TRUE(gst_element_seek(p.get(), -1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                                             GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_SET,
                                             gint64(backAgain[0].stop)));
            } else {
                ASSERT_TRUE(p.SetState(GST_STATE_NULL));
                gst_element_set_state(p.get(), GST_STATE_PLAYING);
            }
            while (GstSample *sample = gst_app_sink_try_pull_sample(sink, kTimeout)) {
                GstBuffer *buffer = gst_sample_get_buffer(sample);
                got.push_back(PulledIndex(pulled, buffer));
                disconts.push_back(GST_BUFFER_IS_DISCONT(buffer));
                back.pts.push_back(GST_BUFFER_PTS(buffer));
                gst_sample_unref(sample);
            }
            EXPECT_TRUE(gst_app_sink_is_eos(sink));
            if (c.then == kBackwards) {
                EXPECT_TRUE(back.pts == pulledBack.pts);
                EXPECT_TRUE(disconts == pulledBack.disconts);
                continue;
            }
            const ptrdiff_t from = c.then == kForward ? forwardUnit - 1 : 0;
            ASSERT_EQ(got.size(), pulled.frames.size() - size_t(from));
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i], from + ptrdiff_t(i));
            }
            EXPECT_TRUE(disconts[0] || c.then == kRestart);
        }
    }
}

// Pushed by an upstream that cannot seek in bytes (a pipe into fdsrc), backwards playback is
// refused, and the stream plays on forwards as if it had not been asked for.
TEST(GstPlayers, PushedReversePlaybackNeedsByteSeeks) {
    for (const char *name : {"lc_44k_stereo.raw", "lc_44k_stereo.aac"}) {
        SCOPED_TRACE(name);
        const std::string file = DecoderFixture(name);
        const std::string tail = " ! aacrdrdemux ! appsink name=sink sync=false";
        const Delivered pulled = Deliveries("filesrc location=" + file + tail);
        FilePipe pipe(file);
        Pipeline p("fdsrc fd=" + std::to_string(pipe.fd()) + tail);
        GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
        ASSERT_TRUE(p.SetState(GST_STATE_PAUSED));
        EXPECT_FALSE(gst_element_seek(p.get(), -1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                                      GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_SET, -1));
        gst_element_set_state(p.get(), GST_STATE_PLAYING);
        std::vector<Bytes> frames;
        while (GstSample *sample = gst_app_sink_try_pull_sample(sink, kTimeout)) {
            GstBuffer *buffer = gst_sample_get_buffer(sample);
            EXPECT_GT(gst_sample_get_segment(sample)->rate, 0.0);
            Bytes bytes(gst_buffer_get_size(buffer));
            gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
            frames.push_back(std::move(bytes));
            gst_sample_unref(sample);
        }
        EXPECT_TRUE(gst_app_sink_is_eos(sink));
        EXPECT_TRUE(frames == pulled.frames);
    }
}

// Pushed, a stream that changes format plays backwards only pulled: met on the way to the
// segment's end, the change ends backwards playback (a warning, then the end, no buffer); once
// it was seen, a backwards seek is refused.
TEST(GstPlayers, PushedReversePlaybackStopsAtAFormatChange) {
    const Bytes first = Fixture("decoder/lc_44k_stereo.aac");
    const Bytes second = Fixture("decoder/lc_48k_mono.aac");
    TempFile joined("reverse_joined_formats.aac", Concat({first, second}));
    Pipeline p("filesrc location=" + joined.path() +
               " ! queue ! aacrdrdemux ! appsink name=sink sync=false");
    GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
    ASSERT_TRUE(p.SetState(GST_STATE_PAUSED));
    ASSERT_TRUE(gst_element_seek(p.get(), -1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                                 GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_SET, -1));
    gst_element_set_state(p.get(), GST_STATE_PLAYING);
    size_t buffers = 0;
    while (GstSample *sample = gst_app_sink_try_pull_sample(sink, kTimeout)) {
        ++buffers;
        gst_sample_unref(sample);
    }
    EXPECT_EQ(buffers, 0u);
    EXPECT_TRUE(gst_app_sink_is_eos(sink));
    GstBus *bus = gst_element_get_bus(p.get());
    GstMessage *warning = gst_bus_pop_filtered(bus, GST_MESSAGE_WARNING);
    ASSERT_NE(warning, nullptr);
    EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(GST_ELEMENT(GST_MESSAGE_SRC(warning)))),
                 "aacrdrdemux");
    gst_message_unref(warning);
    gst_object_unref(bus);
    EXPECT_FALSE(gst_element_seek(p.get(), -1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                                  GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_SET, -1));
}

// The element's index of the unit starts it has seen in push mode, over streams short and long
// enough to thin it several times: a seek finds the latest unit kept at or before the one it
// wants, exactly where it was noted, never more than a stride back; beyond the furthest unit
// noted, that one. Units noted again (after a seek back) or out of turn change nothing.
namespace {

// Walker i of `walk` takes units of these sizes from `first` and stops in `state`.
void Walk(UnitWalk *walk, uint32_t i, uint64_t first, const std::vector<uint32_t> &sizes,
          int state) {
    Walker &w = walk->At(i);
    if (i != 0) {
        w.first = first;
        w.table.Start(first, walk->End() - first);
    }
    for (uint32_t size : sizes) {
        ASSERT_TRUE(w.table.Append(size));
    }
    w.state.store(state);
}

}  // namespace

// The walkers' junctions, as a walker behind sees the units of one further on: nothing where
// no unit of it starts, a junction exactly at a unit start it has noted, a wait while it is
// not that far or still finds its start, and passing it by once it stopped short or failed.
TEST(GstUnitWalk, AWalkerMeetsTheOneAheadOnlyOnItsUnitStarts) {
    // Walker 1 starts at 433 off the units (a 17-byte unit), then falls into step at 450.
    const std::vector<uint32_t> ahead = {17, 50, 50, 50};  // units at 433, 450, 500, 550
    struct Case {
        int state;
        uint64_t next;  // where the unit of the walker behind starts
        UnitWalk::Meet meet;
        uint32_t seen;  // units of walker 1 passed
    } cases[] = {
        {kWalkerSearching, 400, UnitWalk::Meet::kNotThere, 0},
        {kWalkerSearching, 450, UnitWalk::Meet::kWait, 0},
        {kWalkerWalking, 400, UnitWalk::Meet::kNotThere, 0},
        {kWalkerWalking, 433, UnitWalk::Meet::kJoin, 0},
        {kWalkerWalking, 440, UnitWalk::Meet::kNotThere, 1},
        {kWalkerWalking, 450, UnitWalk::Meet::kJoin, 1},
        {kWalkerWalking, 550, UnitWalk::Meet::kJoin, 3},
        {kWalkerWalking, 600, UnitWalk::Meet::kWait, 4},  // its fifth unit is not noted yet
        {kWalkerJoined, 600, UnitWalk::Meet::kPassed, 4},
        {kWalkerEnded, 650, UnitWalk::Meet::kPassed, 4},
        {kWalkerFailed, 450, UnitWalk::Meet::kPassed, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " at " + std::to_string(c.next));
        UnitWalk walk;
        walk.Start(2, 100, 1100);
        ASSERT_EQ(walk.At(1).searchFrom, 516u);  // parts of 5 and 7 twelfths
        walk.At(1).searchFrom = 433;
        if (c.state != kWalkerSearching) {
            Walk(&walk, 1, 433, ahead, c.state);
        }
        UnitWalk::Passing passing;
        EXPECT_EQ(UnitWalk::Check(walk.At(1), c.state, c.next, &passing), c.meet);
        EXPECT_EQ(passing.seen, c.seen);
    }
}

// The chain the streaming thread delivers by: walker 0's units up to its junction, then those
// of the walker it joined from the unit it joined at, and so on to the end; the same units in
// any order of asking, nothing yet past what was noted, and the end or the failure past that.
TEST(GstUnitWalk, FindGoesAlongTheChain) {
    // The true units: 20 of 50 bytes from offset 100.
    UnitWalk walk;
    walk.Start(3, 100, 1100);
    Walk(&walk, 0, 100, std::vector<uint32_t>(7, 50), kWalkerJoined);  // 100 .. 400
    walk.At(0).joinedAt = 7;
    walk.At(0).joinedTo = 1;
    walk.At(0).joinedFrom = 2;
    std::vector<uint32_t> second = {17};  // from 433, in step from 450 to 650
    second.insert(second.end(), 5, 50);
    Walk(&walk, 1, 433, second, kWalkerJoined);
    walk.At(1).joinedAt = 6;
    walk.At(1).joinedTo = 2;
    walk.At(1).joinedFrom = 1;
    std::vector<uint32_t> third(6, 50);  // 700 .. 950 so far
    Walk(&walk, 2, 700, third, kWalkerWalking);

    uint64_t offset = 0;
    uint32_t size = 0, count = 0;
    uint64_t bytes = 0;
    for (uint32_t n : {1u, 2u, 7u, 8u, 12u, 13u, 18u, 3u, 13u, 9u}) {
        ASSERT_EQ(walk.Find(n, &offset, &size), UnitWalk::Found::kHeld) << "unit " << n;
        EXPECT_EQ(offset, 100 + 50 * uint64_t(n - 1)) << "unit " << n;
        EXPECT_EQ(size, 50u) << "unit " << n;
    }
    EXPECT_EQ(walk.Find(19, &offset, &size), UnitWalk::Found::kNotYet);
    EXPECT_FALSE(walk.Total(&count, &bytes));

    ASSERT_TRUE(walk.At(2).table.Append(50));
    ASSERT_TRUE(walk.At(2).table.Append(50));
    walk.At(2).state.store(kWalkerEnded);
    for (uint32_t n = 1; n <= 20; ++n) {
        ASSERT_EQ(walk.Find(n, &offset, &size), UnitWalk::Found::kHeld) << "unit " << n;
        EXPECT_EQ(offset, 100 + 50 * uint64_t(n - 1)) << "unit " << n;
    }
    EXPECT_EQ(walk.Find(21, &offset, &size), UnitWalk::Found::kPastEnd);
    ASSERT_TRUE(walk.Total(&count, &bytes));
    EXPECT_EQ(count, 20u);
    EXPECT_EQ(bytes, 1000u);

    walk.At(2).state.store(kWalkerFailed);
    EXPECT_EQ(walk.Find(21, &offset, &size), UnitWalk::Found::kFailed);
    EXPECT_FALSE(walk.Total(&count, &bytes));
}

// The parts of a pushed stream: each unit's start is the sum of the units before it, each at
// its part's rate (checked against that sum, unit by unit), and the unit that holds a time is
// the last one starting at or before it, at part starts and one nanosecond either side too.
TEST(GstPushParts, TimesAndUnitsAcrossParts) {
    GstCaps *caps = gst_caps_new_empty_simple("audio/mpeg");
    PushParts parts;
    EXPECT_FALSE(parts.Enter(2, 44100, 1024, caps, FALSE));  // the first part starts at unit 1
    ASSERT_TRUE(parts.Enter(1, 44100, 1024, caps, FALSE));
    ASSERT_TRUE(parts.Enter(265, 48000, 1024, caps, FALSE));
    EXPECT_FALSE(parts.Enter(265, 22050, 2048, caps, FALSE));  // not after the last one
    ASSERT_TRUE(parts.Enter(301, 22050, 2048, caps, FALSE));
    gst_caps_unref(caps);  // the table holds its own references
    struct Rate {
        uint64_t from, rate, spf;
    };
    const Rate rates[] = {{1, 44100, 1024}, {265, 48000, 1024}, {301, 22050, 2048}};
    std::vector<GstClockTime> start(400);  // start[u] of unit u, by summing
    GstClockTime partStart = 0;
    for (uint64_t u = 1, r = 0; u < start.size(); ++u) {
        if (r + 1 < std::size(rates) && u == rates[r + 1].from) {
            partStart += (u - rates[r].from) * rates[r].spf * GST_SECOND / rates[r].rate;
            ++r;
        }
        start[u] = partStart + (u - rates[r].from) * rates[r].spf * GST_SECOND / rates[r].rate;
        ASSERT_EQ(parts.TimeOf(u), start[u]) << "unit " << u;
    }
    EXPECT_EQ(parts.PartOf(264), 0u);
    EXPECT_EQ(parts.PartOf(265), 1u);
    EXPECT_EQ(parts.PartOf(399), 2u);
    EXPECT_EQ(parts.LastUnitOf(0), 264u);
    EXPECT_EQ(parts.LastUnitOf(2), G_MAXUINT64);
    for (uint64_t u = 1; u + 1 < start.size(); ++u) {
        for (GstClockTime t : {start[u], start[u + 1] - 1, (start[u] + start[u + 1]) / 2}) {
            ASSERT_EQ(parts.UnitAt(t), u) << "time " << t;
        }
    }
    // Units counted from the first one, in order only.
    parts.NoteCounted(1);
    parts.NoteCounted(3);
    EXPECT_EQ(parts.Counted(), 1u);
    parts.NoteCounted(2);
    EXPECT_EQ(parts.Counted(), 2u);
    parts.Clear();
    EXPECT_TRUE(parts.Empty());
    EXPECT_EQ(parts.Counted(), 0u);
}

TEST(GstUnitIndex, FindsTheLatestUnitKeptAtOrBefore) {
    auto offsetOf = [](uint64_t unit) { return unit * 371 + (unit % 7) * 13; };
    struct Case {
        uint64_t units;
        uint64_t stride;  // the stride once they are noted: at most kUnitIndexEntries kept
    };
    const Case cases[] = {{1, 1}, {4096, 1}, {4097, 2}, {8192, 2}, {8193, 4}, {100000, 32}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.units);
        UnitIndex index;
        uint64_t at = 0, offset = 0;
        EXPECT_FALSE(index.Before(1, &at, &offset));
        for (uint64_t u = 1; u <= c.units; ++u) {
            index.Note(u, offsetOf(u));
            if (u % 1000 == 0) {
                index.Note(u / 2, 1);  // seen again after a seek back
                index.Note(u + 5, 1);  // out of turn
            }
        }
        EXPECT_EQ(index.Furthest(), c.units);
        for (uint64_t u :
             {uint64_t(1), uint64_t(2), c.units / 3, c.units - 1, c.units, c.units + 1000}) {
            if (u == 0) {
                continue;
            }
            ASSERT_TRUE(index.Before(u, &at, &offset));
            const uint64_t want = u >= c.units ? c.units : 1 + (u - 1) / c.stride * c.stride;
            EXPECT_EQ(at, want) << "unit " << u;
            EXPECT_EQ(offset, offsetOf(want)) << "unit " << u;
        }
        index.Clear();
        EXPECT_FALSE(index.Before(1, &at, &offset));
    }
}

namespace {

// The group id of the stream-start that passes a pad.
struct GroupSeen {
    guint group = 0;
    bool seen = false;
};

void WatchGroup(GstPad *pad, GroupSeen *out) {
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        +[](GstPad *, GstPadProbeInfo *info, gpointer data) {
            GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
            auto *seen = static_cast<GroupSeen *>(data);
            if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START &&
                gst_event_parse_group_id(event, &seen->group)) {
                seen->seen = true;
            }
            return GST_PAD_PROBE_OK;
        },
        out, nullptr);
}

}  // namespace

// Pushed, the element's stream belongs to upstream's group (gapless playback and playbin3's
// stream selection go by it), and its tags come after its stream-start.
TEST(GstPlayers, PushedStreamKeepsUpstreamsGroup) {
    TempFile file("group_tagged.raw", Concat({FixtureTag(), Fixture("decoder/lc_44k_stereo.raw")}));
    Pipeline p("filesrc name=src location=" + file.path() +
               " ! queue ! aacrdrdemux ! fakesink name=sink sync=false");
    GroupSeen up, down;
    GstPad *srcPad = gst_element_get_static_pad(p.ByName("src"), "src");
    GstPad *sinkPad = gst_element_get_static_pad(p.ByName("sink"), "sink");
    WatchGroup(srcPad, &up);
    WatchGroup(sinkPad, &down);
    bool ended = false;
    GstTagList *tags = BusTags(p, &ended);
    EXPECT_TRUE(ended);
    ASSERT_TRUE(up.seen);
    ASSERT_TRUE(down.seen);
    EXPECT_EQ(down.group, up.group);
    EXPECT_EQ(TagString(tags, GST_TAG_TITLE), "Sine at 440 Hz – 标题");
    gst_tag_list_unref(tags);
    gst_object_unref(srcPad);
    gst_object_unref(sinkPad);
}

namespace {

// A 2.2 GiB ADTS file that is made up as it is pulled (appsrc in random-access mode): frames of
// one size, each carrying its own number in its first payload bytes. Nothing is stored.
class VirtualFile {
  public:
    static constexpr uint32_t kFrameBytes = 400;
    static constexpr uint64_t kFrames = 5500000;  // 2.2 GB, 35 hours: past 2^31 bytes, 2^32 samples
    VirtualFile() : frame_(AdtsFrame(kFrameBytes, 4, 2)) {}
    uint64_t size() const { return kFrames * kFrameBytes; }
    static uint64_t NumberIn(const Bytes &frame) {
        return uint64_t(frame[7]) << 21 | uint64_t(frame[8]) << 14 | uint64_t(frame[9]) << 7 |
               frame[10];
    }
    void Attach(GstAppSrc *src) {
        g_object_set(src, "stream-type", GST_APP_STREAM_TYPE_RANDOM_ACCESS, "size", gint64(size()),
                     "format", GST_FORMAT_BYTES, nullptr);
        GstAppSrcCallbacks callbacks{};
        callbacks.need_data = +[](GstAppSrc *src, guint length, gpointer data) {
            auto *v = static_cast<VirtualFile *>(data);
            const uint64_t at = v->offset_;
            const uint64_t n = std::min<uint64_t>(length, at < v->size() ? v->size() - at : 0);
            if (n == 0) {
                gst_app_src_end_of_stream(src);
                return;
            }
            GstBuffer *buffer = gst_buffer_new_allocate(nullptr, n, nullptr);
            GstMapInfo map;
            gst_buffer_map(buffer, &map, GST_MAP_WRITE);
            for (uint64_t done = 0; done < n;) {
                const uint64_t pos = at + done;
                const uint64_t index = pos / kFrameBytes, within = pos % kFrameBytes;
                v->frame_[7] = uint8_t((index >> 21) & 0x7F);
                v->frame_[8] = uint8_t((index >> 14) & 0x7F);
                v->frame_[9] = uint8_t((index >> 7) & 0x7F);
                v->frame_[10] = uint8_t(index & 0x7F);
                const uint64_t k = std::min<uint64_t>(n - done, kFrameBytes - within);
                std::memcpy(map.data + done, v->frame_.data() + within, k);
                done += k;
            }
            gst_buffer_unmap(buffer, &map);
            GST_BUFFER_OFFSET(buffer) = at;
            v->offset_ = at + n;
            gst_app_src_push_buffer(src, buffer);
        };
        callbacks.seek_data = +[](GstAppSrc *, guint64 offset, gpointer data) {
            static_cast<VirtualFile *>(data)->offset_ = offset;
            return gboolean(TRUE);
        };
        gst_app_src_set_callbacks(src, &callbacks, this, nullptr);
    }

  private:
    Bytes frame_;
    uint64_t offset_ = 0;
};

}  // namespace

// A file past 2 GiB whose stream runs past 2^32 samples: the element reads it through the
// 64-bit file operations, gives its duration in 64-bit sample arithmetic, and a seek near the
// end lands on the frame that holds the time, exactly timed.
TEST(GstPlayers, FilesPastTwoGibAndStreamsPastTwoTo32Samples) {
    VirtualFile file;
    Pipeline p("appsrc name=src ! aacrdrdemux ! appsink name=sink sync=false");
    file.Attach(GST_APP_SRC(p.ByName("src")));
    GstAppSink *sink = GST_APP_SINK(p.ByName("sink"));
    ASSERT_TRUE(p.SetState(GST_STATE_PAUSED));
    const uint64_t rate = 44100;
    auto frameStart = [&](uint64_t n) { return (n - 1) * 1024 * GST_SECOND / rate; };
    gint64 duration = -1;
    ASSERT_TRUE(gst_element_query_duration(p.get(), GST_FORMAT_TIME, &duration));
    EXPECT_EQ(uint64_t(duration), frameStart(VirtualFile::kFrames + 1));
    EXPECT_GT(uint64_t(duration), (uint64_t(1) << 32) * GST_SECOND / rate);
    const uint64_t n = VirtualFile::kFrames - 1000;  // at byte 2.2e9, sample 5.6e9
    ASSERT_TRUE(gst_element_seek_simple(p.get(), GST_FORMAT_TIME,
                                        GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        gint64(frameStart(n))));
    ASSERT_EQ(gst_element_get_state(p.get(), nullptr, nullptr, kTimeout), GST_STATE_CHANGE_SUCCESS);
    GstSample *sample = gst_app_sink_try_pull_preroll(sink, kTimeout);
    ASSERT_NE(sample, nullptr);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    Bytes bytes(gst_buffer_get_size(buffer));
    gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
    EXPECT_EQ(bytes.size(), VirtualFile::kFrameBytes);
    EXPECT_EQ(VirtualFile::NumberIn(bytes), n - 1);
    EXPECT_EQ(GST_BUFFER_PTS(buffer), frameStart(n));
    gst_sample_unref(sample);
}

int main(int argc, char **argv) {
    // The plugin from this build tree, and a registry of this build's own.
    g_setenv("GST_PLUGIN_PATH", AACRDR_GST_PLUGIN_DIR, TRUE);
    g_setenv("GST_REGISTRY", AACRDR_GST_TEST_WORK "/registry.bin", TRUE);
    gst_init(&argc, &argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    // The plugin built here must load: without it the tests fail. The players they run come
    // with GStreamer's plugin packages: without those the tests are skipped, saying which.
    GstElementFactory *ours = gst_element_factory_find("aacrdrdemux");
    if (ours == nullptr) {
        std::fprintf(stderr, "the element aacrdrdemux built here does not load\n");
        return 1;
    }
    gst_object_unref(ours);
    std::string missing;
    for (const char *factory : {"avdec_aac", "audioconvert", "decodebin"}) {
        if (!HasFactory(factory)) {
            missing += std::string(missing.empty() ? "" : ", ") + factory;
        }
    }
    if (!missing.empty()) {
        // ctest takes the mark for a skipped test.
        std::printf(
            "[  SKIPPED ] GStreamer elements missing: %s (gstreamer1.0-plugins-base, "
            "gstreamer1.0-libav): the element's tests are skipped\n",
            missing.c_str());
        return 0;
    }
    return RUN_ALL_TESTS();
}
