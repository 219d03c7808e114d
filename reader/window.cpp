// Moving the frame buffer's window through the file.
#include "reader/window.h"

#include <cstring>

uint32_t AacWindowRefill(AacWindow *w) {
    return AacWindowTopUp(w, kAacBufferSize);
}

uint32_t AacWindowTopUp(AacWindow *w, uint32_t most) {
    if (w->placeLost) {
        return 0;  // the file stands nobody knows where
    }
    std::memmove(w->buffer, w->buffer + w->pos, w->avail);
    w->pos = 0;
    if (w->hostEnded) {
        // The host's last read came up short (its end of the file) and nothing has moved the
        // host since: asking again gives nothing. (Without this, every frame after the last
        // full window asked the host once more.)
        return 0;
    }
    const uint32_t room = kAacBufferSize - w->avail;
    const uint32_t want = most < room ? most : room;
    const uint32_t got = AacHostRead(w->host, w->buffer + w->avail, want);
    w->avail += got;
    w->fileEnd += got;
    w->hostEnded = got < want;
    return got;
}

bool AacWindowSeekTo(AacWindow *w, uint64_t offset) {
    w->pos = 0;
    w->avail = 0;
    w->fileEnd = offset;
    w->hostEnded = false;
    if (offset > uint64_t(INT64_MAX) || !AacHostSeek(w->host, int64_t(offset), 0)) {
        w->hostEnded = true;
        w->placeLost = true;
        w->fault = AACRDR_ERR_SEEK;
        return false;
    }
    w->placeLost = false;
    return true;
}

bool AacWindowResume(AacWindow *w) {
    if (w->fileEnd > uint64_t(INT64_MAX) || !AacHostSeek(w->host, int64_t(w->fileEnd), 0)) {
        w->hostEnded = true;
        w->placeLost = true;
        w->fault = AACRDR_ERR_SEEK;
        return false;
    }
    w->placeLost = false;
    return true;
}

bool AacWindowFillFrom(AacWindow *w, uint64_t offset) {
    if (!AacWindowSeekTo(w, offset)) {
        return false;
    }
    AacWindowTopUp(w, kAacBufferSize);
    return true;
}

void AacWindowConsume(AacWindow *w, uint32_t count) {
    w->pos += count;
    w->avail -= count;
}
