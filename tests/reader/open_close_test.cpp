#include <gtest/gtest.h>

#include "mem_host.h"
#include "stream_build.h"
#include "test_heap.h"

TEST(OpenClose, OpensSyntheticAdts) {
    testheap::Scope heap;
    MemHost host(AdtsStream({100, 200, 150, 300, 120}));
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
    EXPECT_EQ(gKoAacframetype(reader), AAC_FORMAT_ADTS);
    EXPECT_EQ(gKoAacRdrCloseFile(reader), AACRDR_OK);
    EXPECT_EQ(testheap::Live(), 0);
}
