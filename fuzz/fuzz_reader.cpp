// Fuzz target: the whole library, as a host uses it, on a file held by an in-memory host.
//
// Input layout:
//   byte 0   scan budget: 0xFF means no limit, otherwise the byte times 256
//   byte 1   host faults: bit 0 tell returns -1, bit 1 seek does nothing, bits 2-3 how reads
//            deliver (0 whole, 1 one byte at a time, 2 pieces of prime sizes in turn, 3 at most
//            4093 bytes); bit 4 opens through the 64-bit file operations; bit 5 makes byte 2
//            fail seeks instead of reads
//   byte 2   reads fail (deliver 0 bytes) after v*v reads, or seeks (return -1) after v
//            seeks; 0: never
//   byte 3   the k-th allocation of the run fails; 0: none
//   byte 4   picks the frame numbers read out of order and whether frames are copied
//   byte 5.. the file
//
// Threat model: the file is hostile (any bytes, any length) and the host is unreliable in the
// ways above, but well-behaved otherwise (it never writes past what it was asked for). The run
// opens with the budget, reads every frame in order, then a few frames out of order, converts
// between frame numbers and times, describes the stream, populates both tag records, takes the
// tag summary, closes the reader, then releases the records twice. Every call must give a
// result code it is documented to give, a delivered frame must fit the host's buffer, the
// in-order walk must end, the tag copies must be well formed and outlive the reader, and no
// block may stay allocated. When the only faults are in how reads deliver, the frames must be
// those a whole-read host gets; when reads fail from some point on, they must be the first
// frames of those.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "aacrdr.h"
#include "fuzz_check.h"
#include "mem_host.h"
#include "test_heap.h"

