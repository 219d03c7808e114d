// The generated codebook and band tables against the table data files they were made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "band_tables.h"
#include "huffman.h"
#include "stream_config.h"
#include "table_data.h"
#include "test_bits.h"

using namespace aacdec;

namespace {

const std::set<uint32_t> kUnsignedBooks = {3, 4, 7, 8, 9, 10, 11};

// Decodes `bits` followed by `tail` with `book`; returns the entry and the bits consumed.
uint32_t DecodeOne(const HuffBook &book, const std::string &bits, uint32_t tailBits,
                   uint32_t *consumed, bool *failed) {
    BitPacker w;
    w.Code(bits);
    w.Put(0x5A5A5A5Au, tailBits);
    BitReader br(w.bytes().data(), uint32_t(w.bytes().size()));
    const uint32_t e = HuffDecode(br, book);
    *consumed = br.position();
    *failed = br.failed();
    return e;
}

TEST(GeneratedTables, EverySpectralCodewordDecodesToItsEntry) {
    const auto rows = SpectralCodewords();
    ASSERT_EQ(rows.size(), 1241u);  // 81 * 6 + 64 * 2 + 169 * 2 + 289
    std::map<uint32_t, std::set<uint32_t>> seen;
    for (const CodewordRow &r : rows) {
        SCOPED_TRACE("codebook " + std::to_string(r.codebook) + " index " +
                     std::to_string(r.index));
        // Once with bits after the codeword, once with the codeword ending the range exactly.
        for (uint32_t tail : {24u, 0u}) {
            uint32_t consumed = 0;
            bool failed = false;
            const uint32_t e =
                DecodeOne(kSpectralBook[r.codebook], r.bits, tail, &consumed, &failed);
            ASSERT_FALSE(failed);
            EXPECT_EQ(HuffIndex(e), r.index);
            EXPECT_EQ(HuffLength(e), r.bits.size());
            EXPECT_EQ(consumed, r.bits.size());
            uint32_t nonZero = 0;
            for (int v : r.values) {
                nonZero += v != 0;
            }
            EXPECT_EQ(HuffSignBits(e), kUnsignedBooks.count(r.codebook) ? nonZero : 0u);
            EXPECT_EQ(HuffSkipBits(e), r.bits.size() + HuffSignBits(e));
            EXPECT_EQ(HuffEscapeY(e), r.codebook == 11 && r.values[0] == 16);
            EXPECT_EQ(HuffEscapeZ(e), r.codebook == 11 && r.values[1] == 16);
        }
        seen[r.codebook].insert(r.index);
    }
    const size_t counts[12] = {0, 81, 81, 81, 81, 81, 81, 64, 64, 169, 169, 289};
    for (uint32_t cb = 1; cb <= 11; ++cb) {
        EXPECT_EQ(seen[cb].size(), counts[cb]) << "codebook " << cb;
    }
}

TEST(GeneratedTables, EveryScalefactorCodewordDecodesToItsIndex) {
    const auto rows = ScalefactorCodewords();
    ASSERT_EQ(rows.size(), 121u);
    for (const CodewordRow &r : rows) {
        uint32_t consumed = 0;
        bool failed = false;
        const uint32_t e = DecodeOne(kScalefactorBook, r.bits, 7, &consumed, &failed);
        ASSERT_FALSE(failed) << r.index;
        EXPECT_EQ(HuffIndex(e), r.index);
        EXPECT_EQ(consumed, r.bits.size()) << r.index;
        EXPECT_EQ(HuffSkipBits(e), r.bits.size()) << r.index;
    }
}

// A codeword whose last bits lie past the end of the range fails the reader, whatever its
// length: the codeword is placed to end on a byte boundary and that last byte left out.
bool CutCodewordFails(const HuffBook &book, const std::string &bits) {
    BitPacker w;
    const uint32_t lead = (8 - bits.size() % 8) % 8;
    w.Put(0, lead).Code(bits);
    BitReader br(w.bytes().data(), uint32_t(w.bytes().size() - 1));
    br.Skip(lead);
    HuffDecode(br, book);
    return br.failed();
}

TEST(GeneratedTables, EveryCodewordCutShortFailsTheReader) {
    for (const CodewordRow &r : SpectralCodewords()) {
        EXPECT_TRUE(CutCodewordFails(kSpectralBook[r.codebook], r.bits))
            << "codebook " << r.codebook << " index " << r.index;
    }
    for (const CodewordRow &r : ScalefactorCodewords()) {
        EXPECT_TRUE(CutCodewordFails(kScalefactorBook, r.bits)) << "index " << r.index;
    }
}

// What a run-table entry must say for `index`, worked out from the data file's codewords: the
// whole codewords (with their sign bits) the runBits bits begin with, stopping before one that
// does not fit, before an escape codeword and at `limit` codewords.
void ExpectedRun(const std::map<std::string, const CodewordRow *> &byBits, uint32_t codebook,
                 uint32_t runBits, uint32_t limit, uint32_t index, uint32_t *count,
                 uint32_t *bits) {
    std::string s;
    for (uint32_t b = runBits; b-- > 0;) {
        s += ((index >> b) & 1) ? '1' : '0';
    }
    *count = 0;
    *bits = 0;
    while (*count < limit) {
        const CodewordRow *row = nullptr;
        for (size_t len = 1; *bits + len <= runBits && row == nullptr; ++len) {
            auto it = byBits.find(s.substr(*bits, len));
            row = it == byBits.end() ? nullptr : it->second;
        }
        if (row == nullptr) {
            return;
        }
        uint32_t signs = 0;
        bool escape = false;
        for (size_t v = 0; v < row->values.size(); ++v) {
            signs += kUnsignedBooks.count(codebook) && row->values[v] != 0;
            escape |= codebook == 11 && v < 2 && row->values[v] == 16;
        }
        const uint32_t skip = uint32_t(row->bits.size()) + signs;
        if (escape || *bits + skip > runBits) {
            return;
        }
        ++*count;
        *bits += skip;
    }
}

void CheckRuns(const HuffBook &book, uint32_t codebook, const std::vector<CodewordRow> &rows) {
    std::map<std::string, const CodewordRow *> byBits;
    for (const CodewordRow &r : rows) {
        if (r.codebook == codebook) {
            byBits[r.bits] = &r;
        }
    }
    ASSERT_NE(book.runs, nullptr);
    // A width the skipping loops have an instance for.
    ASSERT_TRUE(book.runBits == kHuffRunWidths[0] || book.runBits == kHuffRunWidths[1])
        << "codebook " << codebook << ": " << book.runBits;
    uint32_t nonEmpty = 0;
    uint32_t most = 0;
    for (uint32_t index = 0; index < (1u << book.runBits); ++index) {
        uint32_t count = 0;
        uint32_t bits = 0;
        // The skipping loops take groups of three entries unchecked while 3 * runMaxCount
        // codewords are left, so no entry may hold more than runMaxCount.
        ExpectedRun(byBits, codebook, book.runBits, book.runMaxCount, index, &count, &bits);
        ASSERT_EQ(HuffRunCount(book.runs[index]), count) << "codebook " << codebook << " " << index;
        ASSERT_EQ(HuffRunBits(book.runs[index]), bits) << "codebook " << codebook << " " << index;
        // Nothing else in the entry: the loops sum entries whole and shift by them, and an
        // entry that begins with no codeword must take no bits.
        ASSERT_EQ(book.runs[index], bits | (count << 6)) << "codebook " << codebook << " " << index;
        most = std::max(most, count);
        nonEmpty += count > 0;
    }
    EXPECT_EQ(book.runMaxCount, most) << "codebook " << codebook;
    EXPECT_GT(nonEmpty, 0u) << "codebook " << codebook;
}

TEST(GeneratedTables, RunTablesMatchTheCodewordsOfTheDataFile) {
    const std::vector<CodewordRow> spectral = SpectralCodewords();
    for (uint32_t cb = 1; cb <= 11; ++cb) {
        CheckRuns(kSpectralBook[cb], cb, spectral);
    }
    std::vector<CodewordRow> scalefactor = ScalefactorCodewords();
    for (CodewordRow &r : scalefactor) {
        r.codebook = 0;  // no sign bits, no escapes
        r.values.clear();
    }
    CheckRuns(kScalefactorBook, 0, scalefactor);
}

std::vector<uint32_t> SplitNumbers(const std::string &s) {
    std::vector<uint32_t> out;
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, ',')) {
        out.push_back(std::stoul(item));
    }
    return out;
}

