/*
 * gst_seek: a GStreamer pipeline's duration, and N random accurate seeks through it.
 *
 * Usage: gst_seek 'PIPELINE ending in appsink name=sink' SEEKS SEED RATE SAMPLES_PER_FRAME TRUE_NS
 *
 * Prerolls the pipeline, asks its duration, then makes SEEKS flushing accurate seeks to times
 * drawn uniformly (seeded) over the true duration TRUE_NS (so that every element is asked for
 * the same times, whatever duration it reports); after each it takes the first buffer and
 * compares its timestamp with the start of the frame that holds the time (frames of
 * SAMPLES_PER_FRAME at RATE Hz from 0). Prints one JSON line: the duration reported at preroll
 * (-1: none) and after the seeks (once the element says it changed, when it gave one at
 * preroll: an estimate that its exact count replaces), the time for all the seeks (monotonic clock, from each
 * seek's call to its first buffer), and the largest distance of a first buffer from its
 * frame's start, and the time the preroll took (from the state change to PAUSED to its end).
 */
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    gst_init(&argc, &argv);
    if (argc != 7) {
        fprintf(stderr, "usage: gst_seek PIPELINE SEEKS SEED RATE SAMPLES_PER_FRAME TRUE_NS\n");
        return 2;
    }
    const int seeks = atoi(argv[2]);
    guint32 seed = (guint32)strtoul(argv[3], NULL, 10);
    const guint64 rate = strtoull(argv[4], NULL, 10);
    const guint64 spf = strtoull(argv[5], NULL, 10);
    const guint64 trueNs = strtoull(argv[6], NULL, 10);
    GError *error = NULL;
    GstElement *pipeline = gst_parse_launch(argv[1], &error);
    if (pipeline == NULL) {
        fprintf(stderr, "%s\n", error->message);
        return 1;
    }
    GstAppSink *sink = GST_APP_SINK(gst_bin_get_by_name(GST_BIN(pipeline), "sink"));
    const gint64 prerollBegin = g_get_monotonic_time();
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    if (gst_element_get_state(pipeline, NULL, NULL, 60 * GST_SECOND) != GST_STATE_CHANGE_SUCCESS) {
        fprintf(stderr, "the pipeline does not preroll\n");
        return 1;
    }
    const gint64 prerollUs = g_get_monotonic_time() - prerollBegin;
    gint64 duration = -1;
    gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration);
    GRand *rand = g_rand_new_with_seed(seed);
    gint64 worst = 0;
    int failed = 0;
    gint64 total = 0;
    for (int i = 0; i < seeks; ++i) {
        const guint64 t = (guint64)(g_rand_double(rand) * (double)trueNs);
        const gint64 begin = g_get_monotonic_time();
        if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                     GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE, (gint64)t)) {
            ++failed;
            continue;
        }
        GstSample *sample = gst_app_sink_try_pull_preroll(sink, 60 * GST_SECOND);
        total += g_get_monotonic_time() - begin;
        if (sample == NULL) {
            ++failed;
            continue;
        }
        const GstClockTime pts = GST_BUFFER_PTS(gst_sample_get_buffer(sample));
        const guint64 frame = t * rate / (spf * GST_SECOND);
        const gint64 start = (gint64)gst_util_uint64_scale(frame * spf, GST_SECOND, rate);
        const gint64 off = GST_CLOCK_TIME_IS_VALID(pts) ? (gint64)pts - start : G_MAXINT64;
        if (llabs(off) > llabs(worst)) {
            worst = off;
        }
        gst_sample_unref(sample);
    }
    gint64 after = -1;
    if (duration >= 0 && seeks > 0) {
        /* An element that prerolled with an estimate tells when the exact count replaces it. */
        GstBus *bus = gst_element_get_bus(pipeline);
        GstMessage *changed =
            gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GST_MESSAGE_DURATION_CHANGED);
        if (changed != NULL) {
            gst_message_unref(changed);
        }
        gst_object_unref(bus);
    }
    gst_element_query_duration(pipeline, GST_FORMAT_TIME, &after);
    printf("{\"duration_ns\": %" G_GINT64_FORMAT ", \"duration_after_ns\": %" G_GINT64_FORMAT
           ", \"seeks\": %d, \"failed\": %d, \"seek_total_s\": %.6f, "
           "\"worst_offset_ns\": %" G_GINT64_FORMAT ", \"preroll_s\": %.6f}\n",
           duration, after, seeks, failed, (double)total / 1e6, worst, (double)prerollUs / 1e6);
    g_rand_free(rand);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return failed == 0 ? 0 : 1;
}