namespace {

constexpr size_t kPrefix = 5;

void SetUpHost(MemHost &host, uint8_t faults, uint8_t failAfter) {
    host.tellFails = (faults & 0x01) != 0;
    host.seekIgnored = (faults & 0x02) != 0;
    switch ((faults >> 2) & 0x03) {
        case 1:
            host.maxRead = 1;
            break;
        case 2:
            host.chunks = {1, 2, 3, 5, 7, 11, 13, 127, 509, 4093, 8191};
            break;
        case 3:
            host.maxRead = 4093;
            break;
        default:
            break;
    }
    if (failAfter != 0) {
        // Reads, or (bit 0x20) seeks, fail from a point on.
        ((faults & 0x20) != 0 ? host.failSeeksAfter : host.failReadsAfter) =
            long(failAfter) * ((faults & 0x20) != 0 ? 1 : failAfter);
    }
}

// A string copy is zero-terminated inside its block; walking it is a read of the block.
void CheckText(const uint16_t *s) {
    if (s == nullptr) {
        return;
    }
    size_t n = 0;
    while (s[n] != 0) {
        ++n;
    }
    FUZZ_CHECK(n > 0);  // an empty string is never copied
}

// A picture copy: length prefix m + n + 6, the MIME type's zero byte inside it.
void CheckPicture(const uint8_t *p) {
    if (p == nullptr) {
        return;
    }
    const uint32_t length =
        uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    FUZZ_CHECK(length >= 6);
    bool mimeEnds = false;
    unsigned sum = 0;
    for (uint32_t i = 4; i < length; ++i) {
        sum += p[i];  // touches every byte the prefix claims
        if (p[i] == 0 && i + 2 <= length) {
            mimeEnds = true;
        }
    }
    (void)sum;
    FUZZ_CHECK(mimeEnds);
}

using Frames = std::vector<std::vector<uint8_t>>;

// Set for an input whose host misbehaves (reads that stop early, seeks it ignores, a tell that
// fails).
bool g_hostFaults = false;

void ReadFrame(AacRdr *reader, uint32_t n, uint8_t *frame, uint32_t *delivered,
               Frames *frames = nullptr) {
    AacRdrSampleReq req{n, 0xDEADBEEF, frame};
    const int32_t rc = gKoAacRdrReadSample(reader, &req);
    // Only a host whose reads or seeks fail (SetUpHost) makes the read fail with their codes.
    FUZZ_CHECK(FuzzOneOf(rc, {AACRDR_OK, AACRDR_ERR_END, AACRDR_ERR_NEED_DATA, AACRDR_ERR_FAIL,
                              AACRDR_ERR_READ, AACRDR_ERR_SEEK}));
    FUZZ_CHECK(g_hostFaults || (rc != AACRDR_ERR_READ && rc != AACRDR_ERR_SEEK));
    if (n == 0) {
        FUZZ_CHECK(rc == AACRDR_ERR_FAIL);
    }
    if (rc == AACRDR_OK) {
        FUZZ_CHECK(req.size >= 1);
        FUZZ_CHECK(frame == nullptr || req.size <= AACRDR_MAX_SAMPLE_SIZE);
    }
    if (delivered != nullptr) {
        *delivered = rc == AACRDR_OK ? req.sampleNum : 0;
    }
    if (frames != nullptr && rc == AACRDR_OK) {
        // Without a destination only the size is known.
        frames->push_back(frame != nullptr ? std::vector<uint8_t>(frame, frame + req.size)
                                           : std::vector<uint8_t>(req.size, 0));
    }
}

// The in-order frames a host without faults gets; false when that open fails.
bool ReferenceFrames(const uint8_t *file, size_t size, uint32_t scanLimit, bool copy,
                     Frames *frames) {
    MemHost host(std::vector<uint8_t>(file, file + size));
    testheap::Reset();
    AacRdr *reader = nullptr;
    AacRdrOpenParams params{MemHost::Ops(), scanLimit};
    if (gKoAacRdrOpenFile(&reader, host.path(), &params) != AACRDR_OK) {
        return false;
    }
    std::vector<uint8_t> buffer(AACRDR_MAX_SAMPLE_SIZE);
    for (uint32_t n = 1; n <= size + 1; ++n) {
        uint32_t got = 0;
        ReadFrame(reader, n, copy ? buffer.data() : nullptr, &got, frames);
        if (got == 0) {
            break;
        }
    }
    gKoAacRdrCloseFile(reader);
    return true;
}

void Timing(AacRdr *reader, uint32_t n) {
    uint32_t ms = 0;
    int32_t rc = gKoAacRdrGetFrameDuration(reader, &ms);
    FUZZ_CHECK(FuzzOneOf(rc, {AACRDR_OK, AACRDR_ERR_FAIL}));
    uint32_t t = 0;
    rc = gKoAacRdrGetTimeForSampleNum(reader, n, &t);
    FUZZ_CHECK(FuzzOneOf(rc, {AACRDR_OK, AACRDR_ERR_FAIL}));
    uint32_t back = 0;
    const int32_t rcBack = gKoAacRdrGetSampleNumForTime(reader, rc == AACRDR_OK ? t : n, &back);
    FUZZ_CHECK(FuzzOneOf(rcBack, {AACRDR_OK, AACRDR_ERR_FAIL}));
    AacRdrMediaDetails details{};
    rc = gKoAacRdrGetMediaDetails(reader, &details);
    FUZZ_CHECK(FuzzOneOf(rc, {AACRDR_OK, AACRDR_ERR_FAIL}));
    // The stream description walks the stream's own configuration bytes.
    AacRdrStreamInfo info;
    FUZZ_CHECK(AacRdrGetStreamInfo(reader, &info) == AACRDR_OK);
    FUZZ_CHECK(info.configLen <= sizeof info.config);
    FUZZ_CHECK(info.durationSamples == uint64_t(info.frameCount) * info.samplesPerFrame);
    FUZZ_CHECK(!info.frameCountExact || info.frameCount == info.scannedFrames);
    // The parts follow one another and their frames add up to the count; frame times never go
    // back.
    uint32_t parts = 0;
    FUZZ_CHECK(AacRdrGetPartCount(reader, &parts) == AACRDR_OK && parts >= 1);
    uint64_t frames = 0;
    uint64_t lastNs = 0;
    for (uint32_t i = 0; i < parts; ++i) {
        AacRdrPart part{};
        part.structSize = sizeof part;
        FUZZ_CHECK(AacRdrGetPart(reader, i, &part) == AACRDR_OK);
        FUZZ_CHECK(part.firstFrame == frames + 1);
        FUZZ_CHECK(part.startNs >= lastNs);
        uint64_t ns = 0;
        if (AacRdrGetFrameStartNs(reader, part.firstFrame, &ns) == AACRDR_OK) {
            FUZZ_CHECK(ns == part.startNs);
        }
        frames += part.frameCount;
        lastNs = part.startNs;
    }
    FUZZ_CHECK(frames == info.frameCount);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kPrefix) {
        return 0;
    }
    const uint8_t budget = data[0];
    const uint8_t picks = data[4];
    MemHost host(std::vector<uint8_t>(data + kPrefix, data + size));
    SetUpHost(host, data[1], data[2]);
    g_hostFaults = (data[1] & 0x03) != 0 || data[2] != 0;
    const uint32_t fileSize = uint32_t(size - kPrefix);

