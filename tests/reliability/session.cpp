/*
 * Drives one full use of the reader over an in-memory host: open, header, frames in order, frames
 * by number, timing, tags, close, then release of the copies. Results and broken rules are
 * collected in a Session instead of asserted, so the tests can run it under many faults and
 * compare it with a clean run. The host's count of failed seeks is carried from call to call to
 * tie a seek error to the call that met it. The rest builds, byte by byte, the tags wrapped around
 * the sample streams.
 */
#include "session.h"

#include <cstdio>
#include <cstring>

namespace {

void Problem(Session &s, const std::string &what, int32_t rc) {
    s.problems.push_back(what + " gave " + std::to_string(rc));
}

bool OneOf(int32_t rc, std::initializer_list<int32_t> codes) {
    for (int32_t c : codes) {
        if (rc == c) {
            return true;
        }
    }
    return false;
}

// The array behind a braced list lives as long as this namespace-scope object, so the list can be
// passed around freely; one returned from a function would dangle.
const std::initializer_list<int32_t> kReadResults = {
    AACRDR_OK,       AACRDR_ERR_END,  AACRDR_ERR_NEED_DATA,
    AACRDR_ERR_FAIL, AACRDR_ERR_READ, AACRDR_ERR_SEEK};

// A call during which the host failed a seek must say so: it cannot have got what it needed.
void CheckSeekFailure(Session &s, const MemHost &host, long &failedBefore, const char *what,
                      int32_t rc) {
    // failedBefore is the host's count at the last check. The rule holds both ways: a failed seek
    // must surface as AACRDR_ERR_SEEK, and that code needs a failed seek behind it.
    if (host.failedSeeks != failedBefore && rc != AACRDR_ERR_SEEK) {
        s.problems.push_back(std::string(what) + " gave " + std::to_string(rc) +
                             " after a failed seek");
    }
    if (host.failedSeeks == failedBefore && rc == AACRDR_ERR_SEEK) {
        s.problems.push_back(std::string(what) + " gave AACRDR_ERR_SEEK with no failed seek");
    }
    // Moving the baseline up charges a failed seek to one call only, so a single fault is not held
    // against the calls after it.
    failedBefore = host.failedSeeks;
}

Bytes Frame(const char *id, const Bytes &data) {
    const uint32_t n = uint32_t(data.size());
    Bytes out(id, id + 4);
    // The size is plain big-endian, as ID3v2.3 has it, and leaves out this ten-byte header: 300
    // data bytes give 0, 0, 1, 44. The last two zeros are the flags.
    out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 0, 0});
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes Utf16Text(const std::u16string &s) {
    // Encoding byte 1 and the mark FF FE announce little-endian UTF-16, so the low byte of each
    // unit goes first: u"7" becomes 1, FF, FE, 37, 00. No terminator is added.
    Bytes out{1, 0xFF, 0xFE};
    for (char16_t u : s) {
        out.push_back(uint8_t(u));
        out.push_back(uint8_t(u >> 8));
    }
    return out;
}

}  // namespace

const char16_t kTagTitle[] = u"Reliability \x00e9t\x00e9";

Bytes ReliabilityTag() {
    Bytes picture = {0};  // encoding 0
    for (const char *p = "image/png"; *p; ++p) {
        picture.push_back(uint8_t(*p));
    }
    // The first 0 ends the MIME type, 3 is the front cover type and the last 0 ends the
    // description; the image data follows at once.
    picture.insert(picture.end(), {0, 3, 'c', 'o', 'v', 'e', 'r', 0});
    for (int i = 0; i < 300; ++i) {
        // Cut to a byte, 300 steps of 13 pass through every value, zeros included, so a picture
        // copied as a string would come out short.
        picture.push_back(uint8_t(i * 13));
    }
    return Id3v2Tag(
        3, Concat({Frame("TIT2", Utf16Text(kTagTitle)), Frame("TPE1", Utf16Text(u"An artist")),
                   Frame("TRCK", Utf16Text(u"7")), Frame("APIC", picture), Bytes(40, 0)}));
}

