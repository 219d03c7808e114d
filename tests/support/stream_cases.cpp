// The stream cases and their builders.
#include "stream_cases.h"

#include <algorithm>
#include <random>

namespace streamcases {

// `count` frames of lengths between 120 and 719 bytes, each with its own payload.
FrameList MakeFrames(size_t count, AdtsOptions o, uint32_t seed) {
    std::mt19937 rng(seed);
    FrameList frames;
    for (size_t i = 0; i < count; ++i) {
        o.seed = uint8_t(rng());
        frames.push_back(AdtsFrameOf(120 + rng() % 600, o));
    }
    return frames;
}

Bytes Join(const FrameList &frames, size_t from, size_t to) {
    Bytes out;
    for (size_t i = from; i < std::min(to, frames.size()); ++i) {
        out.insert(out.end(), frames[i].begin(), frames[i].end());
    }
    return out;
}

FrameList Slice(const FrameList &frames, size_t from, size_t to) {
    return FrameList(frames.begin() + long(from),
                     frames.begin() + long(std::min(to, frames.size())));
}

// Junk without 0xFF, so it holds no sync word of its own.
Bytes Junk(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t &x : b) {
        x = uint8_t(rng() % 0xFF);
    }
    return b;
}

// An APEv2 tag as foobar2000 puts it at the end of a file, and GStreamer's apev2mux at the start:
// header, one item, footer.
Bytes ApeTag() {
    auto block = [](uint32_t flags) {
        Bytes b = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        for (uint32_t v : {2000u, 32u + 20u, 1u, flags}) {
            for (int i = 0; i < 4; ++i) {
                b.push_back(uint8_t(v >> (8 * i)));
            }
        }
        b.resize(32, 0);
        return b;
    };
    Bytes item = {5, 0, 0, 0, 0, 0, 0, 0, 'T', 'i', 't', 'l', 'e', 0, 'A', ' ', 'T', 'i', 't'};
    return Concat({block(0xA0000000u), item, Bytes(1, 'l'), block(0x80000000u)});
}

// Frames whose payloads hold copies of the stream's header at several places, each claiming a
// length that points into the middle of a payload.
FrameList WithPlantedHeaders(FrameList frames) {
    std::mt19937 rng(7);
    for (Bytes &f : frames) {
        const size_t at = 9 + rng() % (f.size() - 20);
        PlantHeader(&f, at, f, uint32_t(40 + rng() % 300));
    }
    return frames;
}

FrameList Concat3(const FrameList &a, const FrameList &b, const FrameList &c) {
    FrameList out = a;
    out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

std::vector<StreamCase> Cases() {
    const FrameList f = MakeFrames(200);
    const Bytes s = Join(f);
    AdtsOptions crc;
    crc.crc = true;
    const FrameList withCrc = MakeFrames(60, crc, 2);
    AdtsOptions blocks;
    blocks.rawBlocks = 3;
    const FrameList multiBlock = MakeFrames(60, blocks, 3);
    AdtsOptions mono48;
    mono48.sf = 3;
    mono48.channels = 1;
    const FrameList other = MakeFrames(50, mono48, 4);
    const FrameList planted = WithPlantedHeaders(f);
    const FrameList many = MakeFrames(1300, {}, 5);
    Bytes cut = f[0];
    cut.resize(50);
    // Bits a decoder does not need, changing from frame to frame: the frames stay one stream.
    const FrameList stereo44 = AdtsFramesOf(Fixture("adts_44k_stereo.aac"));
    FrameList versions;  // an MPEG-2 encoder's file joined to an MPEG-4 encoder's
    for (const Bytes &frame : stereo44) {
        versions.push_back(WithMpegVersion(frame, 2));
    }
    versions.insert(versions.end(), stereo44.begin(), stereo44.end());
    FrameList alternateCrc;  // a CRC word on every other frame, the version flag in runs
    for (size_t i = 0; i < stereo44.size(); ++i) {
        const Bytes frame = i % 2 ? WithCrcWord(stereo44[i]) : stereo44[i];
        alternateCrc.push_back(i / 40 % 2 ? WithMpegVersion(frame, 2) : frame);
    }
    // Files of other formats joined on: new parts of the same stream.
    const FrameList mono48k = AdtsFramesOf(Fixture("adts_48k_mono.aac"));
    const FrameList twoFormats = Concat3(stereo44, mono48k, {});
    const FrameList backAgain = Concat3(stereo44, mono48k, stereo44);
    FrameList otherBits = f;
    for (size_t i = 0; i < otherBits.size(); i += 3) {
        otherBits[i] = WithOtherHeaderBits(otherBits[i]);
    }

    return {
        {"two_id3v2_tags", Concat({Id3v2Tag(3, Bytes(100, 0)), Id3v2Tag(4, Bytes(60, 'x')), s}), f},
        {"padding_after_tag", Concat({Id3v2Tag(3, Bytes(100, 0)), Bytes(700, 0), s}), f},
        {"zeros_at_start", Concat({Bytes(20, 0), s}), f},
        {"starts_mid_frame", Bytes(s.begin() + 37, s.end()), Slice(f, 1)},
        {"junk_between_frames",
         Concat({Join(f, 0, 10), Junk(77, 1), Join(f, 10, 20), Junk(3, 2), Join(f, 20)}), f},
        {"gap_longer_than_the_buffer",
         Concat({Join(many, 0, 300), Bytes(30000, 0), Join(many, 300)}), many},
        {"trailing_zeros", Concat({s, Bytes(300, 0)}), f},
        {"trailing_junk", Concat({s, Junk(200, 3)}), f},
        {"leading_ape_tag", Concat({ApeTag(), s}), f},
        {"id3v2_then_ape_tag", Concat({Id3v2Tag(3, Bytes(100, 0)), ApeTag(), s}), f},
        {"ape_tag_then_junk", Concat({ApeTag(), Junk(90, 9), s}), f},
        {"trailing_ape_tag", Concat({s, ApeTag()}), f},
        {"trailing_ape_and_id3v1", Concat({s, ApeTag(), Id3v1Tag()}), f},
        {"one_trailing_byte", Concat({s, Bytes(1, 0x20)}), f},
        {"last_frame_cut_off", Concat({s, cut}), f},
        {"last_frame_cut_off_before_id3v1", Concat({s, cut, Id3v1Tag()}), f},
        {"planted_headers", Join(planted), planted},
        {"planted_headers_after_junk", Concat({Junk(500, 4), Join(planted)}), planted},
        {"change_of_rate_and_channels", Concat({Join(f, 0, 100), Join(other), Join(f, 100)}),
         Concat3(Slice(f, 0, 100), other, Slice(f, 100))},
        {"adts_with_crc", Join(withCrc), withCrc},
        {"several_raw_data_blocks", Join(multiBlock), multiBlock},
        {"mpeg2_file_then_mpeg4_file", Join(versions), versions},
        {"crc_on_alternate_frames", Join(alternateCrc), alternateCrc},
        {"crc_on_alternate_frames_after_junk", Concat({Junk(300, 8), Join(alternateCrc)}),
         alternateCrc},
        {"private_original_home_bits", Join(otherBits), otherBits},
        {"two_formats_joined", Join(twoFormats), twoFormats},
        {"format_change_and_back", Join(backAgain), backAgain},
    };
}

}  // namespace streamcases
