// The folder index finds the file resolveName finds, lists the folder once, sees a file
// made under the exact name since the listing, drops a name deleted since, and can be
// shared by several threads.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/batch.h"
#include "common/files.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using wctest::TempFolder;

TEST(FolderIndex, FindsWhatResolveNameFindsAndListsOnce) {
    TempFolder dir;
    for (const char* name : {"ABCD1234.in", "abcd1234.CLU", "Mixed.Lst", "exact.in", "EXACT.IN"}) {
        wctest::writeFile(dir / name, "x");
    }
    fs::create_directory(dir / "sub");
    wctest::writeFile(dir / "sub" / "Inner.in", "x");
    wc::FolderIndex index(dir.path());
    for (const char* name :
         {"ABCD1234.in", "abcd1234.in", "ABCD1234.IN", "ABCD1234.clu", "mixed.lst", "exact.in",
          "Exact.In", "missing.in", "sub/inner.IN", "SUB/Inner.in", "sub", "", "."}) {
        EXPECT_EQ(index.resolve(name), wc::resolveName(dir.path(), name)) << name;
    }
    EXPECT_EQ(index.resolve("abcd1234.in"), dir / "ABCD1234.in");
    EXPECT_EQ(index.resolve("missing.in"), dir / "missing.in");
    EXPECT_EQ(index.listings(), 1);
}

TEST(FolderIndex, SeesFilesMadeAndDeletedSinceTheListing) {
    TempFolder dir;
    wctest::writeFile(dir / "old1.in", "x");
    wc::FolderIndex index(dir.path());
    EXPECT_EQ(index.resolve("OLD1.IN"), dir / "old1.in");

    // Another process makes a file under the formed name: the exact name is looked at.
    wctest::writeFile(dir / "NEW00001.clu", "x");
    EXPECT_EQ(index.resolve("NEW00001.clu"), dir / "NEW00001.clu");
    // A file deleted since the listing is no longer found.
    fs::remove(dir / "old1.in");
    EXPECT_EQ(index.resolve("OLD1.IN"), dir / "OLD1.IN");
    // Files the run makes and deletes itself.
    wctest::writeFile(dir / "Made.lst", "x");
    index.added(dir / "Made.lst");
    EXPECT_EQ(index.resolve("made.LST"), dir / "Made.lst");
    fs::remove(dir / "Made.lst");
    index.removed(dir / "Made.lst");
    EXPECT_EQ(index.resolve("made.LST"), dir / "made.LST");
    EXPECT_EQ(index.listings(), 1);
}

TEST(FolderIndex, SeveralThreadsShareOneIndex) {
    TempFolder dir;
    constexpr int kFiles = 200;
    for (int i = 0; i < kFiles; ++i) wctest::writeFile(dir / ("wc" + std::to_string(i) + ".in"), "x");
    wc::FolderIndex index(dir.path());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kFiles; ++i) {
                if (index.resolve("WC" + std::to_string(i) + ".IN") !=
                    dir / ("wc" + std::to_string(i) + ".in")) {
                    ++wrong;
                }
                const fs::path made = dir / ("t" + std::to_string(t) + "-" + std::to_string(i));
                index.added(made);
                index.removed(made);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(index.listings(), 1);
}

// --jobs 0 starts one job per processor the process may run on. Run under taskset by the
// processors_under_taskset test, which says how many it allows.
TEST(AvailableProcessors, FollowTheAffinityMask) {
    if (const char* expected = std::getenv("WCLUSTER_EXPECT_PROCESSORS")) {
        EXPECT_EQ(wc::availableProcessors(), std::atoi(expected));
    }
    cpu_set_t saved;
    ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
    int first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(wc::availableProcessors(), 1);
    ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(wc::availableProcessors(), CPU_COUNT(&saved));
}

}  // namespace