TEST(GeneratedTables, BandOffsetsMatchTheDataFile) {
    const std::map<std::string, SwbWindow> windows = {{"long1024", kSwbLong1024},
                                                      {"short128", kSwbShort128},
                                                      {"long960", kSwbLong960},
                                                      {"short120", kSwbShort120}};
    size_t rowsChecked = 0;
    for (auto &r : ReadTableFile("swb_offsets.tsv")) {
        const uint32_t index = std::stoul(r["sampling_frequency_index"]);
        const SwbOffsetTable &t = kSwbOffset[windows.at(r["window"])][index];
        const std::vector<uint32_t> offsets = SplitNumbers(r["offsets"]);
        ASSERT_EQ(t.numSwb, std::stoul(r["num_swb"])) << r["window"] << " " << index;
        ASSERT_EQ(offsets.size(), t.numSwb + 1);
        for (uint32_t b = 0; b <= t.numSwb; ++b) {
            EXPECT_EQ(t.offsets[b], offsets[b]) << r["window"] << " " << index << " band " << b;
        }
        ++rowsChecked;
    }
    EXPECT_EQ(rowsChecked, 4u * 13u);
}

TEST(GeneratedTables, PredictionLimitsAndRateMappingMatchTheDataFiles) {
    for (auto &r : ReadTableFile("pred_sfb_max.tsv")) {
        const uint32_t index = std::stoul(r["sampling_frequency_index"]);
        EXPECT_EQ(kPredSfbMax[index], std::stoul(r["pred_sfb_max"])) << index;
    }
    for (auto &r : ReadTableFile("sampling_rates.tsv")) {
        if (r["table_rate_min_hz"] == "-") {
            continue;
        }
        const uint32_t index = std::stoul(r["sampling_frequency_index"]);
        const uint32_t min = std::stoul(r["table_rate_min_hz"]);
        EXPECT_EQ(TableIndexForRate(std::stoul(r["sampling_rate_hz"])), index);
        EXPECT_EQ(TableIndexForRate(min), index);
        if (min > 0) {
            EXPECT_EQ(TableIndexForRate(min - 1), index + 1);
        }
    }
}

}  // namespace
