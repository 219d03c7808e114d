// Configuration reading: AudioSpecificConfig cases, ADIF headers, and SBR found implicitly in
// the first access unit of raw, ADTS and ADIF streams.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "aacdec.h"
#include "test_bits.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Build = std::function<void(BitPacker &)>;

// Runs `build` on a fresh packer and pads the result to whole bytes. The padding is at most seven
// bits, so the last byte holds at least one bit that was written. Dropping that byte therefore
// cuts into a real field, which EveryTruncationIsRefused relies on.
Bytes Bits(const Build &build) {
    BitPacker w;
    build(w);
    w.Align();
    return w.bytes();
}

// GASpecificConfig without a PCE.
void Ga(BitPacker &w, bool frame960 = false, int coreDelay = -1, bool extension = false) {
    // With the defaults this writes three zero bits. After a 5-bit object type, a 4-bit rate index
    // and a 4-bit channel configuration that makes 16 bits, a two-byte config without padding. It
    // returns nothing, so callers join it to a chain of Puts with the comma operator, which also
    // keeps the fields in order.
    w.Put(frame960, 1);
    w.Put(coreDelay >= 0, 1);
    // A negative delay means the field is absent; 0 is a real delay and is written. The value must
    // fit 14 bits, so it stays below 16384.
    if (coreDelay >= 0) {
        w.Put(uint32_t(coreDelay), 14);
    }
    w.Put(extension, 1);
    if (extension) {
        w.Put(0, 1);  // extensionFlag3
    }
}

// A PCE for 5.1 (front SCE and CPE, back CPE, one LFE), with every optional part present.
void Pce51(BitPacker &w, uint32_t profile, uint32_t samplingIndex) {
    // Element tag, profile and rate index. The profile is the object type less one: 1 stands for
    // LC, object type 2.
    w.Put(0, 4).Put(profile, 2).Put(samplingIndex, 4);
    // Element counts: front 2, side 0, back 1, LFE 1, data 1, coupling 1. The lists below must
    // hold exactly as many entries, in this order, or the reader takes later bits for the wrong
    // field. The channels come to 1 + 2 + 2 + 1 = 6, as data and coupling elements add none.
    w.Put(2, 4).Put(0, 4).Put(1, 4).Put(1, 2).Put(1, 3).Put(1, 4);
    w.Put(1, 1).Put(1, 4);                      // mono mixdown
    w.Put(1, 1).Put(0, 4);                      // stereo mixdown
    w.Put(1, 1).Put(2, 2).Put(0, 1);            // matrix mixdown
    w.Put(0, 1).Put(0, 4).Put(1, 1).Put(0, 4);  // front: SCE 0, CPE 0
    w.Put(1, 1).Put(1, 4);                      // back: CPE 1
    w.Put(0, 4);                                // LFE 0
    w.Put(3, 4);                                // assoc data
    w.Put(0, 1).Put(2, 4);                      // valid CC
    // Alignment counts from the start of the packer, so the PCE has to be built in the same packer
    // as the config or header before it. After a two-byte config its 73 bits end at bit 89, and
    // the padding takes them to 96.
    w.Align();
    // The comment: its length in bytes, then that many characters. A reader has to pass over it by
    // that count to find the end of the PCE.
    w.Put(3, 8).Put('a', 8).Put('b', 8).Put('c', 8);
}

// Expected results, filled by position in the table below, so the order of the fields matters.
// With SBR the output and core values differ: a 24000 Hz core with 1024-sample frames gives 48000
// Hz and 2048, unless SBR runs downsampled.
struct Expect {
    uint32_t objectType, sampleRate, frameLength, channels, coreSampleRate, sbr, ps;
    uint32_t samplingIndex, bandTableIndex, coreFrameLength;
};

// `sbrSignalling` is 0 when the config does not mention SBR, 1 when object type 5 or 29 comes
// first, and 2 when a sync extension follows the core config, even one that says there is no SBR.
struct ConfigCase {
    const char *name;
    Build build;
    Expect want;
    uint32_t sbrSignalling = 0;
};

