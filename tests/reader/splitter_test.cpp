// The frame splitter against the reader: every fixture and every stream case, fed whole and in
// pieces, gives the reader's frames byte for byte; what a host must drop and hold; resets.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstring>
#include <string>

#include "mem_host.h"
#include "stream_build.h"
#include "stream_cases.h"
#include "test_heap.h"

namespace {

using Frames = std::vector<Bytes>;

// The reader's frames in order, with a whole-file budget (none when it cannot open the file).
// A frame larger than the host's buffer is refused with a destination: its size is taken
// without one and its bytes are left empty. `partStarts`: the index of each part's first frame.
Frames ReaderFrames(const Bytes &file, AacRdrStreamDetails *details = nullptr,
                    std::vector<size_t> *partStarts = nullptr) {
    Frames frames;
    MemHost host(file);
    AacRdr *reader = nullptr;
    if (OpenMem(host, &reader) != AACRDR_OK) {
        return frames;
    }
    if (details != nullptr) {
        details->structSize = sizeof *details;
        EXPECT_EQ(AacRdrGetStreamDetails(reader, details), AACRDR_OK);
    }
    uint32_t parts = 0;
    EXPECT_EQ(AacRdrGetPartCount(reader, &parts), AACRDR_OK);
    for (uint32_t i = 0; i < parts && partStarts != nullptr; ++i) {
        AacRdrPart part{};
        part.structSize = sizeof part;
        EXPECT_EQ(AacRdrGetPart(reader, i, &part), AACRDR_OK);
        partStarts->push_back(part.firstFrame - 1);
    }
    Bytes buffer(AACRDR_MAX_SAMPLE_SIZE);
    for (uint32_t n = 1;; ++n) {
        AacRdrSampleReq req{n, 0, buffer.data()};
        int32_t rc = gKoAacRdrReadSample(reader, &req);
        if (rc == AACRDR_ERR_FAIL) {
            req = AacRdrSampleReq{n, 0, nullptr};
            rc = gKoAacRdrReadSample(reader, &req);
            if (rc == AACRDR_OK) {
                frames.push_back(Bytes(req.size, 0));
                continue;
            }
        }
        if (rc != AACRDR_OK) {
            break;
        }
        frames.emplace_back(buffer.begin(), buffer.begin() + req.size);
    }
    gKoAacRdrCloseFile(reader);
    return frames;
}

// A host fed `file` in pieces of `piece` bytes (0: whole): what the splitter hands out, checked
// against its promises on the way.
struct Fed {
    Frames frames;
    uint32_t calls = 0;
    size_t maxHeld = 0;
    bool newFormatOnFirst = true;
    std::vector<size_t> newFormatAt;  // the frames flagged AACRDR_SPLIT_NEW_FORMAT
};

Fed FeedSplitter(AacRdrSplitter *s, const Bytes &file, size_t piece,
                 AacRdrStreamDetails *details = nullptr) {
    Fed fed;
    // The bytes held end where their block ends, so that a sanitizer build catches a read past
    // them; for pieces of a few bytes the block grows in place instead (a copy on every piece
    // would cost too much).
    const bool exact = piece == 0 || piece >= 1500;
    Bytes block;
    size_t start = 0;  // of the held bytes in the block
    size_t given = 0;
    auto give = [&] {
        const size_t n = piece == 0 ? file.size() : std::min(piece, file.size() - given);
        if (exact) {
            Bytes next(block.size() - start + n);
            std::copy(block.begin() + long(start), block.end(), next.begin());
            std::copy(file.begin() + long(given), file.begin() + long(given + n),
                      next.end() - long(n));
            block.swap(next);
            start = 0;
        } else {
            block.erase(block.begin(), block.begin() + long(start));
            start = 0;
            block.insert(block.end(), file.begin() + long(given), file.begin() + long(given + n));
        }
        given += n;
    };
    give();
    for (;;) {
        const bool final = given == file.size();
        const uint8_t *held = block.data() + start;
        const size_t heldLen = block.size() - start;
        AacRdrSplit split{};
        split.structSize = sizeof split;
        EXPECT_EQ(AacRdrSplitterNext(s, held, uint32_t(heldLen), final, &split), AACRDR_OK);
        ++fed.calls;
        fed.maxHeld = std::max(fed.maxHeld, heldLen);
        if (split.kind == AACRDR_SPLIT_END) {
            break;
        }
        if (uint64_t(split.skip) + split.size > heldLen) {
            ADD_FAILURE() << "drops " << split.skip << " + " << split.size << " of " << heldLen
                          << " bytes held";
            return fed;
        }
        switch (split.kind) {
            case AACRDR_SPLIT_FRAME:
                EXPECT_GE(split.size, 1u);
                if (fed.frames.empty()) {
                    fed.newFormatOnFirst = (split.flags & AACRDR_SPLIT_NEW_FORMAT) != 0;
                    if (details != nullptr) {
                        details->structSize = sizeof *details;
                        EXPECT_EQ(AacRdrSplitterGetStreamDetails(s, details), AACRDR_OK);
                    }
                }
                if (split.flags & AACRDR_SPLIT_NEW_FORMAT) {
                    fed.newFormatAt.push_back(fed.frames.size());
                }
                fed.frames.emplace_back(held + split.skip, held + split.skip + split.size);
                start += split.skip + split.size;
                break;
            case AACRDR_SPLIT_SKIP:
                EXPECT_GE(split.skip, 1u);  // a skip always makes progress
                start += split.skip;
                break;
            case AACRDR_SPLIT_MORE:
                EXPECT_FALSE(final);
                EXPECT_LT(heldLen, AACRDR_SPLIT_MAX_HOLD);
                start += split.skip;
                if (final) {
                    return fed;
                }
                give();
                break;
            default:
                ADD_FAILURE() << "kind " << split.kind;
                return fed;
        }
    }
    return fed;
}

// Every file under `dir`, recursively, sorted.
void ListFiles(const std::string &dir, std::vector<std::string> *out) {
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return;
    }
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            ListFiles(path, out);
        } else {
            out->push_back(path);
        }
    }
    closedir(d);
    std::sort(out->begin(), out->end());
}

