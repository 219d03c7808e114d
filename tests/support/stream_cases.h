// The stream cases: ADTS streams as files carry them (tags, junk, gaps, trailers, false syncs
// and damage around and between frames), each with the frames that must come out, and the
// builders they are made with. The reader's stream tests and the splitter's tests share them.
#ifndef AACRDR_TESTS_STREAM_CASES_H
#define AACRDR_TESTS_STREAM_CASES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stream_build.h"

namespace streamcases {

using FrameList = std::vector<Bytes>;

// `count` frames of lengths between 120 and 719 bytes, each with its own payload.
FrameList MakeFrames(size_t count, AdtsOptions o = {}, uint32_t seed = 1);
Bytes Join(const FrameList &frames, size_t from = 0, size_t to = SIZE_MAX);
FrameList Slice(const FrameList &frames, size_t from, size_t to = SIZE_MAX);
// The three lists one after the other.
FrameList Concat3(const FrameList &a, const FrameList &b, const FrameList &c);
// Junk without 0xFF, so it holds no sync word of its own.
Bytes Junk(size_t n, uint32_t seed);
// An APEv2 tag as foobar2000 puts it at the end of a file: header, one item, footer.
Bytes ApeTag();
// Frames whose payloads hold copies of the stream's header at several places, each claiming a
// length that points into the middle of a payload.
FrameList WithPlantedHeaders(FrameList frames);

struct StreamCase {
    std::string name;
    Bytes file;
    FrameList frames;      // what must come out, in order
    bool estimate = true;  // also read with a small budget
};

std::vector<StreamCase> Cases();

}  // namespace streamcases

#endif