    testheap::Reset();
    testheap::FailAt(data[3]);
    {
        AacRdr *reader = nullptr;
        // Bit 0x10 of the fault byte: through the 64-bit file operations.
        const uint32_t limit = budget == 0xFF ? UINT32_MAX : budget * 256u;
        AacRdrOpenParams params{MemHost::Ops(), limit};
        const AacRdrOpenParams64 params64{sizeof(AacRdrOpenParams64),
                                          budget == 0xFF ? UINT64_MAX : limit};
        const int32_t rc = (data[1] & 0x10) != 0
                               ? AacRdrOpenFile64(&reader, host.path(), MemHost::Ops64(), &params64)
                               : gKoAacRdrOpenFile(&reader, host.path(), &params);
        FUZZ_CHECK(FuzzOneOf(rc, {AACRDR_OK, AACRDR_ERR_FAIL, AACRDR_ERR_NOMEM, AACRDR_ERR_READ,
                                  AACRDR_ERR_TAG_PAST_END, AACRDR_ERR_SEEK}));
        // A host that fails no operation never gets a host fault reported.
        FUZZ_CHECK(g_hostFaults || (rc != AACRDR_ERR_READ && rc != AACRDR_ERR_SEEK));
        if (rc == AACRDR_ERR_NOMEM) {
            FUZZ_CHECK(data[3] != 0);
        }
        if (rc != AACRDR_OK) {
            FUZZ_CHECK(reader == nullptr);
            FUZZ_CHECK(testheap::Live() == 0);
            FUZZ_CHECK(host.closes == host.opens);
            return 0;
        }
        FUZZ_CHECK(reader != nullptr);
        const int32_t form = gKoAacframetype(reader);
        FUZZ_CHECK(form == AAC_FORMAT_RAW || form == AAC_FORMAT_ADIF || form == AAC_FORMAT_ADTS);

        // An exact-size frame buffer, so a frame written past 12288 bytes is caught.
        std::vector<uint8_t> frameBuffer(AACRDR_MAX_SAMPLE_SIZE);
        uint8_t *frame = (picks & 0x80) != 0 ? nullptr : frameBuffer.data();

        uint32_t headerSize = AACRDR_MAX_SAMPLE_SIZE;
        FUZZ_CHECK(gKoAacRdrGetHeader(reader, frameBuffer.data(), &headerSize) == AACRDR_OK);
        FUZZ_CHECK(headerSize == AACRDR_MAX_SAMPLE_SIZE);

        // Every frame in order. Each frame takes at least one byte of the file, so more frames
        // than bytes means the walk does not end.
        Frames frames;
        uint32_t n = 1;
        for (;; ++n) {
            uint32_t got = 0;
            ReadFrame(reader, n, frame, &got, &frames);
            if (got == 0) {
                break;
            }
            FUZZ_CHECK(n <= fileSize);
        }
        const uint32_t inOrder = n - 1;

        AacRdrMediaDetails details{};
        const uint32_t total =
            gKoAacRdrGetMediaDetails(reader, &details) == AACRDR_OK ? details.frameCount : inOrder;
        const uint32_t some = total == 0 ? 1 : 1 + (picks & 0x3F) % total;
        for (uint32_t k : {total, some, 1u, inOrder + 1, total / 2 + 1, 0u, some + 1, UINT32_MAX}) {
            ReadFrame(reader, k, frame, nullptr);
        }
        for (uint32_t k : {1u, some, total, 0u, UINT32_MAX}) {
            Timing(reader, k);
        }

        Id3Info info;
        std::memset(&info, 0xA5, sizeof info);
        Id3InfoExtn extn;
        std::memset(&extn, 0xA5, sizeof extn);
        FUZZ_CHECK(PopulateId3Info(reader, &info) == AACRDR_OK);
        FUZZ_CHECK(PopulateId3InfoExtn(reader, &extn) == AACRDR_OK);
        for (uint8_t b : extn.reserved) {
            FUZZ_CHECK(b == 0);
        }
        // The summary: trailing tags that fit the file (when the host can tell and seek), a
        // source for each field that has text, and one for the picture when there is one.
        AacRdrTagSummary summary;
        FUZZ_CHECK(AacRdrGetTagSummary(reader, &summary) == AACRDR_OK);
        FUZZ_CHECK(summary.id3v1Bytes == 0 || summary.id3v1Bytes == 128);
        FUZZ_CHECK((data[1] & 0x03) != 0 ||
                   uint64_t(summary.apeBytes) + summary.lyrics3Bytes + summary.id3v1Bytes <=
                       fileSize);
        const uint16_t *texts[] = {info.title,    info.artist,     info.album, info.year,
                                   info.comment,  info.genre,      info.track, info.length,
                                   info.composer, info.origArtist, info.url};
        for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
            FUZZ_CHECK(summary.textSource[i] <= AACRDR_TAG_ID3V1);
            FUZZ_CHECK(texts[i] == nullptr || summary.textSource[i] != AACRDR_TAG_NONE);
        }
        FUZZ_CHECK(extn.picture == nullptr || summary.pictureSource != AACRDR_TAG_NONE);
        FUZZ_CHECK(gKoAacRdrCloseFile(reader) == AACRDR_OK);
        FUZZ_CHECK(host.closes == 1);