struct Input {
    std::string name;
    Bytes file;
};

std::vector<Input> AllInputs() {
    std::vector<Input> inputs;
    std::vector<std::string> paths;
    ListFiles(AACRDR_TEST_DATA, &paths);
    for (const std::string &path : paths) {
        inputs.push_back({path.substr(std::strlen(AACRDR_TEST_DATA) + 1), ReadFileBytes(path)});
    }
    for (const streamcases::StreamCase &c : streamcases::Cases()) {
        inputs.push_back({"stream case " + c.name, c.file});
    }
    return inputs;
}

}  // namespace

TEST(Splitter, GivesTheReadersFramesInEveryPieceSize) {
    const std::vector<Input> inputs = AllInputs();
    ASSERT_GT(inputs.size(), 60u);  // the fixtures were found
    size_t withFrames = 0;
    for (const Input &in : inputs) {
        testheap::Scope heap;
        AacRdrStreamDetails reader{};
        std::vector<size_t> partStarts;
        const Frames expected = ReaderFrames(in.file, &reader, &partStarts);
        withFrames += expected.empty() ? 0 : 1;
        for (const size_t piece : {size_t(0), size_t(1), size_t(7), size_t(1500), size_t(4096)}) {
            SCOPED_TRACE(in.name + ", pieces of " + std::to_string(piece));
            AacRdrSplitter *s = nullptr;
            ASSERT_EQ(AacRdrSplitterCreate(&s), AACRDR_OK);
            AacRdrStreamDetails split{};
            const Fed fed = FeedSplitter(s, in.file, piece, &split);
            ASSERT_EQ(fed.frames.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                // A frame the reader only sized (larger than its buffer) is compared by size.
                if (expected[i].size() > AACRDR_MAX_SAMPLE_SIZE) {
                    ASSERT_EQ(fed.frames[i].size(), expected[i].size()) << "frame " << i + 1;
                } else {
                    ASSERT_EQ(fed.frames[i], expected[i]) << "frame " << i + 1;
                }
            }
            if (piece != 0) {
                EXPECT_LT(fed.maxHeld, AACRDR_SPLIT_MAX_HOLD + piece);
            }
            if (!expected.empty()) {
                EXPECT_TRUE(fed.newFormatOnFirst);
                // A new format is flagged on the first frame of each of the reader's parts.
                EXPECT_EQ(fed.newFormatAt, partStarts);
                // What the splitter knows of the stream is what the reader says of it.
                const AacRdrStreamInfo &a = split.info;
                const AacRdrStreamInfo &b = reader.info;
                EXPECT_EQ(a.sampleRate, b.sampleRate);
                EXPECT_EQ(a.samplesPerFrame, b.samplesPerFrame);
                EXPECT_EQ(a.channels, b.channels);
                EXPECT_EQ(a.objectType, b.objectType);
                EXPECT_EQ(a.sbr, b.sbr);
                EXPECT_EQ(a.ps, b.ps);
                EXPECT_EQ(a.headerLen, b.headerLen);
                EXPECT_EQ(a.leadingTagBytes, b.leadingTagBytes);
                ASSERT_EQ(a.configLen, b.configLen);
                EXPECT_EQ(0, std::memcmp(a.config, b.config, a.configLen));
                EXPECT_EQ(split.streamOffset, reader.streamOffset);
                EXPECT_EQ(split.mpegVersion, reader.mpegVersion);
                EXPECT_EQ(split.rawBlocks, reader.rawBlocks);
                EXPECT_EQ(split.crc, reader.crc);
                EXPECT_EQ(split.channelConfig, reader.channelConfig);
                EXPECT_EQ(split.channelMask, reader.channelMask);
                EXPECT_EQ(split.channelCount, reader.channelCount);
                EXPECT_EQ(split.dataSize, 0u);  // measured by the reader only
            }
            AacRdrSplitterDestroy(s);
            EXPECT_EQ(testheap::Live(), 0);
        }
    }
    EXPECT_GT(withFrames, 50u);
}

