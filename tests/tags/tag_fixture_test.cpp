// Real tagged files (made by scripts/make_tag_fixtures.py from tests/data/adts_44k_stereo.aac):
// the tags found are named, the strings and the picture that come out are the ones that went
// in, the audio is the same as in the untagged file (tags at either end are not taken for
// frames), and every allocation on the way can fail without a leak.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "reader/reader_state.h"

#include "mem_host.h"
#include "show_text.h"
#include "stream_build.h"
#include "test_heap.h"

namespace {

struct FixtureTag {
    const char *file;
    const char *found;                        // the tags AacRdrGetTagSummary reports
    const char16_t *text[kId3TextSlotCount];  // in slot order; null: no string expected
    bool picture;                             // the cover record is expected
};

// The strings the script wrote: UTF-16 and Latin-1 frames by mutagen, code page 936 frames by
// its own builder (with an extended header and unsynchronisation), mutagen's own ID3v2.4 and
// APEv2, hand-built ID3v2.2, ID3v2.4 framing variants, ID3v1 and Lyrics3v2, GStreamer's
// apev2mux (an APE tag at the start, alone and after an ID3v2 tag). Where a string
// does not come out as it went in, that is how this reader reads such a frame: version-3 WXXX
// gives its first string, the description when there is one; TDRC gives the year of its
// timestamp; several values are joined with "; "; genre numbers give the genre's name.
const FixtureTag kFixtures[] = {
    {"tags/mutagen_v23_utf16.aac",
     "ID3v2.3 ID3v1",
     {u"Sine at 440 Hz – 标题", u"Aïda & the ♫ Band", u"Fixtures, Vol. 𝟙", u"2024",
      u"A comment ✓ with text", u"Electronic", u"3/12", u"3000", u"Composér", u"Original Artist",
      u"http://example.com/fixture"},
     true},
    {"tags/mutagen_v23_latin1.aac",
     "ID3v2.3",
     {u"Plain Title", u"Plain Artist", nullptr, nullptr, u"Latin-1 comment", u"Pop", nullptr,
      nullptr, nullptr, nullptr, u"home page"},
     true},  // its APIC has a UTF-16 description
    {"tags/builder_cp936_unsync.aac",
     "ID3v2.3",
     {u"流行歌曲", u"歌手 €5", u"Album ASCII", nullptr, u"评论：好", u"流行", u"7", nullptr,
      nullptr, nullptr, u"http://example.cn/中"},
     true},
    {"tags/builder_v23_tdrc.aac",
     "ID3v2.3",
     {u"TDRC year", nullptr, nullptr, u"2019", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr},
     false},
    {"tags/mutagen_v24_utf8.aac",
     "ID3v2.4",
     {u"Sine – v2.4 标题", u"First Artist; Second Artist", u"Album été", u"2023",
      u"Comment in UTF-8 ✓", u"Pop", u"5/9", nullptr, u"Composér 4", nullptr,
      u"http://example.org/v24"},
     true},
    {"tags/builder_v24_unsync_dli.aac",
     "ID3v2.4",
     {u"Unsync title é", u"Grouped artist", u"DLI album", nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr},
     true},
    {"tags/builder_v24_plain_sizes.aac",
     "ID3v2.4",
     {u"Plain sizes", u"iTunes-like writer", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr},
     true},
    {"tags/builder_v22.aac",
     "ID3v2.2",
     {u"Title two-two", u"Artist Åé ♫", u"Café Album", u"1999", u"Comment two-two", u"Rock", u"2",
      u"4000", u"Composer 22", u"Orig 流", u"http://example.net/v22"},
     true},
    {"tags/mutagen_apev2_id3v1.aac",
     "APEv2 ID3v1",
     {u"APE Title ♫", u"APE Artist", u"APE Album", u"2021", u"APE comment é", u"Ambient", u"4",
      nullptr, u"APE Composer", nullptr, nullptr},
     true},
    {"tags/builder_id3v1_latin1.aac",
     "ID3v1",
     {u"Café Müller", u"Björk", u"Déjà vu", u"1987", u"No track here, just a comment", u"Anime",
      nullptr, nullptr, nullptr, nullptr, nullptr},
     false},
    {"tags/builder_id3v1_gbk.aac",
     "ID3v1",
     {u"流行歌曲", u"歌手", u"Album v1", u"2020", u"评论", u"Pop", u"11", nullptr, nullptr, nullptr,
      nullptr},
     false},
    {"tags/builder_lyrics3_id3v1.aac",
     "Lyrics3v2 ID3v1",
     {u"After lyrics", u"Lyrics3 writer", nullptr, nullptr, nullptr, nullptr, u"1", nullptr,
      nullptr, nullptr, nullptr},
     false},
    {"tags/gst_apev2_start.aac",
     "APEv2",
     {u"GStreamer APE title ♫", u"Apev2mux Artist", u"Leading Album é", nullptr,
      u"Written at the start", u"Ambient", u"6", nullptr, nullptr, nullptr, nullptr},
     false},
    {"tags/mutagen_id3v2_gst_apev2.aac",
     "ID3v2.3 APEv2",
     {u"ID3v2 title before APE", u"Apev2mux Artist", u"Leading Album é", u"2022",
      u"Written at the start", u"Ambient", u"6", nullptr, nullptr, nullptr, nullptr},
     false},
};

uint16_t *Id3Info::*const kFields[kId3TextSlotCount] = {
    &Id3Info::title,    &Id3Info::artist,     &Id3Info::album, &Id3Info::year,
    &Id3Info::comment,  &Id3Info::genre,      &Id3Info::track, &Id3Info::length,
    &Id3Info::composer, &Id3Info::origArtist, &Id3Info::url,
};

// The picture record both tags carry: MIME type image/png, picture type 3, cover.png.
Bytes ExpectedPicture() {
    const Bytes png = Fixture("tags/cover.png");
    const std::string mime = "image/png";
    const uint32_t total = uint32_t(mime.size() + png.size() + 6);
    Bytes record;
    record.reserve(total);
    for (int shift = 0; shift < 32; shift += 8) {
        record.push_back(uint8_t(total >> shift));
    }
    record.insert(record.end(), mime.begin(), mime.end());
    record.push_back(0);
    record.push_back(3);
    record.insert(record.end(), png.begin(), png.end());
    return record;
}

Bytes PictureOf(const Id3InfoExtn &extn) {
    if (extn.picture == nullptr) {
        return {};
    }
    const uint32_t total = uint32_t(extn.picture[0]) | uint32_t(extn.picture[1]) << 8 |
                           uint32_t(extn.picture[2]) << 16 | uint32_t(extn.picture[3]) << 24;
    return Bytes(extn.picture, extn.picture + total);
}

}  // namespace

