// Allocation failures across a whole session on files of each stream form with tags: the k-th
// allocation fails for k = 1, 2, ... until the session makes fewer than k. Open fails only
// with AACRDR_ERR_NOMEM (a tag body that cannot be had is skipped instead), a reader that
// opened delivers the same frames as without failures, both populate calls succeed with
// `release` set and each copy whole or absent (or, when the tag that gives a field lost it, the
// field of a tag that comes after it in the merge order), and nothing stays allocated once the
// reader is closed and the records released.
#include <gtest/gtest.h>

#include "session.h"
#include "test_heap.h"

TEST(AllocationSweep, WholeSessionOnEachForm) {
    for (const FormFile &f : TaggedFiles()) {
        Session clean;
        {
            testheap::Scope heap;
            MemHost host(f.data);
            clean = RunSession(host);
            ASSERT_EQ(clean.openRc, AACRDR_OK) << f.name;
            ASSERT_GT(clean.frames.size(), 5u) << f.name;
            ASSERT_TRUE(clean.problems.empty()) << f.name << ": " << ShowProblems(clean.problems);
            EXPECT_EQ(testheap::Live(), 0) << f.name;
        }
        long failedOpens = 0, degraded = 0, k = 1;
        for (;; ++k) {
            testheap::Scope heap;
            MemHost host(f.data);
            testheap::FailAt(k);
            const Session s = RunSession(host);
            const std::string where = std::string(f.name) + ", allocation " + std::to_string(k);
            EXPECT_TRUE(s.problems.empty()) << where << ": " << ShowProblems(s.problems);
            EXPECT_EQ(testheap::Live(), 0) << where;
            EXPECT_EQ(s.hostCloses, s.hostOpens) << where;
            if (s.openRc != AACRDR_OK) {
                EXPECT_EQ(s.openRc, AACRDR_ERR_NOMEM) << where;
                ++failedOpens;
            } else {
                EXPECT_EQ(s.frames, clean.frames) << where;
                EXPECT_EQ(s.endRc, clean.endRc) << where;
                EXPECT_EQ(s.infoReleaseSet, clean.infoReleaseSet) << where;
                EXPECT_EQ(s.extnReleaseSet, clean.extnReleaseSet) << where;
                EXPECT_TRUE(s.picture == clean.picture || s.picture.empty()) << where;
                for (size_t i = 0; i < s.text.size(); ++i) {
                    if (s.textSource[i] == clean.textSource[i]) {
                        EXPECT_TRUE(s.text[i] == clean.text[i] || !s.textSet[i])
                            << where << " " << i;
                    } else {
                        EXPECT_TRUE(s.textSource[i] == AACRDR_TAG_NONE ||
                                    s.textSource[i] > clean.textSource[i])
                            << where << " " << i;
                    }
                }
                degraded += s.picture != clean.picture || s.text != clean.text;
            }
            if (testheap::Attempts() < k) {
                break;  // nothing failed this time: every allocation has had its turn
            }
        }
        // The sweep reached the open's own blocks and the copies.
        EXPECT_GE(failedOpens, 3) << f.name;
        if (!clean.picture.empty()) {
            EXPECT_GE(degraded, 2) << f.name;
        }
        RecordProperty(std::string(f.name) + " allocations", std::to_string(k - 1));
    }
}