namespace {

// Offsets of the reader's frames in `file`, found by matching each frame after the last.
std::vector<size_t> FrameOffsets(const Bytes &file, const Frames &frames) {
    std::vector<size_t> offsets;
    size_t from = 0;
    for (const Bytes &f : frames) {
        const auto at = std::search(file.begin() + long(from), file.end(), f.begin(), f.end());
        offsets.push_back(size_t(at - file.begin()));
        from = offsets.back() + f.size();
    }
    return offsets;
}

Bytes Tail(const Bytes &file, size_t from) {
    return Bytes(file.begin() + long(from), file.end());
}

}  // namespace

TEST(Splitter, AfterAByteSeekFindsTheFramesThatFollow) {
    struct Case {
        const char *fixture;
        bool midFrame;  // ADTS: seek into a frame; raw and ADIF: the host seeks to a unit start
    } cases[] = {
        {"adts_44k_stereo_tagged.aac", true},
        {"decoder/lc_48k_5_1.aac", true},
        {"decoder/lc_44k_stereo.raw", false},
        {"decoder/ltp_44k_stereo.adif", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        const Bytes file = Fixture(c.fixture);
        const Frames expected = ReaderFrames(file);
        ASSERT_GT(expected.size(), 20u);
        const std::vector<size_t> offsets = FrameOffsets(file, expected);
        AacRdrSplitter *s = nullptr;
        ASSERT_EQ(AacRdrSplitterCreate(&s), AACRDR_OK);
        // The start first, so that the stream is known; then seeks forward and back.
        FeedSplitter(s, Bytes(file.begin(), file.begin() + long(offsets[3])), 1500);
        for (const size_t k : {size_t(12), size_t(5), expected.size() - 2}) {
            SCOPED_TRACE(k);
            const size_t at = c.midFrame ? offsets[k - 1] + 5 : offsets[k];
            ASSERT_EQ(AacRdrSplitterReset(s, AACRDR_SPLIT_RESET_SEEK), AACRDR_OK);
            const Fed fed = FeedSplitter(s, Tail(file, at), 7);
            EXPECT_EQ(fed.frames, Frames(expected.begin() + long(k), expected.end()));
        }
        AacRdrSplitterDestroy(s);
    }
}

TEST(Splitter, AResetToTheStartTakesANewFile) {
    const Bytes first = Fixture("decoder/lc_44k_stereo.raw");
    const Bytes second = Fixture("adts_44k_stereo_tagged.aac");
    AacRdrSplitter *s = nullptr;
    ASSERT_EQ(AacRdrSplitterCreate(&s), AACRDR_OK);
    FeedSplitter(s, Bytes(first.begin(), first.begin() + 3000), 1500);
    EXPECT_EQ(AacRdrSplitterGetFormat(s), AAC_FORMAT_RAW);
    ASSERT_EQ(AacRdrSplitterReset(s, AACRDR_SPLIT_RESET_START), AACRDR_OK);
    EXPECT_EQ(AacRdrSplitterGetFormat(s), -1);
    AacRdrStreamDetails details{};
    details.structSize = sizeof details;
    EXPECT_EQ(AacRdrSplitterGetStreamDetails(s, &details), AACRDR_ERR_NEED_DATA);
    AacRdrStreamDetails reader{};
    const Frames expected = ReaderFrames(second, &reader);
    const Fed fed = FeedSplitter(s, second, 4096, &details);
    EXPECT_EQ(fed.frames, expected);
    EXPECT_EQ(AacRdrSplitterGetFormat(s), AAC_FORMAT_ADTS);
    EXPECT_EQ(details.streamOffset, reader.streamOffset);  // counted from the reset
    EXPECT_GT(details.streamOffset, 0u);
    AacRdrSplitterDestroy(s);
}

TEST(Splitter, WhatAHostIsAskedToDrop) {
    // Two ID3v2 tags, zero padding, then ADTS frames: the tags and the padding are dropped with
    // their flags, the first frame is marked as the start of the format.
    const Bytes adts = Fixture("adts_48k_mono.aac");
    const Bytes file =
        Concat({Id3v2Tag(3, Bytes(20, 'a')), Id3v2Tag(4, Bytes(30, 'b')), Bytes(700, 0), adts});
    AacRdrSplitter *s = nullptr;
    ASSERT_EQ(AacRdrSplitterCreate(&s), AACRDR_OK);
    std::vector<std::pair<int32_t, uint32_t>> answers;  // kind, flags, up to the first frame
    uint64_t dropped = 0;
    for (;;) {
        AacRdrSplit split{sizeof split, 0, 0, 0, 0};
        const uint32_t len = uint32_t(file.size() - dropped);
        ASSERT_EQ(AacRdrSplitterNext(s, file.data() + dropped, len, 1, &split), AACRDR_OK);
        answers.emplace_back(split.kind, split.flags);
        dropped += split.skip;
        if (split.kind != AACRDR_SPLIT_SKIP) {
            break;
        }
    }
    const std::vector<std::pair<int32_t, uint32_t>> want = {
        {AACRDR_SPLIT_SKIP, AACRDR_SPLIT_TAG},
        {AACRDR_SPLIT_SKIP, AACRDR_SPLIT_TAG},
        {AACRDR_SPLIT_SKIP, AACRDR_SPLIT_JUNK},
        {AACRDR_SPLIT_FRAME, AACRDR_SPLIT_NEW_FORMAT},
    };
    EXPECT_EQ(answers, want);
    EXPECT_EQ(dropped, 30u + 40u + 700u);
    AacRdrStreamDetails details{};
    details.structSize = sizeof details;
    ASSERT_EQ(AacRdrSplitterGetStreamDetails(s, &details), AACRDR_OK);
    EXPECT_EQ(details.info.leadingTagBytes, 30u);  // the first tag, as the reader counts it
    EXPECT_EQ(details.streamOffset, 770u);
    AacRdrSplitterDestroy(s);

    // Raw: the stream header is dropped as such before the first unit.
    const Bytes raw = Fixture("decoder/lc_48k_mono.raw");
    ASSERT_EQ(AacRdrSplitterCreate(&s), AACRDR_OK);
    AacRdrSplit split{sizeof split, 0, 0, 0, 0};
    ASSERT_EQ(AacRdrSplitterNext(s, raw.data(), uint32_t(raw.size()), 1, &split), AACRDR_OK);
    EXPECT_EQ(split.kind, AACRDR_SPLIT_SKIP);
    EXPECT_EQ(split.flags, uint32_t(AACRDR_SPLIT_HEADER));
    EXPECT_EQ(split.skip, raw[0] + 1u);
    AacRdrSplitterDestroy(s);
}

TEST(Splitter, NoStreamEndsWithoutFrames) {
    const Bytes junk = streamcases::Junk(100000, 5);  // refused by the reader too
    MemHost host(junk);
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader), AACRDR_ERR_FAIL);
    for (const size_t piece : {size_t(0), size_t(4096)}) {
        AacRdrSplitter *s = nullptr;
        ASSERT_EQ(AacRdrSplitterCreate(&s), AACRDR_OK);
        const Fed fed = FeedSplitter(s, junk, piece);
        EXPECT_TRUE(fed.frames.empty());
        AacRdrStreamDetails details{};
        details.structSize = sizeof details;
        EXPECT_EQ(AacRdrSplitterGetStreamDetails(s, &details), AACRDR_ERR_FAIL);
        EXPECT_EQ(AacRdrSplitterGetFormat(s), -1);
        AacRdrSplitterDestroy(s);
    }
}