// Reads `cfg` as a raw stream's configuration. An empty `unit` is passed as null with length 0, so
// that the result rests on the config alone. The count goes in through a local copy, and its value
// after the call is dropped.
int32_t ReadRawConfig(const Bytes &cfg, AacStreamInfo *info, const Bytes &unit = {}) {
    uint16_t n = uint16_t(cfg.size());
    return AACDEC_GetSBRFrameInfo(cfg.data(), &n, info, AACDEC_FORMAT_RAW,
                                  unit.empty() ? nullptr : unit.data(), int32_t(unit.size()));
}

// No access unit is given, so the SBR and PS results here come from config bits. The rows cover
// plain configs, SBR and PS signalled in front, and the sync extension behind the core config.
TEST(AudioSpecificConfig, CasesGiveTheRateFrameLengthAndLayout) {
    const std::vector<ConfigCase> cases = {
        {"LC 44.1 kHz stereo",
         [](BitPacker &w) { w.Put(2, 5).Put(4, 4).Put(2, 4), Ga(w); },
         {2, 44100, 1024, 2, 44100, 0, 0, 4, 4, 1024}},
        {"960-sample frames",
         [](BitPacker &w) { w.Put(2, 5).Put(3, 4).Put(1, 4), Ga(w, true); },
         {2, 48000, 960, 1, 48000, 0, 0, 3, 3, 960}},
        {"explicit rate maps to the 48 kHz tables",
         [](BitPacker &w) { w.Put(2, 5).Put(15, 4).Put(50000, 24).Put(2, 4), Ga(w); },
         {2, 50000, 1024, 2, 50000, 0, 0, 15, 3, 1024}},
        {"explicit 8 kHz rate",
         [](BitPacker &w) { w.Put(2, 5).Put(15, 4).Put(8000, 24).Put(1, 4), Ga(w, true); },
         {2, 8000, 960, 1, 8000, 0, 0, 15, 11, 960}},
        {"Main with core coder delay and extension flag",
         [](BitPacker &w) { w.Put(1, 5).Put(8, 4).Put(1, 4), Ga(w, false, 0x1ABC, true); },
         {1, 16000, 1024, 1, 16000, 0, 0, 8, 8, 1024}},
        {"SSR",
         [](BitPacker &w) { w.Put(3, 5).Put(3, 4).Put(2, 4), Ga(w); },
         {3, 48000, 1024, 2, 48000, 0, 0, 3, 3, 1024}},
        {"LTP 7.1",
         [](BitPacker &w) { w.Put(4, 5).Put(3, 4).Put(7, 4), Ga(w); },
         {4, 48000, 1024, 8, 48000, 0, 0, 3, 3, 1024}},
        {"PCE for 5.1",
         [](BitPacker &w) { w.Put(2, 5).Put(3, 4).Put(0, 4), Ga(w), Pce51(w, 1, 3); },
         {2, 48000, 1024, 6, 48000, 0, 0, 3, 3, 1024}},
        {"explicit SBR",
         [](BitPacker &w) { w.Put(5, 5).Put(6, 4).Put(2, 4).Put(3, 4).Put(2, 5), Ga(w); },
         {2, 48000, 2048, 2, 24000, 1, 0, 6, 6, 1024},
         1},
        {"explicit SBR with escaped rates",
         [](BitPacker &w) {
             // Index 15 is the escape: a 24-bit rate follows in place of a table index. Both rates
             // use it here, the core's 22050 and the SBR output's 44100. The reported index stays
             // 15, while the band tables are those of 22050 Hz, index 7.
             w.Put(5, 5).Put(15, 4).Put(22050, 24).Put(1, 4).Put(15, 4).Put(44100, 24);
             // The core's object type comes after the SBR rate, and its general audio config
             // follows that. This is why the expected object type is 2 and not 5.
             w.Put(2, 5), Ga(w);
         },
         {2, 44100, 2048, 1, 22050, 1, 0, 15, 7, 1024},
         1},
        {"explicit PS makes mono stereo",
         [](BitPacker &w) { w.Put(29, 5).Put(6, 4).Put(1, 4).Put(3, 4).Put(2, 5), Ga(w); },
         {2, 48000, 2048, 2, 24000, 1, 1, 6, 6, 1024},
         1},
        {"downsampled SBR keeps the core's rate",
         [](BitPacker &w) { w.Put(5, 5).Put(3, 4).Put(2, 4).Put(3, 4).Put(2, 5), Ga(w); },
         {2, 48000, 1024, 2, 48000, 1, 0, 3, 3, 1024},
         1},
        {"sync extension with SBR",
         [](BitPacker &w) {
             w.Put(2, 5).Put(6, 4).Put(2, 4), Ga(w);
             // The sync word 0x2B7, extension type 5, the SBR flag and rate index 3. The core
             // stays at 24000 Hz (index 6) and the output becomes 48000 Hz with 2048-sample
             // frames.
             w.Put(0x2B7, 11).Put(5, 5).Put(1, 1).Put(3, 4);
         },
         {2, 48000, 2048, 2, 24000, 1, 0, 6, 6, 1024},
         2},
        {"sync extension with SBR and PS",
         [](BitPacker &w) {
             w.Put(2, 5).Put(7, 4).Put(1, 4), Ga(w);
             // A second sync word, 0x548, and its flag add PS after the SBR rate, so the mono core
             // is reported with two channels.
             w.Put(0x2B7, 11).Put(5, 5).Put(1, 1).Put(4, 4).Put(0x548, 11).Put(1, 1);
         },
         {2, 44100, 2048, 2, 22050, 1, 1, 7, 7, 1024},
         2},
        {"sync extension saying no SBR",
         [](BitPacker &w) {
             w.Put(2, 5).Put(6, 4).Put(2, 4), Ga(w);
             // With the SBR flag clear no rate index follows. The signalling is still 2: a config
             // that rules SBR out differs from one that leaves it open, as the ImplicitSbr tests
             // show.
             w.Put(0x2B7, 11).Put(5, 5).Put(0, 1);
         },
         {2, 24000, 1024, 2, 24000, 0, 0, 6, 6, 1024},
         2},
        {"other trailing bits are not a sync extension",
         [](BitPacker &w) {
             // 0x2B6 differs from the sync word in its last bit. The bits must be passed over
             // without an error, and the signalling stays 0.
             w.Put(2, 5).Put(6, 4).Put(2, 4), Ga(w), w.Put(0x2B6, 11).Put(0xFF, 8);
         },
         {2, 24000, 1024, 2, 24000, 0, 0, 6, 6, 1024}},
    };
    for (const ConfigCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes cfg = Bits(c.build);
        AacStreamInfo info;
        // An assertion, not an expectation: `info` is not initialized, so after a failed call the
        // checks below would read indeterminate values.
        ASSERT_EQ(ReadRawConfig(cfg, &info), 0);
        EXPECT_EQ(info.objectType, c.want.objectType);
        EXPECT_EQ(info.sampleRate, c.want.sampleRate);
        EXPECT_EQ(info.frameLength, c.want.frameLength);
        EXPECT_EQ(info.channels, c.want.channels);
        EXPECT_EQ(info.coreSampleRate, c.want.coreSampleRate);
        EXPECT_EQ(info.sbrPresent, c.want.sbr);
        EXPECT_EQ(info.psPresent, c.want.ps);
        EXPECT_EQ(info.samplingIndex, c.want.samplingIndex);
        EXPECT_EQ(info.bandTableIndex, c.want.bandTableIndex);
        EXPECT_EQ(info.coreFrameLength, c.want.coreFrameLength);
        EXPECT_EQ(info.sbrSignalling, c.sbrSignalling);
        EXPECT_EQ(info.rawBlocks, 1u);
    }
}

