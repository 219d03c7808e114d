/*
 * Peer for bench/compare.sh: FFmpeg's AAC decoder finding where the access units of a raw
 * stream end by decoding them. The input is the raw form (one length byte L, L bytes of
 * AudioSpecificConfig, then the access units back to back), which no FFmpeg demuxer reads:
 * the configuration is handed to the decoder as extradata, and the access units as one packet,
 * which the decoder consumes one unit per frame it returns. Each repetition is timed inside the
 * program with CLOCK_MONOTONIC, from opening the decoder to freeing it (the file is read into
 * memory before); one line of key=value fields is printed.
 *
 *   lavc_decode FILE REPS
 */
#include <libavcodec/avcodec.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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
        fprintf(stderr, "usage: lavc_decode FILE REPS\n");
        return 2;
    }
    int reps = atoi(argv[2]);
    if (reps < 1 || reps > 1000) {
        return 2;
    }
    FILE *f = fopen(argv[1], "rb");
    if (f == NULL) {
        return 3;
    }
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    uint8_t *file = malloc((size_t)size);
    if (file == NULL || fread(file, 1, (size_t)size, f) != (size_t)size || size < 2) {
        return 3;
    }
    fclose(f);
    size_t ascLen = file[0];
    size_t bodyLen = (size_t)size - 1 - ascLen;

    av_log_set_level(AV_LOG_ERROR);
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    double times[1000];
    long long frames = 0, samples = 0, errors = 0;
    for (int r = 0; r < reps; ++r) {
        double t0 = now();
        AVCodecContext *ctx = avcodec_alloc_context3(codec);
        ctx->extradata = av_mallocz(ascLen + AV_INPUT_BUFFER_PADDING_SIZE);
        memcpy(ctx->extradata, file + 1, ascLen);
        ctx->extradata_size = (int)ascLen;
        if (avcodec_open2(ctx, codec, NULL) < 0) {
            fprintf(stderr, "cannot open the decoder\n");
            return 3;
        }
        AVPacket *pkt = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        av_new_packet(pkt, (int)bodyLen);
        memcpy(pkt->data, file + 1 + ascLen, bodyLen);
        frames = samples = errors = 0;
        int ret = avcodec_send_packet(ctx, pkt);
        if (ret < 0) {
            ++errors;
        }
        avcodec_send_packet(ctx, NULL);
        for (;;) {
            ret = avcodec_receive_frame(ctx, frame);
            if (ret == AVERROR_EOF) {
                break;
            }
            if (ret < 0) {
                ++errors;
                break;
            }
            ++frames;
            samples += frame->nb_samples;
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
        times[r] = now() - t0;
    }
    printf("frames=%lld samples=%lld errors=%lld bytes=%zu times=", frames, samples, errors,
           bodyLen);
    for (int r = 0; r < reps; ++r) {
        printf("%s%.6f", r ? "," : "", times[r]);
    }
    qsort(times, (size_t)reps, sizeof times[0], cmp);
    double median = reps % 2 ? times[reps / 2] : (times[reps / 2 - 1] + times[reps / 2]) / 2;
    printf(" median=%.6f\n", median);
    free(file);
    return 0;
}
