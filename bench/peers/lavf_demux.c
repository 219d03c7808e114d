/*
 * Peer for bench/compare.sh: libavformat's demuxer reading every packet of a file, as a
 * program using the library normally would (avformat_open_input, avformat_find_stream_info,
 * then av_read_frame until the end). Each repetition is timed inside the program with
 * CLOCK_MONOTONIC, from the open to the close; one line of key=value fields is printed.
 *
 *   lavf_demux FILE REPS
 */
#include <libavformat/avformat.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

static int cmp(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: lavf_demux FILE REPS\n");
        return 2;
    }
    int reps = atoi(argv[2]);
    if (reps < 1 || reps > 1000) {
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    double times[1000];
    long long packets = 0, bytes = 0;
    double duration = 0;
    for (int r = 0; r < reps; ++r) {
        double t0 = now();
        AVFormatContext *fmt = NULL;
        if (avformat_open_input(&fmt, argv[1], NULL, NULL) < 0 ||
            avformat_find_stream_info(fmt, NULL) < 0) {
            fprintf(stderr, "cannot open %s\n", argv[1]);
            return 3;
        }
        AVPacket *pkt = av_packet_alloc();
        packets = 0;
        bytes = 0;
        while (av_read_frame(fmt, pkt) >= 0) {
            ++packets;
            bytes += pkt->size;
            av_packet_unref(pkt);
        }
        duration = fmt->duration == AV_NOPTS_VALUE ? -1 : (double)fmt->duration / AV_TIME_BASE;
        av_packet_free(&pkt);
        avformat_close_input(&fmt);
        times[r] = now() - t0;
    }
    printf("packets=%lld bytes=%lld duration=%.6f times=", packets, bytes, duration);
    for (int r = 0; r < reps; ++r) {
        printf("%s%.6f", r ? "," : "", times[r]);
    }
    qsort(times, (size_t)reps, sizeof times[0], cmp);
    double median = reps % 2 ? times[reps / 2] : (times[reps / 2 - 1] + times[reps / 2]) / 2;
    printf(" median=%.6f\n", median);
    return 0;
}