// Covers fields that the table above does not compare. The same `info` serves both calls, so the
// second also shows that `pcePresent` goes from 0 to 1.
TEST(AudioSpecificConfig, FieldsOfTheGeneralAudioConfigAreReported) {
    AacStreamInfo info;
    ASSERT_EQ(ReadRawConfig(Bits([](BitPacker &w) {
                                w.Put(1, 5).Put(8, 4).Put(1, 4), Ga(w, false, 0x1ABC, true);
                            }),
                            &info),
              0);
    EXPECT_EQ(info.coreCoderDelay, 0x1ABCu);
    EXPECT_EQ(info.extensionFlag, 1u);
    EXPECT_EQ(info.pcePresent, 0u);
    ASSERT_EQ(ReadRawConfig(Bits([](BitPacker &w) {
                                w.Put(2, 5).Put(3, 4).Put(0, 4), Ga(w), Pce51(w, 1, 3);
                            }),
                            &info),
              0);
    EXPECT_EQ(info.pcePresent, 1u);
    // Channel configuration 0 is what announces the PCE, and it is reported as read, not replaced
    // by a value derived from the six channels.
    EXPECT_EQ(info.channelConfig, 0u);
}

TEST(AudioSpecificConfig, UnsizedObjectTypesAndReservedValuesAreRefused) {
    // Object type 31 is an escape: six more bits are added to 32, so 31 and 0 give type 32, and 31
    // and 7 give 39. The last rows keep an accepted object type and put a reserved value in one
    // other field.
    const std::vector<std::pair<const char *, Build>> cases = {
        {"object type 0", [](BitPacker &w) { w.Put(0, 5).Put(4, 4).Put(2, 4), Ga(w); }},
        {"escaped object type 32",
         [](BitPacker &w) { w.Put(31, 5).Put(0, 6).Put(4, 4).Put(2, 4), Ga(w); }},
        {"ER LC (17)", [](BitPacker &w) { w.Put(17, 5).Put(4, 4).Put(2, 4), Ga(w); }},
        {"ER LTP (19)", [](BitPacker &w) { w.Put(19, 5).Put(4, 4).Put(2, 4), Ga(w); }},
        {"ER scalable (20)", [](BitPacker &w) { w.Put(20, 5).Put(4, 4).Put(2, 4), Ga(w); }},
        {"ER LD (23)", [](BitPacker &w) { w.Put(23, 5).Put(4, 4).Put(2, 4), Ga(w); }},
        {"ER ELD (39, escaped)",
         [](BitPacker &w) { w.Put(31, 5).Put(7, 6).Put(4, 4).Put(2, 4), Ga(w); }},
        {"SBR over ER LC",
         [](BitPacker &w) { w.Put(5, 5).Put(6, 4).Put(2, 4).Put(3, 4).Put(17, 5), Ga(w); }},
        {"reserved sampling index 13",
         [](BitPacker &w) { w.Put(2, 5).Put(13, 4).Put(2, 4), Ga(w); }},
        {"reserved SBR sampling index 14",
         [](BitPacker &w) { w.Put(5, 5).Put(6, 4).Put(2, 4).Put(14, 4).Put(2, 5), Ga(w); }},
        {"reserved channel configuration 8",
         [](BitPacker &w) { w.Put(2, 5).Put(4, 4).Put(8, 4), Ga(w); }},
    };
    for (const auto &[name, build] : cases) {
        AacStreamInfo info;
        EXPECT_NE(ReadRawConfig(Bits(build), &info), 0) << name;
    }
}