TEST(TagFixtures, StringsAndPictureComeOutAsTheyWentIn) {
    const Bytes picture = ExpectedPicture();
    for (const FixtureTag &f : kFixtures) {
        testheap::Scope heap;
        MemHost host(Fixture(f.file));
        AacRdr *reader = nullptr;
        ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK) << f.file;
        Id3Info info;
        Id3InfoExtn extn;
        ASSERT_EQ(PopulateId3Info(reader, &info), AACRDR_OK);
        ASSERT_EQ(PopulateId3InfoExtn(reader, &extn), AACRDR_OK);
        AacRdrTagSummary summary;
        ASSERT_EQ(AacRdrGetTagSummary(reader, &summary), AACRDR_OK);
        EXPECT_EQ(FoundTags(summary), f.found) << f.file;
        for (int slot = 0; slot < kId3TextSlotCount; ++slot) {
            EXPECT_EQ(ShowUnits(info.*kFields[slot]), ShowUnits(f.text[slot]))
                << f.file << " slot " << slot;
        }
        EXPECT_EQ(PictureOf(extn), f.picture ? picture : Bytes()) << f.file;
        gKoAacRdrCloseFile(reader);
        info.release(&info);
        extn.release(&extn);
        EXPECT_EQ(testheap::Live(), 0) << f.file;
    }
}