// An ID3v2.4 tag: UTF-8 text of two values (sizes below 128, so plain and synchsafe agree).
Bytes Id3v24Tag() {
    const Bytes title = Concat({Bytes{3}, Bytes{'V', '2', '4', 0, 'T', 'w', 'o'}});
    // Encoding 0 is Latin-1: 0xE9 is a letter there but not valid UTF-8 on its own, so the two
    // frames need different decoding.
    const Bytes album = Concat({Bytes{0}, Bytes{'A', 'l', 'b', 0xE9}});
    return Id3v2Tag(4, Concat({Frame("TIT2", title), Frame("TALB", album), Bytes(20, 0)}));
}

// An ID3v2.2 tag: three-letter frames.
Bytes Id3v22Tag() {
    auto frame = [](const char *id, const Bytes &data) {
        // A 2.2 frame has a three-byte size and no flags. Only the low size byte is filled in, so
        // data must stay below 256 bytes.
        return Concat({Bytes(id, id + 3), Bytes{0, 0, uint8_t(data.size())}, data});
    };
    return Id3v2Tag(2, Concat({frame("TT2", Bytes{0, 'T', '2', '2'}),
                               frame("TP1", Bytes{1, 0xFF, 0xFE, 'A', 0, 'r', 0}), Bytes(12, 0)}));
}