// The three configs are 2, 16 and 10 bytes long. Cuts of the second one also end inside the PCE's
// comment, so a comment that is not wholly there is refused as well.
TEST(AudioSpecificConfig, EveryTruncationIsRefused) {
    const std::vector<Bytes> configs = {
        Bits([](BitPacker &w) { w.Put(2, 5).Put(4, 4).Put(2, 4), Ga(w); }),
        Bits([](BitPacker &w) { w.Put(2, 5).Put(3, 4).Put(0, 4), Ga(w), Pce51(w, 1, 3); }),
        Bits([](BitPacker &w) {
            w.Put(5, 5).Put(15, 4).Put(22050, 24).Put(1, 4).Put(15, 4).Put(44100, 24).Put(2, 5),
                Ga(w);
        }),
    };
    for (const Bytes &cfg : configs) {
        for (size_t n = 0; n < cfg.size(); ++n) {
            AacStreamInfo info;
            // A copy of exactly `n` bytes, so that a read past the count leaves the allocation.
            // For `n` = 0 the vector is empty and its data pointer may be null.
            const Bytes cut(cfg.begin(), cfg.begin() + long(n));
            EXPECT_NE(ReadRawConfig(cut, &info), 0) << n << " of " << cfg.size() << " bytes";
        }
    }
}

