/* A small C host: the exported header compiled as C, the library used as a host would.
 * Usage: c_host FILE EXPECTED_FRAMES */
#include <stdio.h>
#include <stdlib.h>

#include "aacrdr.h"

int main(int argc, char **argv) {
    AacRdr *reader = NULL;
    AacRdrOpenParams params;
    AacRdrSampleReq req;
    AacRdrMediaDetails details;
    unsigned char *frame;
    uint32_t frames = 0;
    uint32_t n;
    int32_t rc;

    if (argc != 3) {
        return 2;
    }
    params.fileOps = AacRdrStdioFileOps();
    params.scanLimit = 0xFFFFFFFFu; /* scan everything: exact count and duration */
    rc = gKoAacRdrOpenFile(&reader, argv[1], &params);
    if (rc != AACRDR_OK) {
        fprintf(stderr, "open failed: %d\n", (int)rc);
        return 1;
    }
    frame = (unsigned char *)malloc(gKoAacRdrGetMaxSampleSize());
    for (n = 1;; ++n) {
        req.sampleNum = n;
        req.data = frame;
        rc = gKoAacRdrReadSample(reader, &req);
        if (rc != AACRDR_OK) {
            break;
        }
        frames++;
    }
    if (gKoAacRdrGetMediaDetails(reader, &details) != AACRDR_OK) {
        return 1;
    }
    free(frame);
    gKoAacRdrCloseFile(reader);
    printf("%u frames, %u ms\n", (unsigned)frames, (unsigned)details.durationMs);
    return (rc == AACRDR_ERR_END && frames == (uint32_t)atol(argv[2]) &&
            details.frameCount == frames)
               ? 0
               : 1;
}
