/*
 * Peer for bench/compare.sh: FFmpeg demuxing and decoding the ADTS form in one process, as a
 * program using libavformat and libavcodec would (avformat_open_input,
 * avformat_find_stream_info, then every packet from av_read_frame sent to the AAC decoder and
 * every frame received). Each repetition is timed inside the program with CLOCK_MONOTONIC,
 * from the open to the close (the file is read from the page cache); one line of key=value
 * fields is printed.
 *
 *   lavf_decode FILE REPS
 */
#include <libavcodec/avcodec.h>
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

/* Receives every frame the decoder has ready; counts them. */
static void drain(AVCodecContext *ctx, AVFrame *frame, long long *frames, long long *errors) {
    for (;;) {
        int ret = avcodec_receive_frame(ctx, frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
            return;
        }
        if (ret < 0) {
            ++*errors;
            return;
        }
        ++*frames;
    }
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: lavf_decode FILE REPS\n");
        return 2;
    }
    int reps = atoi(argv[2]);
    if (reps < 1 || reps > 1000) {
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    double times[1000];
    long long frames = 0, errors = 0;
    for (int r = 0; r < reps; ++r) {
        double t0 = now();
        AVFormatContext *fmt = NULL;
        if (avformat_open_input(&fmt, argv[1], NULL, NULL) < 0 ||
            avformat_find_stream_info(fmt, NULL) < 0 || fmt->nb_streams < 1) {
            fprintf(stderr, "cannot open %s\n", argv[1]);
            return 3;
        }
        const AVCodecParameters *par = fmt->streams[0]->codecpar;
        const AVCodec *codec = avcodec_find_decoder(par->codec_id);
        AVCodecContext *ctx = avcodec_alloc_context3(codec);
        if (ctx == NULL || avcodec_parameters_to_context(ctx, par) < 0 ||
            avcodec_open2(ctx, codec, NULL) < 0) {
            fprintf(stderr, "cannot open the decoder\n");
            return 3;
        }
        AVPacket *pkt = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        frames = errors = 0;
        while (av_read_frame(fmt, pkt) >= 0) {
            if (avcodec_send_packet(ctx, pkt) < 0) {
                ++errors;
            }
            av_packet_unref(pkt);
            drain(ctx, frame, &frames, &errors);
        }
        avcodec_send_packet(ctx, NULL);
        drain(ctx, frame, &frames, &errors);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
        avformat_close_input(&fmt);
        times[r] = now() - t0;
    }
    printf("frames=%lld errors=%lld times=", frames, errors);
    for (int r = 0; r < reps; ++r) {
        printf("%s%.6f", r ? "," : "", times[r]);
    }
    qsort(times, (size_t)reps, sizeof times[0], cmp);
    double median = reps % 2 ? times[reps / 2] : (times[reps / 2 - 1] + times[reps / 2]) / 2;
    printf(" median=%.6f\n", median);
    return 0;
}