TEST(Splitter, ArgumentsAndShortRecords) {
    AacRdrSplitter *s = nullptr;
    EXPECT_EQ(AacRdrSplitterCreate(nullptr), AACRDR_ERR_FAIL);
    ASSERT_EQ(AacRdrSplitterCreate(&s), AACRDR_OK);
    const uint8_t byte = 0;
    AacRdrSplit split{sizeof split, 0, 0, 0, 0};
    EXPECT_EQ(AacRdrSplitterNext(nullptr, &byte, 1, 0, &split), AACRDR_ERR_FAIL);
    EXPECT_EQ(AacRdrSplitterNext(s, &byte, 1, 0, nullptr), AACRDR_ERR_FAIL);
    EXPECT_EQ(AacRdrSplitterNext(s, nullptr, 1, 0, &split), AACRDR_ERR_FAIL);
    split.structSize = 4;
    EXPECT_EQ(AacRdrSplitterNext(s, &byte, 1, 0, &split), AACRDR_ERR_FAIL);
    EXPECT_EQ(AacRdrSplitterReset(nullptr, AACRDR_SPLIT_RESET_START), AACRDR_ERR_FAIL);
    EXPECT_EQ(AacRdrSplitterReset(s, 2), AACRDR_ERR_FAIL);
    AacRdrStreamDetails details{};
    details.structSize = 2;
    EXPECT_EQ(AacRdrSplitterGetStreamDetails(nullptr, &details), AACRDR_ERR_FAIL);
    EXPECT_EQ(AacRdrSplitterGetStreamDetails(s, nullptr), AACRDR_ERR_FAIL);
    EXPECT_EQ(AacRdrSplitterGetStreamDetails(s, &details), AACRDR_ERR_FAIL);  // structSize
    // A host built when the record held only its size and kind gets only the kind.
    struct {
        AacRdrSplit split;
        uint32_t guard;
    } shortRecord;
    std::memset(&shortRecord, 0xA5, sizeof shortRecord);
    shortRecord.split.structSize = 8;
    EXPECT_EQ(AacRdrSplitterNext(s, nullptr, 0, 0, &shortRecord.split), AACRDR_OK);
    EXPECT_EQ(shortRecord.split.kind, AACRDR_SPLIT_MORE);
    EXPECT_EQ(shortRecord.split.skip, 0xA5A5A5A5u);
    EXPECT_EQ(shortRecord.guard, 0xA5A5A5A5u);
    AacRdrSplitterDestroy(s);
    AacRdrSplitterDestroy(nullptr);
}

TEST(Splitter, CreateFailsCleanlyWithoutMemory) {
    for (int k = 1; k <= 2; ++k) {
        testheap::Scope heap;
        testheap::FailAt(k);
        AacRdrSplitter *s = nullptr;
        EXPECT_EQ(AacRdrSplitterCreate(&s), AACRDR_ERR_NOMEM) << k;
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(testheap::Live(), 0);
    }
}
