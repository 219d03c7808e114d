// The stream details of ADTS streams (where the stream starts, its data size, the header's
// facts), the growable records' size rule, and the helpers for hosts: the ADTS header reader,
// the picture record's parts and the in-memory file operations.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "mem_host.h"
#include "stream_build.h"
#include "test_bits.h"

namespace {

// Builds small inputs in memory with known fields and checks that the stream details and the host
// helpers report exactly those fields. Generated ADTS streams and junk or tags around them go
// through a reader on a memory host, while headers, picture records and decoder configurations go
// straight to their parsers. Most result records carry a structSize that must be set before the
// call, and the tests cover both short and refused sizes. The last tests use fixture files to
// compare memory reads with stdio reads and to check channel layouts.
Bytes Frames(uint32_t count, const AdtsOptions &o, bool mpeg2 = false) {
    Bytes out;
    for (uint32_t i = 0; i < count; ++i) {
        AdtsOptions each = o;
        each.seed = uint8_t(i);
        Bytes f = AdtsFrameOf(300 + 7 * i, each);
        if (mpeg2) {
            // Bit 3 of the second byte is the ADTS ID bit: set means MPEG-2, clear means MPEG-4.
            // It is changed after the frame is built and leaves the length alone.
            f[1] |= 0x08;
        }
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

// Ties the reader to the host it reads from. The destructor body runs before the members are
// destroyed, so the reader is closed while its host still exists, also when a failed ASSERT leaves
// the test early.
struct Open {
    MemHost host;
    AacRdr *reader = nullptr;
    explicit Open(Bytes file) : host(std::move(file)) {}
    ~Open() {
        if (reader != nullptr) {
            gKoAacRdrCloseFile(reader);
        }
    }
};

}  // namespace

TEST(StreamDetails, StartSizeAndHeaderFacts) {
    const Bytes junk(100, 0x11);
    struct Case {
        const char *what;
        Bytes before, after;
        AdtsOptions options;
        bool mpeg2;
    };
    // Moves several header fields off their defaults at once. The single channel also selects the
    // front-centre branch of the channel mask check.
    AdtsOptions crc4;
    crc4.crc = true;
    crc4.rawBlocks = 4;
    crc4.channels = 1;
    const Case cases[] = {
        {"bare", {}, {}, {}, false},
        {"tags of 20 and 30 bytes",
         Concat({Id3v2Tag(3, Bytes(20)), Id3v2Tag(4, Bytes(30))}),
         {},
         {},
         false},
        {"tags, junk, ID3v1",
         Concat({Id3v2Tag(3, Bytes(20)), Id3v2Tag(3, Bytes(30)), junk}),
         Id3v1Tag(),
         {},
         false},
        {"junk only, MPEG-2, CRC, four blocks", junk, {}, crc4, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Twelve frames of 300, 307 and so on up to 377 bytes make 4062 bytes, the data size
        // expected whatever surrounds them.
        const Bytes stream = Frames(12, c.options, c.mpeg2);
        Open o(Concat({c.before, stream, c.after}));
        ASSERT_EQ(OpenMem(o.host, &o.reader), AACRDR_OK);
        AacRdrStreamDetails d{};
        // The record's size goes in before the call, because it tells the library how much it may
        // fill.
        d.structSize = sizeof d;
        ASSERT_EQ(AacRdrGetStreamDetails(o.reader, &d), AACRDR_OK);
        EXPECT_EQ(d.structSize, sizeof d);
        EXPECT_EQ(d.streamOffset, c.before.size());
        // The data size counts frames only: neither the tags and junk in front nor the ID3v1 tag
        // behind belong to it.
        EXPECT_EQ(d.dataSize, stream.size());
        EXPECT_EQ(d.info.scannedBytes, stream.size());
        EXPECT_EQ(d.mpegVersion, c.mpeg2 ? 2u : 4u);
        EXPECT_EQ(d.crc, c.options.crc ? 1u : 0u);
        EXPECT_EQ(d.rawBlocks, c.options.rawBlocks);
        EXPECT_EQ(d.channelConfig, c.options.channels);
        EXPECT_EQ(d.channelMask, c.options.channels == 1
                                     ? uint64_t(AACRDR_SPEAKER_FC)
                                     : uint64_t(AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR));
        // The details' stream information is AacRdrGetStreamInfo's.
        AacRdrStreamInfo info{};
        ASSERT_EQ(AacRdrGetStreamInfo(o.reader, &info), AACRDR_OK);
        // Comparing the whole record rather than chosen fields also covers a field added to it
        // later.
        EXPECT_EQ(std::memcmp(&info, &d.info, sizeof info), 0);
    }
}

// A host built against a shorter record gets what fits and nothing past it.
TEST(StreamDetails, FillsOnlyWhatFits) {
    Open o(Concat({Id3v2Tag(3, Bytes(20)), Frames(5, AdtsOptions{})}));
    ASSERT_EQ(OpenMem(o.host, &o.reader), AACRDR_OK);
    // Ends the record just before dataSize, as if the host's header had no such field or anything
    // after it.
    const uint32_t shorter = offsetof(AacRdrStreamDetails, dataSize);
    // The block has the full record's size, so a write past the shorter size lands in memory the
    // test owns and shows up as a changed 0xAB byte.
    std::vector<uint8_t> block(sizeof(AacRdrStreamDetails), 0xAB);
    auto *d = reinterpret_cast<AacRdrStreamDetails *>(block.data());
    d->structSize = shorter;
    ASSERT_EQ(AacRdrGetStreamDetails(o.reader, d), AACRDR_OK);
    EXPECT_EQ(d->structSize, shorter);
    // One ID3v2 tag comes first: its 10-byte header and 20 bytes of body put the stream at 30.
    EXPECT_EQ(d->streamOffset, 30u);
    EXPECT_EQ(d->info.frameCount, 5u);
    for (std::size_t i = shorter; i < block.size(); ++i) {
        ASSERT_EQ(block[i], 0xAB) << "byte " << i;
    }
    // A size this small is refused with an error rather than answered with a partly filled record.
    for (uint32_t tooSmall : {0u, 3u}) {
        d->structSize = tooSmall;
        EXPECT_EQ(AacRdrGetStreamDetails(o.reader, d), AACRDR_ERR_FAIL);
    }
    EXPECT_EQ(AacRdrGetStreamDetails(nullptr, d), AACRDR_ERR_FAIL);
    EXPECT_EQ(AacRdrGetStreamDetails(o.reader, nullptr), AACRDR_ERR_FAIL);
}

TEST(AdtsHeaderDoor, ReadsTheFieldsAndRefusesWhatCannotStartAFrame) {
    // Position in this table is the sampling index of the header: index 3 is 48000, 4 is 44100 and
    // 11 is 8000.
    const uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000,
                               24000, 22050, 16000, 12000, 11025, 8000};
    struct Case {
        const char *what;
        AdtsOptions options;
        uint32_t len;
    };
    AdtsOptions crc;
    crc.crc = true;
    crc.sf = 3;
    crc.channels = 6;
    crc.rawBlocks = 3;
    AdtsOptions mono;
    mono.sf = 11;
    mono.channels = 1;
    // The mono frame of 9 bytes is close to the minimum, with only two bytes after its 7-byte
    // header.
    for (const Case &c :
         {Case{"stereo 44.1 kHz", AdtsOptions{}, 400},
          Case{"5.1 48 kHz, CRC, three blocks", crc, 1500}, Case{"mono 8 kHz", mono, 9}}) {
        SCOPED_TRACE(c.what);
        const Bytes f = AdtsFrameOf(c.len, c.options);
        AacRdrAdtsHeader h{};
        h.structSize = sizeof h;
        ASSERT_EQ(AacRdrParseAdtsHeader(f.data(), uint32_t(f.size()), &h), AACRDR_OK);
        EXPECT_EQ(h.mpegVersion, 4u);
        EXPECT_EQ(h.objectType, 2u);
        EXPECT_EQ(h.samplingIndex, c.options.sf);
        EXPECT_EQ(h.sampleRate, kRates[c.options.sf]);
        EXPECT_EQ(h.channelConfig, c.options.channels);
        EXPECT_EQ(h.channels, c.options.channels);
        EXPECT_EQ(h.crc, c.options.crc ? 1u : 0u);
        // The fixed and variable header take 7 bytes, and a CRC word adds 2.
        EXPECT_EQ(h.headerBytes, c.options.crc ? 9u : 7u);
        EXPECT_EQ(h.frameLength, c.len);
        // All eleven bits set is the ADTS value for a variable bit rate stream.
        EXPECT_EQ(h.bufferFullness, 0x7FFu);
        EXPECT_EQ(h.rawBlocks, c.options.rawBlocks);
    }
    const Bytes good = AdtsFrameOf(400, AdtsOptions{});
    Bytes mpeg2 = good;
    mpeg2[1] |= 0x08;
    AacRdrAdtsHeader h{};
    h.structSize = sizeof h;
    // Only 7 bytes are handed over although the header announces 400: the parser needs the header,
    // not the whole frame.
    ASSERT_EQ(AacRdrParseAdtsHeader(mpeg2.data(), 7, &h), AACRDR_OK);
    EXPECT_EQ(h.mpegVersion, 2u);

    struct Bad {
        const char *what;
        Bytes bytes;
        uint32_t size;
    };
    Bytes layer = good;
    layer[1] |= 0x02;  // layer 1: an MPEG audio frame
    Bytes index = good;
    // The sampling index sits in bits 2 to 5 of the third byte. The mask 0xC3 clears those four
    // and keeps the profile above and the channel bit below; 13 is a reserved index.
    index[2] = uint8_t((index[2] & 0xC3) | (13 << 2));
    Bytes shortFrame = good;
    // A length of 6 is one less than the smallest header, so no frame can have it.
    PlantHeader(&shortFrame, 0, good, 6);
    // With a CRC the header takes 9 bytes, so the 8 offered below cut the CRC word in half.
    const Bytes crcFrame = AdtsFrameOf(400, AdtsOptions{4, 2, true});
    for (const Bad &b : {Bad{"no sync", Bytes(8, 0), 8}, Bad{"layer 1", layer, 7},
                         Bad{"reserved sampling index", index, 7},
                         Bad{"frame shorter than its header", shortFrame, 7},
                         Bad{"6 bytes", good, 6}, Bad{"CRC word cut off", crcFrame, 8}}) {
        SCOPED_TRACE(b.what);
        AacRdrAdtsHeader untouched{};
        untouched.structSize = sizeof untouched;
        // A marker value: a refused header must leave the caller's record as it was, not half
        // filled.
        untouched.frameLength = 12345;
        EXPECT_EQ(AacRdrParseAdtsHeader(b.bytes.data(), b.size, &untouched), AACRDR_ERR_FAIL);
        EXPECT_EQ(untouched.frameLength, 12345u);
    }
    EXPECT_EQ(AacRdrParseAdtsHeader(nullptr, 7, &h), AACRDR_ERR_FAIL);
    EXPECT_EQ(AacRdrParseAdtsHeader(good.data(), 7, nullptr), AACRDR_ERR_FAIL);
}

namespace {

// A picture record: length, MIME type and its zero, the picture type, the data.
Bytes Record(const std::string &mime, uint8_t type, const Bytes &data) {
    // The length counts its own four bytes, the MIME type, its zero, the type byte and the data.
    // For image/png with 6 data bytes that is 4 + 9 + 2 + 6 = 21, stored low byte first.
    const uint32_t n = uint32_t(4 + mime.size() + 2 + data.size());
    Bytes r = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    r.insert(r.end(), mime.begin(), mime.end());
    r.push_back(0);
    r.push_back(type);
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

}  // namespace

TEST(PictureRecord, PartsAndMimeType) {
    struct Case {
        const char *stored;
        const char *mime;
    };
    const Bytes data = {0x89, 'P', 'N', 'G', 0, 0xFF};
    // The stored type is matched without regard to case and short forms are completed, so JPG
    // becomes image/jpeg. Link markers, empty or bare types and an overlong name give an empty
    // mimeType, while mimeAsStored still holds the original text.
    for (const Case &c :
         {Case{"image/png", "image/png"}, Case{"JPG", "image/jpeg"},
          Case{"image/JPG", "image/jpeg"}, Case{"Image/Jpeg", "image/jpeg"},
          Case{"png", "image/png"}, Case{"-->", ""}, Case{"", ""}, Case{"image/", ""},
          Case{"application/octet-stream", "application/octet-stream"},
          Case{"image/a-very-very-very-very-very-very-very-very-very-very-long-type-name", ""}}) {
        SCOPED_TRACE(c.stored);
        // Bytes after the record's length must not be read: poison follows it.
        Bytes r = Record(c.stored, 3, data);
        const std::size_t length = r.size();
        r.insert(r.end(), 16, 0xEE);
        AacRdrPicture p{};
        p.structSize = sizeof p;
        ASSERT_EQ(AacRdrParsePicture(r.data(), &p), AACRDR_OK);
        EXPECT_EQ(p.pictureType, 3u);
        EXPECT_EQ(Bytes(p.data, p.data + p.dataSize), data);
        // The data pointer leads into the record itself and ends exactly where the record does, so
        // the record must outlive the parsed picture.
        EXPECT_EQ(p.data + p.dataSize, r.data() + length);
        EXPECT_STREQ(p.mimeAsStored, c.stored);
        EXPECT_STREQ(p.mimeType, c.mime);
    }
    AacRdrPicture p{};
    p.structSize = sizeof p;
    const Bytes empty = Record("image/png", 0, {});
    // A record without picture data is valid: its MIME type and type byte are there, and the data
    // size is 0.
    ASSERT_EQ(AacRdrParsePicture(empty.data(), &p), AACRDR_OK);
    EXPECT_EQ(p.dataSize, 0u);
    // Too short for its parts: no zero ending the MIME type within the length, no type byte.
    Bytes noZero = Record("image/png", 3, {});
    // A length of 13 covers the length field and the nine letters of image/png, but stops before
    // the zero that ends them.
    noZero[0] = 4 + 9;
    Bytes noType = Record("image/png", 3, {});
    // One more byte, 14, takes in that zero but leaves out the type byte.
    noType[0] = 4 + 10;
    // The first record has length 5: an empty MIME type with its zero, and no room for the type
    // byte.
    for (const Bytes &bad : {Bytes{5, 0, 0, 0, 0}, noZero, noType}) {
        AacRdrPicture q{};
        q.structSize = sizeof q;
        EXPECT_EQ(AacRdrParsePicture(bad.data(), &q), AACRDR_ERR_FAIL);
        EXPECT_EQ(q.data, nullptr);
    }
    EXPECT_EQ(AacRdrParsePicture(nullptr, &p), AACRDR_ERR_FAIL);
    p.structSize = 2;
    EXPECT_EQ(AacRdrParsePicture(empty.data(), &p), AACRDR_ERR_FAIL);
}

// The in-memory operations read a file as the stdio ones do.
TEST(MemFileOps, SameFramesAsStdio) {
    const std::string path = FixturePath("adts_44k_stereo_tagged.aac");
    const Bytes file = Fixture("adts_44k_stereo_tagged.aac");
    // The descriptor only points at the file's bytes, so both it and the vector must stay alive
    // while a reader uses them.
    AacRdrMemFile mem{file.data(), file.size(), 0};
    AacRdr *readers[2] = {};
    const AacRdrOpenParams viaMem{AacRdrMemFileOps(), UINT32_MAX};
    const AacRdrOpenParams viaStdio{AacRdrStdioFileOps(), UINT32_MAX};
    // The in-memory open takes the descriptor's address in place of a path, hence the cast; it is
    // not a string.
    ASSERT_EQ(gKoAacRdrOpenFile(&readers[0], reinterpret_cast<const char *>(&mem), &viaMem),
              AACRDR_OK);
    ASSERT_EQ(gKoAacRdrOpenFile(&readers[1], path.c_str(), &viaStdio), AACRDR_OK);
    std::vector<uint8_t> a(AACRDR_MAX_SAMPLE_SIZE), b(AACRDR_MAX_SAMPLE_SIZE);
    uint32_t frames = 0;
    for (uint32_t n = 1;; ++n) {
        AacRdrSampleReq ra{n, 0, a.data()}, rb{n, 0, b.data()};
        const int32_t rcA = gKoAacRdrReadSample(readers[0], &ra);
        // The codes are compared before the loop can end, so both readers have to stop at the same
        // frame number.
        ASSERT_EQ(rcA, gKoAacRdrReadSample(readers[1], &rb));
        if (rcA != AACRDR_OK) {
            EXPECT_EQ(rcA, AACRDR_ERR_END);
            break;
        }
        ASSERT_EQ(ra.size, rb.size);
        ASSERT_EQ(std::memcmp(a.data(), b.data(), ra.size), 0);
        frames += 1;
    }
    EXPECT_EQ(frames, 131u);  // packets counted by ffprobe -count_packets
    gKoAacRdrCloseFile(readers[0]);
    gKoAacRdrCloseFile(readers[1]);

    // The operations on their own: seeks from the start and the end, reads at the end.
    const AacRdrFileOps *ops = AacRdrMemFileOps();
    void *f = ops->open(reinterpret_cast<const char *>(&mem), "rb");
    uint8_t buf[8];
    // Origins follow fseek: 2 counts from the end and 0 from the start. Starting from the end also
    // makes the result independent of where the earlier reader left off.
    EXPECT_EQ(ops->seek(f, -3, 2), 0);
    EXPECT_EQ(ops->tell(f), int32_t(file.size() - 3));
    // Eight bytes are asked for and three are left: the read returns the three, and the next one
    // returns 0.
    EXPECT_EQ(ops->read(buf, 1, 8, f), 3u);
    EXPECT_EQ(std::memcmp(buf, file.data() + file.size() - 3, 3), 0);
    EXPECT_EQ(ops->read(buf, 1, 8, f), 0u);
    // A position before the start is refused.
    EXPECT_EQ(ops->seek(f, -1, 0), -1);
    EXPECT_EQ(ops->seek(f, 10, 0), 0);
    // The result counts items, as fread does: two items of 4 bytes give 2, although 8 bytes are
    // copied.
    EXPECT_EQ(ops->read(buf, 4, 2, f), 2u);  // whole items
    EXPECT_EQ(std::memcmp(buf, file.data() + 10, 8), 0);
    EXPECT_EQ(ops->close(f), 0);
}

// Configurations written bit by bit: what ADTS can carry of them, and the prefix of each frame.
TEST(AdtsFraming, CarriesWhatAHeaderCanSay) {
    // Writes an AudioSpecificConfig: object type in 5 bits, sampling index in 4, channel
    // configuration in 4, the 960-sample flag and two zero bits. LC at 44.1 kHz in stereo gives
    // 0x12 0x10.
    auto config = [](uint32_t aot, uint32_t index, uint32_t rate, uint32_t channelConfig,
                     uint32_t frame960) {
        BitPacker b;
        b.Put(aot, 5).Put(index, 4);
        // Index 15 means that the rate itself follows in 24 bits; for other indices the rate
        // argument is ignored.
        if (index == 15) {
            b.Put(rate, 24);
        }
        b.Put(channelConfig, 4).Put(frame960, 1).Put(0, 2);
        return b.bytes();
    };
    struct Case {
        const char *what;
        Bytes config;
        uint32_t refusal, profile, samplingIndex;
    };
    // The ADTS profile is the object type less one, so LC, type 2, expects 1. An explicit rate can
    // be carried only if it has an index: 48000 maps to 3, while 44000 has none.
    const Case cases[] = {
        {"LC 44.1 kHz stereo", config(2, 4, 0, 2, 0), AACRDR_ADTS_CARRIED, 1, 4},
        {"explicit rate of the table", config(1, 15, 48000, 1, 0), AACRDR_ADTS_CARRIED, 0, 3},
        {"explicit rate off the table", config(2, 15, 44000, 2, 0), AACRDR_ADTS_RATE, 0, 0},
        {"960-sample frames", config(2, 4, 0, 2, 1), AACRDR_ADTS_FRAME_960, 0, 0},
        {"object type 23", config(23, 4, 0, 2, 0), AACRDR_ADTS_OBJECT_TYPE, 0, 0},
        {"channel configuration 11", config(2, 4, 0, 11, 0), AACRDR_ADTS_CHANNELS, 0, 0},
        {"cut short", {0x12}, AACRDR_ADTS_UNREADABLE, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AacRdrAdtsFraming f{};
        f.structSize = sizeof f;
        const int32_t rc = AacRdrAdtsFramingFor(c.config.data(), uint32_t(c.config.size()), &f);
        EXPECT_EQ(rc, c.refusal == AACRDR_ADTS_CARRIED ? AACRDR_OK : AACRDR_ERR_FAIL);
        // The reason is filled in on failure too, so a host can tell why a configuration was
        // refused.
        EXPECT_EQ(f.refusal, c.refusal);
        if (rc == AACRDR_OK) {
            EXPECT_EQ(f.profile, c.profile);
            EXPECT_EQ(f.samplingIndex, c.samplingIndex);
            EXPECT_EQ(f.pceBytes, 0u);
        }
    }

    // Channel configuration 0: the first frame opens with the element, unless its unit does.
    BitPacker pce;
    // Channel configuration 0 says that the layout is not in the table but in a program config
    // element, which follows the three remaining zero bits.
    pce.Put(2, 5).Put(4, 4).Put(0, 4).Put(0, 3);  // LC 44.1 kHz, PCE follows
    // Instance tag 0, profile 1 for LC, sampling index 4 and one front element. The 20 zero bits
    // are the side, back, LFE, data and coupling counts and three absent mixdown flags.
    pce.Put(0, 4).Put(1, 2).Put(4, 4).Put(1, 4).Put(0, 4 + 4 + 2 + 3 + 4 + 3);
    pce.Put(1, 1).Put(0, 4);  // one front channel pair
    // The element pads to a byte boundary before its comment length, which is 0 here.
    pce.Align().Put(0, 8);
    AacRdrAdtsFraming f{};
    f.structSize = sizeof f;
    ASSERT_EQ(AacRdrAdtsFramingFor(pce.bytes().data(), uint32_t(pce.bytes().size()), &f),
              AACRDR_OK);
    EXPECT_EQ(f.channelConfig, 0u);
    ASSERT_GT(f.pceBytes, 0u);
    EXPECT_EQ(f.pce[0] >> 5, 5u);  // ID_PCE
    const Bytes unit(100, 0x21);   // opens with a single channel element
    Bytes pceUnit = unit;
    // The top three bits of a unit name its first element: 0xA0 is 101 followed by zeros, which is
    // 5, the program config element.
    pceUnit[0] = 0xA0;  // opens with ID_PCE
    struct Prefix {
        const char *what;
        const Bytes *unit;
        int32_t first;
        uint32_t bytes;
    };
    // The element is added only when the frame is the first and its unit does not already open
    // with one. In the other two cases the prefix is the bare 7-byte header.
    for (const Prefix &p :
         {Prefix{"first frame", &unit, 1, 7 + f.pceBytes}, Prefix{"later frame", &unit, 0, 7},
          Prefix{"first unit with its own element", &pceUnit, 1, 7}}) {
        SCOPED_TRACE(p.what);
        uint8_t out[AACRDR_MAX_ADTS_PREFIX];
        uint32_t n = 0;
        ASSERT_EQ(AacRdrWriteAdtsPrefix(&f, p.unit->data(), uint32_t(p.unit->size()), p.first, out,
                                        sizeof out, &n),
                  AACRDR_OK);
        ASSERT_EQ(n, p.bytes);
        // An independent reading of the header written.
        Bytes frame(out, out + n);
        frame.insert(frame.end(), p.unit->begin(), p.unit->end());
        // Getting one size equal to the whole buffer shows that the length field counts header,
        // element and unit together.
        EXPECT_EQ(AdtsFrameSizes(frame), std::vector<uint32_t>{uint32_t(frame.size())});
        EXPECT_EQ(out[1], 0xF1);                            // MPEG-4, layer 0, no CRC
        EXPECT_EQ(out[2] >> 6, 1);                          // LC
        EXPECT_EQ((out[2] >> 2) & 0xF, 4);                  // 44.1 kHz
        // The three-bit channel configuration straddles two bytes: its high bit is the lowest of
        // the third byte, its other two the highest of the fourth.
        EXPECT_EQ(((out[2] & 1) << 2) | (out[3] >> 6), 0);  // channel configuration 0
        EXPECT_EQ(out[6] & 3, 0);                           // one raw data block
        if (n > 7) {
            EXPECT_EQ(Bytes(out + 7, out + n), Bytes(f.pce, f.pce + f.pceBytes));
        }
    }
    // The 13-bit length field ends at 8191. This unit is one byte too long for header and element
    // together, giving 8192, yet fits as a later frame, where the element is left out.
    const Bytes tooLong(8191 - 7 - f.pceBytes + 1, 0x21);
    uint8_t out[AACRDR_MAX_ADTS_PREFIX];
    uint32_t n = 0;
    EXPECT_EQ(
        AacRdrWriteAdtsPrefix(&f, tooLong.data(), uint32_t(tooLong.size()), 1, out, sizeof out, &n),
        AACRDR_ERR_FAIL);
    EXPECT_EQ(
        AacRdrWriteAdtsPrefix(&f, tooLong.data(), uint32_t(tooLong.size()), 0, out, sizeof out, &n),
        AACRDR_OK);
    // The output holds 7 bytes, enough for a header but not for the element a first frame needs,
    // so the call must fail.
    EXPECT_EQ(AacRdrWriteAdtsPrefix(&f, unit.data(), uint32_t(unit.size()), 1, out, 7, &n),
              AACRDR_ERR_FAIL);
}

// The layout of every committed fixture, in each form it comes in, against ffprobe's reading
// of the ADTS form (recorded here: ffprobe -show_entries stream=channels,channel_layout).
TEST(StreamDetails, LayoutsOfTheFixturesAsFfprobeNamesThem) {
    struct Case {
        std::string file;
        uint32_t channels;
        const char *layout;  // null: ffprobe's "unknown"
    };
    std::vector<Case> cases = {
        {"adts_32k_stereo.aac", 2, "stereo"},
        {"adts_48k_mono.aac", 1, "mono"},
        {"adts_48k_7_1_pce.aac", 8, nullptr},
        {"heaac/he_48k_stereo.adts.aac", 2, "stereo"},
        {"heaac/hev2_32k_stereo.adts.aac", 2, "stereo"},
        {"heaac/hev2_48k_stereo.adts.aac", 2, "stereo"},
        {"heaac/hev2_48k_stereo_explicit.raw", 2, "stereo"},
    };
    for (const std::string &stem : DecoderFixtureStems()) {
        // Eight-channel stems are listed by hand after this loop, because their forms do not all
        // give the same layout.
        if (stem.find("_7_1") != std::string::npos) {
            continue;  // below
        }
        const bool mono = stem.find("_mono") != std::string::npos;
        const bool six = stem.find("_5_1") != std::string::npos;
        for (const char *form : {".aac", ".raw", ".adif"}) {
            // The name of the stem decides the expectation for all three forms: _5_1 means six
            // channels, _mono one, and anything else is taken as stereo.
            cases.push_back({"decoder/" + stem + form,
                             six    ? 6u
                             : mono ? 1u
                                    : 2u,
                             six    ? "5.1"
                             : mono ? "mono"
                                    : "stereo"});
        }
    }
    // Eight channels as ffmpeg writes them: channel configuration 7, which ffprobe 5.1 calls
    // "7.1" but whose second front pair the configuration table puts outside the first; the
    // ADIF header's program config element places the same elements as the usual 7.1.
    cases.push_back({"decoder/lc_48k_7_1.aac", 8, "7.1 (wide)"});
    cases.push_back({"decoder/lc_48k_7_1.raw", 8, "7.1 (wide)"});
    cases.push_back({"decoder/lc_48k_7_1.adif", 8, "7.1"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Open o(Fixture(c.file));
        ASSERT_EQ(OpenMem(o.host, &o.reader), AACRDR_OK);
        const AacRdrStreamDetails d = DetailsOf(o.reader);
        EXPECT_EQ(d.channelCount, c.channels);
        const char *name = AacRdrChannelLayoutName(d.channelMask);
        // A layout without a name comes back as null. Both sides turn null into the same text, so
        // a null entry in the table matches only a missing name.
        EXPECT_STREQ(name == nullptr ? "(none)" : name, c.layout == nullptr ? "(none)" : c.layout);
    }
}
