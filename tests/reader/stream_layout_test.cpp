// The channel layout of AacRdrGetStreamDetails, from every channel configuration and from
// program config elements, read from raw streams' configurations written here bit by bit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_decoder.h"
#include "mem_host.h"
#include "stream_build.h"
#include "test_bits.h"

namespace {

// An LC 44100 Hz AudioSpecificConfig with channel configuration `channelConfig`.
Bytes ConfigWith(uint32_t channelConfig) {
    BitPacker b;
    b.Put(2, 5);
    b.Put(4, 4);
    b.Put(channelConfig, 4);
    b.Put(0, 3);  // 1024-sample frames, no core coder dependency, no extension
    return b.bytes();
}

// Channel configuration 0 and a program config element with these elements: 'S' a single
// channel, 'P' a channel pair, in the front, side and back lists, and `lfe` LFE elements.
Bytes ConfigWithProgram(const std::string &front, const std::string &side, const std::string &back,
                        uint32_t lfe) {
    BitPacker b;
    b.Put(2, 5);
    b.Put(4, 4);
    b.Put(0, 4);
    b.Put(0, 3);
    b.Put(0, 4);  // element_instance_tag
    b.Put(1, 2);  // LC
    b.Put(4, 4);  // 44100 Hz
    b.Put(uint32_t(front.size()), 4);
    b.Put(uint32_t(side.size()), 4);
    b.Put(uint32_t(back.size()), 4);
    b.Put(lfe, 2);
    b.Put(0, 3);  // no associated data
    b.Put(0, 4);  // no coupling channels
    b.Put(0, 3);  // no mixdowns
    uint32_t tag = 0;
    for (const std::string *list : {&front, &side, &back}) {
        for (char c : *list) {
            b.Put(c == 'P' ? 1 : 0, 1);
            b.Put(tag++ & 15, 4);
        }
    }
    for (uint32_t i = 0; i < lfe; ++i) {
        b.Put(i, 4);
    }
    b.Align();
    b.Put(0, 8);  // no comment
    return b.bytes();
}

constexpr uint64_t FL = AACRDR_SPEAKER_FL, FR = AACRDR_SPEAKER_FR, FC = AACRDR_SPEAKER_FC,
                   LFE = AACRDR_SPEAKER_LFE, BL = AACRDR_SPEAKER_BL, BR = AACRDR_SPEAKER_BR,
                   FLC = AACRDR_SPEAKER_FLC, FRC = AACRDR_SPEAKER_FRC, BC = AACRDR_SPEAKER_BC,
                   SL = AACRDR_SPEAKER_SL, SR = AACRDR_SPEAKER_SR, TFL = AACRDR_SPEAKER_TFL,
                   TFR = AACRDR_SPEAKER_TFR;

}  // namespace

TEST(StreamLayout, FromConfigurationsAndPrograms) {
    struct Case {
        const char *what;
        Bytes config;
        uint32_t channelConfig;
        uint32_t count;
        uint64_t mask;
        const char *name;  // null: none
    };
    const Case cases[] = {
        {"1 mono", ConfigWith(1), 1, 1, FC, "mono"},
        {"2 stereo", ConfigWith(2), 2, 2, FL | FR, "stereo"},
        {"3", ConfigWith(3), 3, 3, FC | FL | FR, "3.0"},
        {"4", ConfigWith(4), 4, 4, FC | FL | FR | BC, "4.0"},
        {"5", ConfigWith(5), 5, 5, FC | FL | FR | BL | BR, "5.0"},
        {"6", ConfigWith(6), 6, 6, FC | FL | FR | BL | BR | LFE, "5.1"},
        {"7", ConfigWith(7), 7, 8, FC | FLC | FRC | FL | FR | BL | BR | LFE, "7.1 (wide)"},
        {"11", ConfigWith(11), 11, 7, FC | FL | FR | BL | BR | BC | LFE, "6.1"},
        {"12", ConfigWith(12), 12, 8, FC | FL | FR | SL | SR | BL | BR | LFE, "7.1"},
        {"13", ConfigWith(13), 13, 24, 0xFFFFFF, "22.2"},
        {"14", ConfigWith(14), 14, 8, FC | FL | FR | BL | BR | LFE | TFL | TFR, "5.1.2"},
        // object type 29, core 44100 Hz, mono, SBR at 88200, core LC: PS makes it stereo
        {"mono with PS", {0xEA, 0x08, 0x88, 0x00}, 1, 2, FL | FR, "stereo"},
        {"PCE stereo", ConfigWithProgram("P", "", "", 0), 0, 2, FL | FR, "stereo"},
        {"PCE 5.1", ConfigWithProgram("SP", "", "P", 1), 0, 6, FC | FL | FR | BL | BR | LFE, "5.1"},
        {"PCE 5.1 with side pair", ConfigWithProgram("SP", "P", "", 1), 0, 6,
         FC | FL | FR | SL | SR | LFE, "5.1"},
        {"PCE 7.1, two back pairs", ConfigWithProgram("SP", "", "PP", 1), 0, 8,
         FC | FL | FR | SL | SR | BL | BR | LFE, "7.1"},
        {"PCE 7.1, side and back", ConfigWithProgram("SP", "P", "P", 1), 0, 8,
         FC | FL | FR | SL | SR | BL | BR | LFE, "7.1"},
        {"PCE front wide", ConfigWithProgram("SPP", "", "P", 1), 0, 8,
         FC | FLC | FRC | FL | FR | BL | BR | LFE, "7.1 (wide)"},
        {"PCE 6.1, back centre", ConfigWithProgram("SP", "", "PS", 1), 0, 7,
         FC | FL | FR | BL | BR | BC | LFE, "6.1"},
        {"PCE two LFEs", ConfigWithProgram("SP", "", "P", 2), 0, 7,
         FC | FL | FR | BL | BR | LFE | AACRDR_SPEAKER_LFE2, nullptr},
        // Layouts the rule does not place: counted, without positions.
        {"PCE two front singles", ConfigWithProgram("SS", "", "", 0), 0, 2, 0, nullptr},
        {"PCE three front pairs", ConfigWithProgram("PPP", "", "", 0), 0, 6, 0, nullptr},
        {"PCE side single", ConfigWithProgram("P", "S", "", 0), 0, 3, 0, nullptr},
        {"PCE back pairs behind a side pair", ConfigWithProgram("P", "P", "PP", 0), 0, 8, 0,
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetFake();
        MemHost host(Concat({Bytes{uint8_t(c.config.size())}, c.config, FakeUnit(40)}));
        AacRdr *reader = nullptr;
        ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
        AacRdrStreamDetails d{};
        d.structSize = sizeof d;
        ASSERT_EQ(AacRdrGetStreamDetails(reader, &d), AACRDR_OK);
        EXPECT_EQ(d.channelConfig, c.channelConfig);
        EXPECT_EQ(d.channelCount, c.count);
        EXPECT_EQ(d.info.channels, c.count);
        EXPECT_EQ(d.channelMask, c.mask);
        const char *name = AacRdrChannelLayoutName(d.channelMask);
        EXPECT_STREQ(name == nullptr ? "(none)" : name, c.name == nullptr ? "(none)" : c.name);
        if (c.mask != 0) {
            EXPECT_EQ(uint32_t(__builtin_popcountll(c.mask)), c.count);
        }
        // Not ADTS: no header facts.
        EXPECT_EQ(d.mpegVersion, 0u);
        EXPECT_EQ(d.rawBlocks, 0u);
        EXPECT_EQ(d.crc, 0u);
        gKoAacRdrCloseFile(reader);
    }
}