// ADIF headers: `variant` bit 0 adds a copyright id, bit 1 makes the stream constant-rate
// (with buffer fullness), bit 2 adds a second PCE.
Bytes AdifHeader(unsigned variant, uint32_t profile = 1, uint32_t samplingIndex = 4) {
    // The whole header goes through one packer because each PCE aligns itself to the header's
    // start. Variant 0 takes 63 bits before its PCE and 21 bytes in total; variant 7 takes 42
    // bytes.
    return Bits([&](BitPacker &w) {
        for (char c : std::string("ADIF")) {
            w.Put(uint8_t(c), 8);
        }
        w.Put(variant & 1, 1);
        if (variant & 1) {
            w.Put(0x123456789ABCDEF0ull, 64).Put(0x11, 8);
        }
        // Two zero flags, then the stream type, where 1 means variable rate, then the 23-bit
        // bitrate.
        w.Put(0, 2).Put((variant & 2) ? 0 : 1, 1).Put(320000, 23);
        const uint32_t pces = (variant & 4) ? 2 : 1;
        // The count is stored less one, so a single PCE is written as 0.
        w.Put(pces - 1, 4);
        for (uint32_t i = 0; i < pces; ++i) {
            // Buffer fullness belongs to each PCE, not to the header as a whole, so a
            // constant-rate header with two PCEs holds it twice.
            if (variant & 2) {
                w.Put(0xFFFFF, 20);
            }
            if (i == 0) {
                Pce51(w, profile, samplingIndex);
            } else {
                // a stereo program: front CPE
                w.Put(1, 4).Put(profile, 2).Put(samplingIndex, 4).Put(1, 4).Put(0, 4).Put(0, 4);
                // No LFE, data or coupling elements and no mixdowns, then the one front CPE with
                // tag 1. The zero after the alignment is the length of an empty comment.
                w.Put(0, 2).Put(0, 3).Put(0, 4).Put(0, 3).Put(1, 1).Put(1, 4).Align().Put(0, 8);
            }
        }
    });
}

// The count goes in as the bytes available and comes back as the header's length, which must leave
// out the 40 bytes behind it. In the variants with a second, stereo PCE the six channels still
// come from the first.
TEST(AdifHeader, HeaderLengthRateAndLayoutForEveryVariant) {
    for (unsigned variant = 0; variant < 8; ++variant) {
        const Bytes header = AdifHeader(variant);
        Bytes stream = header;
        stream.insert(stream.end(), 40, 0xE0);  // whatever follows
        uint16_t n = uint16_t(stream.size());
        AacStreamInfo info;
        ASSERT_EQ(AACDEC_GetSBRFrameInfo(stream.data(), &n, &info, AACDEC_FORMAT_ADIF, nullptr, 0),
                  0)
            << variant;
        EXPECT_EQ(n, header.size()) << variant;
        EXPECT_EQ(info.objectType, 2u);
        EXPECT_EQ(info.sampleRate, 44100u);
        EXPECT_EQ(info.frameLength, 1024u);
        EXPECT_EQ(info.channels, 6u);
        EXPECT_EQ(info.pcePresent, 1u);
        EXPECT_EQ(info.bitrate, 320000u);
    }
}

// Tries the shortest variant and the one with every optional part. In variant 7 a cut after the
// first PCE must fail too, since the header announces two.
TEST(AdifHeader, TruncatedOrInvalidHeadersAreRefused) {
    for (unsigned variant : {0u, 7u}) {
        const Bytes header = AdifHeader(variant);
        for (size_t n = 0; n < header.size(); ++n) {
            uint16_t count = uint16_t(n);
            AacStreamInfo info;
            EXPECT_NE(AACDEC_GetSBRFrameInfo(header.data(), &count, &info, AACDEC_FORMAT_ADIF,
                                             nullptr, 0),
                      0)
                << "variant " << variant << ", " << n << " bytes";
        }
    }
    Bytes notAdif = AdifHeader(0);
    notAdif[3] = 'G';
    Bytes reservedRate = AdifHeader(0, 1, 13);
    for (const Bytes &b : {notAdif, reservedRate}) {
        uint16_t count = uint16_t(b.size());
        AacStreamInfo info;
        EXPECT_NE(AACDEC_GetSBRFrameInfo(b.data(), &count, &info, AACDEC_FORMAT_ADIF, nullptr, 0),
                  0);
    }
}

