// Code page 936 to UTF-16: the characters, the bytes the code page has no character for, and
// the bounds of input and output.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "show_text.h"
#include "stream_build.h"

TEST(TagCodePage, Conversion) {
    struct Case {
        const char *what;
        Bytes source;
        std::u16string expected;
    } cases[] = {
        {"ASCII", {'a', 'Z', '~'}, u"aZ~"},
        {"two-byte characters", {0xC1, 0xF7, 0xD0, 0xD0}, u"流行"},
        {"GBK extension (lead 0x81)", {0x81, 0x40}, u"丂"},
        {"0x80: the euro sign", {0x80}, u"€"},
        {"zero bytes converted, not an end", {'A', 0, 'B'}, std::u16string(u"A\0B", 3)},
        // Bytes that are not code page 936 are read as Latin-1.
        {"0xFF: no character",
         {'A', 0xFF, 'B'},
         u"A\xFF"
         u"B"},
        {"lead byte, then a byte that is no trail byte", {0x81, ' ', 'B'}, u"\x81 B"},
        {"lead byte, then a zero byte", {0xC1, 0, 'B'}, std::u16string(u"\xC1\0B", 3)},
        {"lead byte cut off by the end", {'A', 0xC1}, u"A\xC1"},
        {"unassigned pair (user-defined area)",
         {'A', 0xAA, 0xA1, 'B'},
         u"A\xAA\xA1"
         u"B"},
        {"unassigned pairs back to back",
         {0xAA, 0xA1, 0xAA, 0xA2, 0xC1, 0xF7},
         u"\xAA\xA1\xAA\xA2流"},
    };
    for (const Case &c : cases) {
        // Exactly sized input and output blocks: any read or write past them is caught.
        std::unique_ptr<uint8_t[]> src(new uint8_t[c.source.size()]);
        std::copy(c.source.begin(), c.source.end(), src.get());
        const uint32_t capacity = uint32_t(c.source.size());
        std::unique_ptr<uint16_t[]> dst(new uint16_t[capacity]);
        const uint32_t units =
            AacRdrCp936ToUtf16(src.get(), uint32_t(c.source.size()), dst.get(), capacity);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(dst.get()), units), c.expected)
            << c.what;
    }
}

TEST(TagCodePage, OutputBound) {
    const Bytes source = {'a', 0xC1, 0xF7, 'b', 0xFF, 'c'};
    for (uint32_t capacity = 0; capacity <= 5; ++capacity) {
        std::vector<uint16_t> dst(capacity + 1, 0x5555);
        const uint32_t units =
            AacRdrCp936ToUtf16(source.data(), uint32_t(source.size()), dst.data(), capacity);
        EXPECT_EQ(units, capacity);  // 5 characters: each capacity up to 5 is filled
        EXPECT_EQ(dst[capacity], 0x5555) << capacity;
    }
    EXPECT_EQ(AacRdrCp936ToUtf16(source.data(), 0, nullptr, 0), 0u);
}
