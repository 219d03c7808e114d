// Moving the frame buffer's window through the file.
#include "reader/window.h"

#include <cstring>

#include "platform/host_read.h"

uint32_t AacWindowRefill(AacWindow *w) {
    std::memmove(w->buffer, w->buffer + w->pos, w->avail);
    w->pos = 0;
    const uint32_t want = kAacBufferSize - w->avail;
    const uint32_t got = AacRdrHostRead(w->ops, w->file, w->buffer + w->avail, want);
    w->avail += got;
    w->fileEnd += got;
    w->hostEnded = got < want;
    return got;
}

void AacWindowFillFrom(AacWindow *w, uint32_t offset) {
    w->ops->seek(w->file, static_cast<int32_t>(offset), 0);
    w->pos = 0;
    w->avail = AacRdrHostRead(w->ops, w->file, w->buffer, kAacBufferSize);
    w->fileEnd = offset + w->avail;
    w->hostEnded = w->avail < kAacBufferSize;
}

void AacWindowConsume(AacWindow *w, uint32_t count) {
    w->pos += count;
    w->avail -= count;
}