// The smallest access unit of a mono stream: an SCE with no bands, then (when `fillType` is not
// negative) a fill element whose payload has that extension type, then END.
Bytes MonoUnit(int fillType) {
    // Without a fill element the unit is 29 bits of SCE and 3 of END, four bytes. With one it is
    // 63 bits, padded to eight bytes. With max_sfb 0 there is no section, scale factor or spectral
    // data to write.
    return Bits([&](BitPacker &w) {
        w.Put(0, 3).Put(0, 4).Put(100, 8);                    // SCE, tag, global_gain
        w.Put(0, 1).Put(0, 2).Put(0, 1).Put(0, 6).Put(0, 1);  // ics_info, max_sfb 0
        w.Put(0, 3);                                          // no pulse, TNS or gain control
        if (fillType >= 0) {
            // The count 3 is in bytes and covers the 4-bit extension type and the 20 bits after
            // it, 24 bits together.
            w.Put(6, 3).Put(3, 4).Put(uint32_t(fillType), 4).Put(0xABCDE, 20);
        }
        w.Put(7, 3);
    });
}

// An ADTS header for LC, 22050 Hz, mono. The length field counts the header as well and is split
// over three bytes: for an 8-byte unit without CRC it is 15, giving 0 in the top two bits, 1 in
// the next byte and 7 in the top three bits of the one after.
Bytes AdtsHeaderFor(uint32_t payloadBytes, bool crc) {
    const uint32_t len = payloadBytes + (crc ? 9 : 7);
    Bytes h = {0xFF,
               uint8_t(crc ? 0xF0 : 0xF1),
               uint8_t((1u << 6) | (7u << 2) | 0u),
               uint8_t((1u << 6) | ((len >> 11) & 3)),
               uint8_t(len >> 3),
               uint8_t(((len & 7) << 5) | 0x1F),
               0xFC};
    // The two CRC bytes are fixed values, not computed from the unit. They are the difference
    // between the 7 and 9 bytes added to the length above.
    if (crc) {
        h.push_back(0x12);
        h.push_back(0x34);
    }
    return h;
}

