// Host faults on files of each stream form with tags: reads that deliver a byte at a time or
// pieces of odd sizes, reads that start failing (deliver 0 bytes) at every point of the
// session, seeks that fail at every point, a seek that does nothing, a tell that returns -1, a
// host that cannot seek at all. Every result must be one the reader can report; short reads
// must not change what is delivered; a read failure may only cut the stream short, never
// change or invent a frame, and is reported as one; a failed seek is reported by the call that
// needed it (the session checks that for every call). Out-of-bounds reads are left to the
// sanitizer build, which runs these sessions too.
#include <gtest/gtest.h>

#include <algorithm>

#include "session.h"
#include "test_heap.h"

namespace {

Session Clean(const Bytes &file) {
    MemHost host(file);
    return RunSession(host);
}

bool IsPrefix(const std::vector<Bytes> &part, const std::vector<Bytes> &whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// The checks every faulty session must pass.
void ExpectSound(const Session &s, const std::string &where) {
    EXPECT_TRUE(s.problems.empty()) << where << ": " << ShowProblems(s.problems);
    EXPECT_TRUE(s.walkEnded) << where;
    EXPECT_EQ(s.hostCloses, s.hostOpens) << where;
    EXPECT_EQ(testheap::Live(), 0) << where;
}

}  // namespace

TEST(HostFaults, ShortReadsChangeNothing) {
    struct Shape {
        const char *what;
        uint32_t maxRead;
        std::vector<uint32_t> chunks;
    } shapes[] = {
        {"one byte per read", 1, {}},
        {"prime-sized pieces", 0, {3, 7, 13, 31, 127, 509, 2039, 8191}},
        {"pieces of 4093", 4093, {}},
        {"one byte, then large pieces", 0, {1, 1, 1, 24575}},
    };
    for (const FormFile &f : TaggedFiles()) {
        const Session clean = Clean(f.data);
        ASSERT_EQ(clean.openRc, AACRDR_OK) << f.name;
        for (const Shape &shape : shapes) {
            testheap::Scope heap;
            MemHost host(f.data);
            host.maxRead = shape.maxRead;
            host.chunks = shape.chunks;
            const Session s = RunSession(host);
            const std::string where = std::string(f.name) + ", " + shape.what;
            ExpectSound(s, where);
            EXPECT_EQ(s.openRc, AACRDR_OK) << where;
            EXPECT_EQ(s.frames, clean.frames) << where;
            EXPECT_EQ(s.endRc, clean.endRc) << where;
            EXPECT_EQ(s.text, clean.text) << where;
            EXPECT_EQ(s.picture, clean.picture) << where;
        }
    }
}

// Reads fail from the r-th on, for every r until the session no longer reaches the failure.
// With pieces of 509 bytes the failure falls at every 509-byte step of each pass over the
// file; with single bytes (the small raw file) at every byte of the open's pass over it and at
// every 37th byte of the later passes.
TEST(HostFaults, ReadsFailingAtEveryPoint) {
    struct Plan {
        const char *file;
        uint32_t piece;
    } plans[] = {
        {"decoder/lc_8000_mono.aac", 509},  {"decoder/lc_8000_mono.raw", 509},
        {"decoder/lc_8000_mono.adif", 509}, {"id3v2.4 with footer + ADTS", 509},
        {"decoder/lc_8000_mono.raw", 1},
    };
    for (const Plan &plan : plans) {
        for (bool wide : {false, true}) {
            const auto it =
                std::find_if(TaggedFiles().begin(), TaggedFiles().end(),
                             [&](const FormFile &f) { return f.name == std::string(plan.file); });
            ASSERT_NE(it, TaggedFiles().end()) << plan.file;
            const Session clean = Clean(it->data);
            ASSERT_EQ(clean.openRc, AACRDR_OK) << plan.file;
            long cut = 0, failedOpens = 0, r = 0, points = 0;
            const long dense = long(it->data.size()) + 256;
            for (;; r += (plan.piece == 1 && r > dense) ? 37 : 1, ++points) {
                testheap::Scope heap;
                MemHost host(it->data);
                host.maxRead = plan.piece;
                host.failReadsAfter = r;
                const Session s = RunSession(host, UINT32_MAX, wide);
                const std::string where = std::string(plan.file) + (wide ? ", 64-bit" : "") +
                                          ", piece " + std::to_string(plan.piece) +
                                          ", reads fail from " + std::to_string(r);
                ExpectSound(s, where);
                // The host knows the file's size: reads that stop before its end are its failure.
                EXPECT_TRUE(s.openRc == AACRDR_OK || s.openRc == AACRDR_ERR_READ)
                    << where << ": " << s.openRc;
                failedOpens += s.openRc != AACRDR_OK;
                if (s.openRc == AACRDR_OK) {
                    EXPECT_TRUE(IsPrefix(s.frames, clean.frames))
                        << where << ": " << s.frames.size() << " frames";
                    if (s.frames.size() < clean.frames.size()) {
                        EXPECT_EQ(s.endRc, AACRDR_ERR_READ) << where;  // never a quiet end
                    } else {
                        EXPECT_TRUE(s.endRc == AACRDR_ERR_END || s.endRc == AACRDR_ERR_READ)
                            << where;
                    }
                    cut += s.frames.size() < clean.frames.size();
                }
                if (s.hostReads <= r) {
                    break;  // the failure came after the session's last read
                }
            }
            RecordProperty(std::string(plan.file) + (wide ? " 64-bit" : "") + " piece " +
                               std::to_string(plan.piece) + " failure points",
                           std::to_string(points + 1));
            // The sweep failed the open and cut the in-order walk.
            EXPECT_GT(failedOpens, 0) << plan.file;
            EXPECT_GT(cut, 0) << plan.file;
        }
    }
}

// Seeks fail from the r-th on (or only the r-th), for every r until the session makes no more
// seeks. The call that needed the failed seek reports AACRDR_ERR_SEEK (checked by the session
// for every call) and nothing is read from where the file happened to stand: every frame
// delivered, in order or by number, is the right one. After a single failure the reader
// recovers: later calls give what they give in a clean session.
TEST(HostFaults, SeeksFailingAtEveryPoint) {
    for (const FormFile &f : TaggedFiles()) {
        for (bool wide : {false, true}) {
            MemHost cleanHost(f.data);
            const Session clean = RunSession(cleanHost, UINT32_MAX, wide);
            ASSERT_EQ(clean.openRc, AACRDR_OK) << f.name;
            for (long only : {-1L, 1L}) {
                long failedOpens = 0, failedReads = 0;
                for (long r = 0;; ++r) {
                    testheap::Scope heap;
                    MemHost host(f.data);
                    host.failSeeksAfter = r;
                    host.failSeeksFor = only;
                    const Session s = RunSession(host, UINT32_MAX, wide);
                    const std::string where = std::string(f.name) + (wide ? ", 64-bit" : "") +
                                              (only < 0 ? ", seeks fail from " : ", seek fails: ") +
                                              std::to_string(r);
                    if (host.failedSeeks == 0) {
                        EXPECT_EQ(s.byNumber, clean.byNumber) << where;
                        break;  // the session made fewer seeks
                    }
                    ExpectSound(s, where);
                    failedOpens += s.openRc != AACRDR_OK;
                    if (s.openRc != AACRDR_OK) {
                        EXPECT_EQ(s.openRc, AACRDR_ERR_SEEK) << where;
                        continue;
                    }
                    // The walk in order seeks once, back to frame 1 after the measurement.
                    EXPECT_TRUE(IsPrefix(s.frames, clean.frames)) << where;
                    EXPECT_EQ(s.endRc,
                              s.frames.size() < clean.frames.size() ? AACRDR_ERR_SEEK : clean.endRc)
                        << where;
                    EXPECT_EQ(s.text, clean.text) << where;
                    ASSERT_EQ(s.byNumber.size(), clean.byNumber.size()) << where;
                    for (size_t i = 0; i < s.byNumber.size(); ++i) {
                        failedReads += s.byNumber[i] == AACRDR_ERR_SEEK;
                        if (s.byNumber[i] != AACRDR_ERR_SEEK && only > 0) {
                            EXPECT_EQ(s.byNumber[i], clean.byNumber[i]) << where << ", read " << i;
                        }
                    }
                }
                EXPECT_GT(failedOpens, 0) << f.name;
                EXPECT_GT(failedReads, 0) << f.name;
            }
        }
    }
}

TEST(HostFaults, SeekThatDoesNothingAndTellThatFails) {
    struct Fault {
        const char *what;
        bool seekIgnored, tellFails;
        uint32_t maxRead;
    } faults[] = {
        {"seek ignored", true, false, 0},
        {"seek ignored, one byte per read", true, false, 1},
        {"tell -1", false, true, 0},
        {"tell -1, pieces of 509", false, true, 509},
        {"seek ignored and tell -1", true, true, 0},
    };
    // A host that cannot seek at all (a pipe) is refused at open, whichever table it has.
    for (const FormFile &f : TaggedFiles()) {
        for (bool wide : {false, true}) {
            testheap::Scope heap;
            MemHost host(f.data);
            host.failSeeksAfter = 0;
            host.tellFails = true;
            const Session s = RunSession(host, UINT32_MAX, wide);
            ExpectSound(s, std::string(f.name) + ", forward only");
            EXPECT_EQ(s.openRc, AACRDR_ERR_SEEK) << f.name;
            EXPECT_EQ(host.SeeksAndReads().size(), 1u) << f.name << ": nothing read after it";
        }
    }
    for (const FormFile &f : TaggedFiles()) {
        const Session clean = Clean(f.data);
        for (const Fault &fault : faults) {
            testheap::Scope heap;
            MemHost host(f.data);
            host.seekIgnored = fault.seekIgnored;
            host.tellFails = fault.tellFails;
            host.maxRead = fault.maxRead;
            const Session s = RunSession(host);
            const std::string where = std::string(f.name) + ", " + fault.what;
            ExpectSound(s, where);
            if (!fault.seekIgnored) {
                // Without a file size the end of the stream cannot be placed: at most the
                // last frame is lost, nothing else changes.
                EXPECT_EQ(s.openRc, AACRDR_OK) << where;
                EXPECT_TRUE(IsPrefix(s.frames, clean.frames)) << where;
                EXPECT_GE(s.frames.size() + 1, clean.frames.size()) << where;
                EXPECT_EQ(s.text, clean.text) << where;
                EXPECT_EQ(s.picture, clean.picture) << where;
            }
        }
    }
}