        // Short reads are invisible; failing reads only cut the stream short. (Seek and tell
        // faults, and a failed allocation, may change what is found.)
        const uint8_t faults = data[1];
        if ((faults & 0x03) == 0 && data[3] == 0 && ((faults & 0x0C) != 0 || data[2] != 0)) {
            Frames reference;
            FUZZ_CHECK(ReferenceFrames(data + kPrefix, fileSize, params.scanLimit, frame != nullptr,
                                       &reference));
            if (data[2] == 0) {
                FUZZ_CHECK(frames == reference);
            } else {
                FUZZ_CHECK(frames.size() <= reference.size() &&
                           std::equal(frames.begin(), frames.end(), reference.begin()));
            }
        }

        // The copies outlive the reader.
        for (const uint16_t *s :
             {info.title, info.artist, info.album, info.year, info.comment, info.genre, info.track,
              info.length, info.composer, info.origArtist, info.url}) {
            CheckText(s);
        }
        CheckPicture(extn.picture);
        for (int twice = 0; twice < 2; ++twice) {
            if (info.release != nullptr) {
                info.release(&info);
            }
            if (extn.release != nullptr) {
                extn.release(&extn);
            }
        }
        FUZZ_CHECK(info.title == nullptr && info.url == nullptr && extn.picture == nullptr);
    }
    FUZZ_CHECK(testheap::Live() == 0);
    return 0;
}
