// Readers on several threads at once: the library keeps no global state, so each thread's
// readers must see exactly what the same sessions see one after another, host calls included,
// and nothing may stay allocated once they are all closed. Meant for the sanitizer builds
// (ThreadSanitizer finds the races that a plain run would only show by chance).
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "session.h"
#include "test_heap.h"

namespace {

// The files the threads share out: every stream form with both tags, ID3v2.2 and v2.4
// tags, and the fixtures with the longest and the most-tagged streams.
std::vector<FormFile> ThreadFiles() {
    std::vector<FormFile> files = TaggedFiles();
    for (const char *name : {"tags/mutagen_v23_utf16.aac", "tags/builder_cp936_unsync.aac",
                             "decoder/lc_48k_5_1.raw", "decoder/pce_44k_stereo.adif"}) {
        files.push_back({name, Fixture(name)});
    }
    return files;
}

struct SessionRun {
    const FormFile *file;
    std::unique_ptr<MemHost> host;  // made before the threads start: the registry is shared
    Session session;
    std::vector<HostOp> log;
};

void ExpectSame(const SessionRun &run, const SessionRun &alone) {
    const std::string where = run.file->name;
    EXPECT_TRUE(run.session.problems.empty())
        << where << ": " << ShowProblems(run.session.problems);
    EXPECT_EQ(run.session.openRc, alone.session.openRc) << where;
    EXPECT_EQ(run.session.frames, alone.session.frames) << where;
    EXPECT_EQ(run.session.endRc, alone.session.endRc) << where;
    EXPECT_EQ(run.session.text, alone.session.text) << where;
    EXPECT_EQ(run.session.textSet, alone.session.textSet) << where;
    EXPECT_EQ(run.session.picture, alone.session.picture) << where;
    EXPECT_EQ(run.log, alone.log) << where;
}

}  // namespace

TEST(Threads, ReadersOnSeveralThreadsAreIndependent) {
    testheap::Scope heap;
    const std::vector<FormFile> files = ThreadFiles();

    // Each file alone, one after another.
    std::vector<SessionRun> alone;
    for (const FormFile &f : files) {
        SessionRun run{&f, std::make_unique<MemHost>(f.data), {}, {}};
        run.session = RunSession(*run.host);
        run.log = run.host->log;
        ASSERT_EQ(run.session.openRc, AACRDR_OK) << f.name;
        ASSERT_FALSE(run.session.frames.empty()) << f.name;
        alone.push_back(std::move(run));
    }
    ASSERT_EQ(testheap::Live(), 0);

    // Then every thread runs every file a few times, each thread starting at another file, so
    // that different files and different copies of the same file are open at once.
    constexpr size_t kThreads = 8, kRounds = 3;
    std::vector<std::vector<SessionRun>> runs(kThreads);
    for (size_t t = 0; t < kThreads; ++t) {
        for (size_t i = 0; i < kRounds * files.size(); ++i) {
            const FormFile &f = files[(t + i) % files.size()];
            runs[t].push_back(SessionRun{&f, std::make_unique<MemHost>(f.data), {}, {}});
        }
    }
    std::vector<std::thread> threads;
    for (std::vector<SessionRun> &mine : runs) {
        threads.emplace_back([&mine] {
            for (SessionRun &run : mine) {
                run.session = RunSession(*run.host);
                run.log = run.host->log;
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(testheap::Live(), 0);
    for (const std::vector<SessionRun> &mine : runs) {
        for (const SessionRun &run : mine) {
            ExpectSame(run, alone[size_t(run.file - files.data())]);
        }
    }
}