// The tag bytes are not taken for audio: the stream starts, counts and ends (its last frame
// read whole, nothing after it) as in the untagged file.
TEST(TagFixtures, AudioAsInTheUntaggedFile) {
    struct Audio {
        Bytes header, last;
        AacRdrMediaDetails details{};
        int32_t afterLast = 0;
    };
    auto summary = [](const Bytes &file, Audio *audio) {
        MemHost host(file);
        AacRdr *reader = nullptr;
        ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
        audio->header.assign(AACRDR_MAX_SAMPLE_SIZE, 0);
        uint32_t size = AACRDR_MAX_SAMPLE_SIZE;
        EXPECT_EQ(gKoAacRdrGetHeader(reader, audio->header.data(), &size), AACRDR_OK);
        EXPECT_EQ(gKoAacRdrGetMediaDetails(reader, &audio->details), AACRDR_OK);
        Bytes frame(AACRDR_MAX_SAMPLE_SIZE);
        for (uint32_t n = 1; n <= audio->details.frameCount + 1; ++n) {
            AacRdrSampleReq req{n, 0, frame.data()};
            const int32_t rc = gKoAacRdrReadSample(reader, &req);
            if (n == audio->details.frameCount) {
                EXPECT_EQ(rc, AACRDR_OK);
                audio->last.assign(frame.begin(), frame.begin() + req.size);
            } else if (n > audio->details.frameCount) {
                audio->afterLast = rc;
            }
        }
        gKoAacRdrCloseFile(reader);
    };
    Audio plain;
    summary(Fixture("adts_44k_stereo.aac"), &plain);
    for (const FixtureTag &f : kFixtures) {
        Audio tagged;
        summary(Fixture(f.file), &tagged);
        EXPECT_EQ(tagged.header, plain.header) << f.file;
        EXPECT_EQ(tagged.details.frameCount, plain.details.frameCount) << f.file;
        EXPECT_EQ(tagged.details.durationMs, plain.details.durationMs) << f.file;
        EXPECT_EQ(tagged.last, plain.last) << f.file;
        EXPECT_EQ(tagged.afterLast, AACRDR_ERR_END) << f.file;
    }
}

// Each allocation of open, populate and release fails in turn. Open either fails with
// AACRDR_ERR_NOMEM or succeeds (tag failures never fail it); the exports always succeed with
// `release` set, and every string is the full one or absent (a failed conversion included:
// never the frame's bytes unconverted), or a later tag's in the merge order when the tag that
// gives it lost it; the picture is whole or absent. Nothing leaks.
TEST(TagFixtures, EachAllocationFailure) {
    const Bytes picture = ExpectedPicture();
    for (const FixtureTag &f : kFixtures) {
        const Bytes file = Fixture(f.file);
        AacRdrTagSummary unfailed{};  // the sources when nothing fails
        {
            MemHost host(file);
            AacRdr *reader = nullptr;
            ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
            ASSERT_EQ(AacRdrGetTagSummary(reader, &unfailed), AACRDR_OK);
            gKoAacRdrCloseFile(reader);
        }
        long opened = 0, partial = 0;
        for (long k = 1;; ++k) {
            testheap::Scope heap;
            testheap::FailAt(k);
            MemHost host(file);
            AacRdr *reader = nullptr;
            const int32_t rc = OpenMem(host, &reader);
            if (rc != AACRDR_OK) {
                EXPECT_EQ(rc, AACRDR_ERR_NOMEM) << f.file << " " << k;
                EXPECT_EQ(reader, nullptr);
            } else {
                ++opened;
                Id3Info info;
                Id3InfoExtn extn;
                EXPECT_EQ(PopulateId3Info(reader, &info), AACRDR_OK);
                EXPECT_EQ(PopulateId3InfoExtn(reader, &extn), AACRDR_OK);
                AacRdrTagSummary summary;
                EXPECT_EQ(AacRdrGetTagSummary(reader, &summary), AACRDR_OK);
                gKoAacRdrCloseFile(reader);
                ASSERT_NE(info.release, nullptr) << f.file << " " << k;
                ASSERT_NE(extn.release, nullptr) << f.file << " " << k;
                bool whole = PictureOf(extn) == (f.picture ? picture : Bytes());
                EXPECT_TRUE(whole || extn.picture == nullptr) << f.file << " " << k;
                for (int slot = 0; slot < kId3TextSlotCount; ++slot) {
                    const uint16_t *got = info.*kFields[slot];
                    const bool full = ShowUnits(got) == ShowUnits(f.text[slot]);
                    whole = whole && full;
                    const bool fallback = summary.textSource[slot] > unfailed.textSource[slot];
                    EXPECT_TRUE(full || got == nullptr || fallback)
                        << f.file << " " << k << " slot " << slot << ": " << ShowUnits(got);
                }
                partial += !whole;
                info.release(&info);
                extn.release(&extn);
            }
            EXPECT_EQ(testheap::Live(), 0) << f.file << " " << k;
            if (testheap::Attempts() < k) {
                EXPECT_EQ(rc, AACRDR_OK);
                break;
            }
        }
        // Failures inside the tag path left the open standing with less text.
        EXPECT_GT(partial, 3) << f.file;
        EXPECT_GT(opened, partial) << f.file;
    }
}