// The config gives 22050 Hz and says nothing of SBR, so extension type 13 or 14 in the first unit
// decides. A config that denies SBR by a sync extension wins over the payload.
TEST(ImplicitSbr, AnSbrFillPayloadInTheFirstUnitDoublesRateAndFrameLength) {
    const Bytes lc22k = Bits([](BitPacker &w) { w.Put(2, 5).Put(7, 4).Put(1, 4), Ga(w); });
    const Bytes noSbr = Bits([](BitPacker &w) {
        w.Put(2, 5).Put(7, 4).Put(1, 4), Ga(w), w.Put(0x2B7, 11).Put(5, 5).Put(0, 1);
    });
    struct Case {
        const char *name;
        int fillType;
        bool sync;
        uint32_t rate, frameLength;
    };
    const Case cases[] = {
        {"SBR payload", 13, false, 44100, 2048},
        {"SBR payload with CRC", 14, false, 44100, 2048},
        {"filler payload", 1, false, 22050, 1024},
        {"no fill element", -1, false, 22050, 1024},
        {"SBR payload but the config says none", 13, true, 22050, 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes unit = MonoUnit(c.fillType);
        AacStreamInfo info;
        ASSERT_EQ(ReadRawConfig(c.sync ? noSbr : lc22k, &info, unit), 0);
        EXPECT_EQ(info.sampleRate, c.rate);
        EXPECT_EQ(info.frameLength, c.frameLength);
        EXPECT_EQ(info.coreSampleRate, 22050u);
        EXPECT_EQ(info.sbrPresent, c.rate == 44100 ? 1u : 0u);
        // An ADTS or ADIF header has no place for the sync extension, so this case ends with the
        // raw config.
        if (c.sync) {
            continue;
        }
        for (bool crc : {false, true}) {  // the same unit in an ADTS frame
            Bytes adts = AdtsHeaderFor(uint32_t(unit.size()), crc);
            adts.insert(adts.end(), unit.begin(), unit.end());
            uint16_t n = uint16_t(adts.size());
            // No separate unit is passed: it lies behind the header in the same buffer, within the
            // count. The count comes back as the header's size alone.
            ASSERT_EQ(
                AACDEC_GetSBRFrameInfo(adts.data(), &n, &info, AACDEC_FORMAT_ADTS, nullptr, 0), 0);
            EXPECT_EQ(n, crc ? 9u : 7u);
            EXPECT_EQ(info.sampleRate, c.rate);
            EXPECT_EQ(info.frameLength, c.frameLength);
        }
        // and after an ADIF header
        Bytes adif = AdifHeader(0, 1, 7);
        // Taken before the unit is appended, since the returned count must stop where the header
        // does.
        const size_t headerLen = adif.size();
        adif.insert(adif.end(), unit.begin(), unit.end());
        uint16_t n = uint16_t(adif.size());
        ASSERT_EQ(AACDEC_GetSBRFrameInfo(adif.data(), &n, &info, AACDEC_FORMAT_ADIF, nullptr, 0),
                  0);
        EXPECT_EQ(n, headerLen);
        EXPECT_EQ(info.sampleRate, c.rate);
        EXPECT_EQ(info.frameLength, c.frameLength);
    }
}

TEST(ImplicitSbr, AMissingOrShortFirstUnitLeavesTheCoreRate) {
    const Bytes lc22k = Bits([](BitPacker &w) { w.Put(2, 5).Put(7, 4).Put(1, 4), Ga(w); });
    const Bytes unit = MonoUnit(13);
    // Four bytes hold the SCE's 29 bits and the fill element's 3-bit id, but not its extension
    // type, so SBR cannot be seen yet. A short, empty or negative length is no error: the call
    // succeeds with the core's rate.
    for (int32_t len : {-5, 0, 1, 4}) {
        uint16_t n = uint16_t(lc22k.size());
        AacStreamInfo info;
        ASSERT_EQ(
            AACDEC_GetSBRFrameInfo(lc22k.data(), &n, &info, AACDEC_FORMAT_RAW, unit.data(), len),
            0);
        EXPECT_EQ(info.sampleRate, 22050u) << len;
    }
    // The unit is sized as any other, with bytes after it that the count says are there.
    Bytes followed = unit;
    followed.insert(followed.end(), 3, 0);
    uint32_t count = uint32_t(followed.size());
    AacStreamInfo info;
    uint8_t state[AACDEC_STATE_SIZE] = {};
    // This has to come before the parser call, which takes the stream's configuration from `info`.
    ASSERT_EQ(ReadRawConfig(lc22k, &info, unit), 0);
    ASSERT_EQ(AACDEC_Parser(followed.data(), AACDEC_FORMAT_RAW, &info, &count, state), 0);
    // Eleven bytes go in and eight come back: the parser finds the unit's end from its elements
    // and leaves the three zero bytes.
    EXPECT_EQ(count, unit.size());
}

}  // namespace

// The length 100 is spread over 0x80, 0x0C and 0x9F: 0, then 12 * 8 = 96, then the top three bits,
// 4. Nine bytes are enough although the frame's payload is absent, while seven, a full header
// without CRC, are not.
TEST(AdtsHeader, HeaderWithCrcNeedsItsNineBytes) {
    // LC, 44.1 kHz, stereo, frame length 100, with CRC (protection_absent 0).
    const std::vector<uint8_t> header = {0xFF, 0xF0, 0x50, 0x80, 0x0C, 0x9F, 0xFC, 0x12, 0x34};
    for (uint16_t count : {uint16_t(7), uint16_t(8), uint16_t(9)}) {
        AacStreamInfo info{};
        uint16_t n = count;
        const int32_t rc =
            AACDEC_GetSBRFrameInfo(header.data(), &n, &info, AACDEC_FORMAT_ADTS, nullptr, 0);
        if (count < 9) {
            EXPECT_NE(rc, 0) << count;
        } else {
            ASSERT_EQ(rc, 0);
            EXPECT_EQ(n, 9);
            EXPECT_EQ(info.sampleRate, 44100u);
        }
    }
}