// An APEv2 tag with its header: text items and a cover.
Bytes ApeTrailer() {
    auto le32 = [](uint32_t n) {
        return Bytes{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    };
    auto item = [&](const char *key, const Bytes &value, uint32_t flags) {
        // The size counts the value alone, not the key or the zero that ends it.
        return Concat({le32(uint32_t(value.size())), le32(flags),
                       Bytes(key, key + std::strlen(key)), Bytes{0}, value});
    };
    // A binary cover value starts with a file name and its zero; the image begins after them, here
    // with the PNG signature.
    Bytes cover = {'c', 0, 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (int i = 0; i < 200; ++i) {
        cover.push_back(uint8_t(i * 7));
    }
    const Bytes items = Concat({item("Artist", Bytes{'A', 'P', 'E'}, 0),
                                item("Genre", Bytes{'J', 'a', 'z', 'z', 0, 'P', 'o', 'p'}, 0),
                                item("Cover Art (Front)", cover, 2)});
    // Header and footer are 32 bytes each and differ only in flags: the top bit says a header
    // exists, and bit 29 marks the header itself. The size covers the items and the footer but not
    // the header. The count of 3 must follow the items above.
    auto part = [&](uint32_t flags) {
        return Concat({Bytes{'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'}, le32(2000),
                       le32(uint32_t(items.size()) + 32), le32(3), le32(flags), Bytes(8, 0)});
    };
    return Concat({part(0xA0000000u), items, part(0x80000000u)});
}

// A Lyrics3v2 block.
Bytes Lyrics3Trailer() {
    const std::string block = "LYRICSBEGININD00003110LYR00005Words";
    char size[8];
    // Six digits give the length from LYRICSBEGIN up to this field, here 11 + 11 + 13 = 35,
    // written 000035. A reader coming from the end steps back by it to find the start.
    std::snprintf(size, sizeof size, "%06u", unsigned(block.size()));
    const std::string all = block + size + "LYRICS200";
    return Bytes(all.begin(), all.end());
}

const std::vector<FormFile> &TaggedFiles() {
    // Built once and shared: callers take begin() and end() from separate calls, which must refer
    // to the same vector, and look files up by name.
    static const std::vector<FormFile> files = [] {
        const Bytes tag = ReliabilityTag();
        const Bytes v1 = Id3v1Tag();
        std::vector<FormFile> out;
        for (const char *name : {"decoder/lc_8000_mono.aac", "decoder/lc_8000_mono.raw",
                                 "decoder/lc_8000_mono.adif"}) {
            out.push_back({name, Concat({tag, Fixture(name), v1})});
        }
        const Bytes adts = Fixture("decoder/lc_8000_mono.aac");
        out.push_back({"id3v2.2 + ADTS", Concat({Id3v2Tag(2, Bytes(30, 0)), adts})});
        // Flag 0x10 announces a footer, a copy of the header with the id reversed. Its size, 30,
        // must match the padding given to Id3v2Tag; neither header nor footer is counted in it.
        out.push_back({"id3v2.4 with footer + ADTS",
                       Concat({Id3v2Tag(4, Bytes(30, 0), 0x10),
                               Bytes{'3', 'D', 'I', 4, 0, 0x10, 0, 0, 0, 30}, adts, v1})});
        out.push_back(
            {"id3v2.4 text + ADTS + APEv2 + ID3v1", Concat({Id3v24Tag(), adts, ApeTrailer(), v1})});
        out.push_back({"id3v2.2 text + ADTS + Lyrics3v2 + ID3v1",
                       Concat({Id3v22Tag(), adts, Lyrics3Trailer(), v1})});
        return out;
    }();
    return files;
}

Session RunSession(MemHost &host, uint32_t scanLimit, bool wide) {
    Session s;
    AacRdr *reader = nullptr;
    long failedSeeks = host.failedSeeks;
    // UINT32_MAX stands for no limit here, so it is widened; passed on as it is, it would be a
    // real budget of 4 GiB - 1.
    s.openRc = wide ? OpenMem64(host, &reader, scanLimit == UINT32_MAX ? UINT64_MAX : scanLimit)
                    : OpenMem(host, &reader, scanLimit);
    if (!OneOf(s.openRc, {AACRDR_OK, AACRDR_ERR_FAIL, AACRDR_ERR_NOMEM, AACRDR_ERR_READ,
                          AACRDR_ERR_SEEK, AACRDR_ERR_TAG_PAST_END})) {
        Problem(s, "open", s.openRc);
    }
    CheckSeekFailure(s, host, failedSeeks, "open", s.openRc);
    if (s.openRc != AACRDR_OK) {
        if (reader != nullptr) {
            s.problems.push_back("a failed open wrote the handle");
        }
    } else {
        uint32_t headerSize = AACRDR_MAX_SAMPLE_SIZE;
        Bytes header(AACRDR_MAX_SAMPLE_SIZE);
        if (gKoAacRdrGetHeader(reader, header.data(), &headerSize) != AACRDR_OK) {
            s.problems.push_back("header copy refused");
        }
        const int32_t form = gKoAacframetype(reader);
        if (form < AAC_FORMAT_RAW || form > AAC_FORMAT_ADTS) {
            Problem(s, "frame type", form);
        }

        // In order; each frame takes at least one byte of the file.
        Bytes frame(AACRDR_MAX_SAMPLE_SIZE);
        for (uint32_t n = 1;; ++n) {
            // A file of 100 bytes holds at most 100 frames, so read 101 must fail. Reaching 102
            // means the walk would not end, and it is stopped here.
            if (n > host.data.size() + 1) {
                s.walkEnded = false;
                break;
            }
            AacRdrSampleReq req{n, 0, frame.data()};
            const int32_t rc = gKoAacRdrReadSample(reader, &req);
            if (!OneOf(rc, kReadResults)) {
                Problem(s, "in-order read", rc);
            }
            CheckSeekFailure(s, host, failedSeeks, "in-order read", rc);
            if (rc != AACRDR_OK) {
                s.endRc = rc;
                break;
            }
            // Checked before the copy below, which trusts size as a length within the buffer.
            if (req.size == 0 || req.size > AACRDR_MAX_SAMPLE_SIZE) {
                Problem(s, "frame size", int32_t(req.size));
                break;
            }
            s.frames.emplace_back(frame.begin(), frame.begin() + req.size);
        }

        AacRdrMediaDetails details{};
        const int32_t detailsRc = gKoAacRdrGetMediaDetails(reader, &details);
        if (!OneOf(detailsRc, {AACRDR_OK, AACRDR_ERR_FAIL})) {
            Problem(s, "media details", detailsRc);
        }
        const uint32_t total = details.frameCount;
        // Frame numbers are exact when the open counted every frame: a frame delivered by
        // number is then the one the in-order walk delivered under it.
        AacRdrStreamInfo streamInfo;
        const bool exact =
            AacRdrGetStreamInfo(reader, &streamInfo) == AACRDR_OK && streamInfo.frameCountExact;
        // The order forces jumps both ways and past the end: a total of 10 gives 6, 1, 10, 11, 2,
        // 60, 3.
        for (uint32_t n : {total / 2 + 1, 1u, total, total + 1, 2u, total + 50, 3u}) {
            const uint32_t num = n == 0 ? 1 : n;
            // Even n pass no buffer, which exercises reads that deliver only a size; their content
            // cannot be compared below.
            AacRdrSampleReq req{num, 0, (n & 1) ? frame.data() : nullptr};
            const int32_t rc = gKoAacRdrReadSample(reader, &req);
            if (!OneOf(rc, kReadResults)) {
                Problem(s, "out-of-order read", rc);
            }
            CheckSeekFailure(s, host, failedSeeks, "out-of-order read", rc);
            if (rc == AACRDR_OK && req.data != nullptr && req.size > AACRDR_MAX_SAMPLE_SIZE) {
                Problem(s, "frame size", int32_t(req.size));
            }
            // The in-order walk may have been cut short, so num is checked against its frames
            // before indexing.
            if (rc == AACRDR_OK && req.data != nullptr && exact && num <= s.frames.size() &&
                Bytes(frame.begin(), frame.begin() + req.size) != s.frames[num - 1]) {
                Problem(s, "frame " + std::to_string(num) + " by number differs; size",
                        int32_t(req.size));
            }
            // One entry per number, failures included, so two sessions with the same total can be
            // compared position by position.
            s.byNumber.push_back(rc);
        }
        for (uint32_t n : {1u, total, total + 1}) {
            uint32_t t = 0, back = 0, ms = 0;
            const int32_t a = gKoAacRdrGetTimeForSampleNum(reader, n == 0 ? 1 : n, &t);
            const int32_t b = gKoAacRdrGetSampleNumForTime(reader, t + 1, &back);
            const int32_t c = gKoAacRdrGetFrameDuration(reader, &ms);
            for (int32_t rc : {a, b, c}) {
                if (!OneOf(rc, {AACRDR_OK, AACRDR_ERR_FAIL})) {
                    Problem(s, "timing", rc);
                }
            }
        }

        Id3Info info;
        Id3InfoExtn extn;
        // Filled with junk so that a pointer the populate call leaves unset does not pass for an
        // absent field.
        std::memset(&info, 0x5A, sizeof info);
        std::memset(&extn, 0x5A, sizeof extn);
        const int32_t a = PopulateId3Info(reader, &info);
        const int32_t b = PopulateId3InfoExtn(reader, &extn);
        if (a != AACRDR_OK || b != AACRDR_OK) {
            Problem(s, "populate", a != AACRDR_OK ? a : b);
        }
        AacRdrTagSummary summary;
        if (AacRdrGetTagSummary(reader, &summary) != AACRDR_OK) {
            s.problems.push_back("tag summary failed");
        }
        s.textSource.assign(summary.textSource, summary.textSource + 11);
        if (gKoAacRdrCloseFile(reader) != AACRDR_OK) {
            s.problems.push_back("close failed");
        }
        // After the close: the copies belong to the host now.
        const uint16_t *fields[] = {info.title,    info.artist,     info.album, info.year,
                                    info.comment,  info.genre,      info.track, info.length,
                                    info.composer, info.origArtist, info.url};
        for (const uint16_t *f : fields) {
            std::u16string str;
            for (size_t i = 0; f != nullptr && f[i] != 0; ++i) {
                str.push_back(char16_t(f[i]));
            }
            // An absent field and an empty one both give an empty string; textSet tells them
            // apart.
            s.text.push_back(str);
            s.textSet.push_back(f != nullptr);
        }
        if (extn.picture != nullptr) {
            const uint8_t *p = extn.picture;
            // The picture block starts with its little-endian length. The copy runs that many
            // bytes from the prefix itself, so the length includes those four bytes.
            const uint32_t length =
                uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            s.picture.assign(p, p + length);
        }
        s.infoReleaseSet = info.release != nullptr;
        s.extnReleaseSet = extn.release != nullptr;
        // The second round reads the pointers again: release must either have cleared its own or
        // bear a second call on the same struct. All results were copied into s before this.
        for (int twice = 0; twice < 2; ++twice) {
            if (info.release != nullptr) {
                info.release(&info);
            }
            if (extn.release != nullptr) {
                extn.release(&extn);
            }
        }
    }
    s.hostOpens = host.opens;
    s.hostCloses = host.closes;
    for (const HostOp &op : host.log) {
        s.hostReads += op.kind == 'r';
    }
    return s;
}

std::string ShowProblems(const std::vector<std::string> &problems) {
    std::string out;
    for (const std::string &p : problems) {
        out += p + "; ";
    }
    return out;
}