// With channel configuration 0 the header does not give the layout, so it is counted from the
// block's first element: 1 for an SCE or LFE, 2 for a CPE. The 7.1 row gives 1 + 2 + 2 + 2 + 1 =
// 8.
TEST(AdtsHeader, ChannelConfigurationZeroTakesTheChannelsOfTheLeadingPce) {
    // PCE elements as (is_cpe) for front, side and back, then the LFE count.
    struct Case {
        const char *what;
        std::vector<int> front, side, back;
        uint32_t lfe;
        bool pce;  // false: the block opens with a single channel element instead
        uint32_t channels;
    } cases[] = {
        {"5.1: SCE CPE | CPE | LFE", {0, 1}, {}, {1}, 1, true, 6},
        {"7.1: SCE CPE | CPE | CPE | LFE", {0, 1}, {1}, {1}, 1, true, 8},
        {"stereo in a PCE", {1}, {}, {}, 0, true, 2},
        {"two LFEs", {0}, {}, {}, 2, true, 3},
        {"no PCE", {}, {}, {}, 0, false, 0},
    };
    for (const Case &c : cases) {
        const Bytes block = Bits([&](BitPacker &w) {
            // The block opens with an SCE's id, tag and gain and stops there; the call must still
            // succeed, with 0 channels.
            if (!c.pce) {
                w.Put(0, 3).Put(0, 4).Put(100, 8);
                return;
            }
            w.Put(5, 3).Put(0, 4).Put(1, 2).Put(3, 4);  // ID_PCE, tag, LC, 48 kHz
            w.Put(uint32_t(c.front.size()), 4).Put(uint32_t(c.side.size()), 4);
            w.Put(uint32_t(c.back.size()), 4).Put(c.lfe, 2).Put(0, 3).Put(0, 4);
            w.Put(0, 1).Put(0, 1).Put(0, 1);  // no mixdowns
            for (const auto *group : {&c.front, &c.side, &c.back}) {
                for (int isCpe : *group) {
                    w.Put(uint32_t(isCpe), 1).Put(0, 4);
                }
            }
            // An LFE entry is a bare 4-bit tag, without the is_cpe bit that the groups above
            // carry.
            for (uint32_t i = 0; i < c.lfe; ++i) {
                w.Put(0, 4);
            }
            w.Align();
            w.Put(0, 8);  // no comment
            w.Put(7, 3);  // ID_END
        });
        const uint32_t len = uint32_t(block.size()) + 7;
        // Byte 3 holds nothing but the top length bits, and the lowest bit of byte 2 is clear,
        // which makes the channel configuration 0.
        Bytes frame = {0xFF,
                       0xF1,
                       uint8_t((1u << 6) | (3u << 2)),
                       uint8_t((len >> 11) & 3),
                       uint8_t(len >> 3),
                       uint8_t(((len & 7) << 5) | 0x1F),
                       0xFC};
        frame.insert(frame.end(), block.begin(), block.end());
        AacStreamInfo info{};
        uint16_t n = uint16_t(frame.size());
        ASSERT_EQ(AACDEC_GetSBRFrameInfo(frame.data(), &n, &info, AACDEC_FORMAT_ADTS, nullptr, 0),
                  0)
            << c.what;
        EXPECT_EQ(info.channelConfig, 0u) << c.what;
        // Expected as 1 in the row without a PCE as well, so it is the channel count of 0 that
        // tells that row from the others.
        EXPECT_EQ(info.pcePresent, 1u) << c.what;
        EXPECT_EQ(info.channels, c.channels) << c.what;
    }
}
