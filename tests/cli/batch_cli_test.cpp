// Batch runs of the wcluster binary with the real clock: the time lines are masked, all
// else must agree byte for byte. Includes a run killed with SIGKILL part-way and resumed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/batch_support.h"
#include "support/file_compare.h"
#include "support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using wctest::TempFolder;

// Every run here writes files: two empty sets are no agreement.
::testing::AssertionResult sameFiles(const std::map<std::string, std::string>& a,
                                     const std::map<std::string, std::string>& b) {
    return wctest::sameFiles(a, b, wctest::NoFiles::differ);
}

TEST(BatchCommandLine, FourJobsGiveWhatOneJobAndThePlainRunGive) {
    TempFolder inputs;
    wctest::writeBatchList(inputs.path(), wctest::batchRecipes(12, 60, 700), 5);
    const std::string settings = "--optimization full --method agglomerative ";

    TempFolder plain, one, four;
    for (const TempFolder* f : {&plain, &one, &four}) wctest::copyInputs(inputs.path(), f->path());
    // A working copy of another run's list: batch runs never touch it.
    wctest::writeFile(four / "tmp.lst", "another run\r\n");

    const auto p = wctest::runWcluster(plain.path(), settings);
    const auto o = wctest::runWcluster(one.path(), settings + "--jobs 1");
    const auto f = wctest::runWcluster(four.path(), settings + "-j 4");
    for (const auto* r : {&p, &o, &f}) {
        EXPECT_EQ(r->status, 0) << r->err;
        EXPECT_EQ(r->err, "");
    }
    EXPECT_EQ(o.out, p.out);
    EXPECT_EQ(f.out, p.out);
    const auto expected = wctest::filesEndingIn(plain.path(), ".clu", true);
    EXPECT_EQ(expected.size(), 12u);
    EXPECT_TRUE(sameFiles(wctest::filesEndingIn(one.path(), ".clu", true), expected));
    EXPECT_TRUE(sameFiles(wctest::filesEndingIn(four.path(), ".clu", true), expected));
    EXPECT_TRUE(sameFiles(wctest::filesEndingIn(four.path(), ".log", true),
                          wctest::filesEndingIn(one.path(), ".log", true)));
    EXPECT_EQ(wctest::filesEndingIn(one.path(), ".log").size(), 12u);
    EXPECT_EQ(wctest::readFile(four / "tmp.lst"), "another run\r\n");
    EXPECT_FALSE(fs::exists(one / "tmp.lst"));
}

TEST(BatchCommandLine, ARunKilledPartWayAndResumedGivesTheUninterruptedFiles) {
    TempFolder inputs;
    wctest::writeBatchList(inputs.path(), wctest::batchRecipes(16, 1500, 2900));
    const std::vector<std::string> args = {"--optimization", "full", "--jobs", "2"};

    TempFolder whole;
    wctest::copyInputs(inputs.path(), whole.path());
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    ASSERT_EQ(wctest::runWcluster(whole.path(), joined).status, 0);
    const auto expected = wctest::filesEndingIn(whole.path(), ".clu", true);
    const auto expectedLogs = wctest::filesEndingIn(whole.path(), ".log", true);
    ASSERT_EQ(expected.size(), 16u);

    TempFolder killed;
    wctest::copyInputs(inputs.path(), killed.path());
    std::vector<std::string> argv = {WCLUSTER_BINARY, "-q", "-C", killed.path().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, WCLUSTER_BINARY, nullptr, nullptr, cargv.data(), environ), 0);
    // Killed once a few wirecenters are written, while others are under way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (wctest::filesEndingIn(killed.path(), ".clu").size() < 3 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));

    const auto left = wctest::filesEndingIn(killed.path(), ".clu", true);
    ASSERT_GE(left.size(), 3u);
    ASSERT_LT(left.size(), 16u) << "the run ended before it could be killed";
    // Whatever stands under a real name is complete.
    for (const auto& [name, text] : left) EXPECT_EQ(text, expected.at(name)) << name;

    const auto resumed = wctest::runWcluster(killed.path(), joined + "--skip-existing");
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_TRUE(sameFiles(wctest::filesEndingIn(killed.path(), ".clu", true), expected));
    EXPECT_TRUE(sameFiles(wctest::filesEndingIn(killed.path(), ".log", true), expectedLogs));
    // Only the wirecenters that were missing were run again.
    for (const auto& [name, text] : left)
        EXPECT_EQ(resumed.out.find("Wirecenter: " + name.substr(0, 8)), std::string::npos) << name;
    // The kill can leave only hidden temporary files behind.
    for (const auto& entry : fs::directory_iterator(killed.path())) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') {
            EXPECT_NE(name.find(".tmp"), std::string::npos) << name;
        }
    }
}

TEST(BatchCommandLine, APassBudgetGivesTheSameFilesRunAfterRun) {
    TempFolder inputs;
    wctest::writeBatchList(inputs.path(), wctest::batchRecipes(6, 200, 600, 50));
    std::map<std::string, std::string> first;
    for (int round = 0; round < 3; ++round) {
        TempFolder folder;
        wctest::copyInputs(inputs.path(), folder.path());
        // A budget of no time at all: only the pass count ends the loop early.
        auto r = wctest::runWcluster(folder.path(),
                                     "--optimization full --opt-time 0 --opt-passes 6 -j 3");
        EXPECT_EQ(r.status, 0) << r.err;
        const auto files = wctest::filesEndingIn(folder.path(), ".clu", true);
        EXPECT_EQ(files.size(), 6u);
        if (round == 0) {
            first = files;
        } else {
            EXPECT_TRUE(sameFiles(files, first));
        }
    }
    // The time budget of 0 alone stops after the first pass: a different result.
    TempFolder timed;
    wctest::copyInputs(inputs.path(), timed.path());
    wctest::runWcluster(timed.path(), "--optimization full --opt-time 0 -j 3");
    EXPECT_FALSE(sameFiles(wctest::filesEndingIn(timed.path(), ".clu", true), first));
}

TEST(BatchCommandLine, OptionsAndExitStatuses) {
    TempFolder folder;
    wctest::writeBatchList(folder.path(), wctest::batchRecipes(3), 0, {{2, "MISS0002.in"}});
    for (const char* bad : {"--jobs -1", "--shard 0/4", "--shard 5/4", "--shard 2", "--opt-passes 0",
                            "--jobs many"})
        EXPECT_EQ(wctest::runWcluster(folder.path(), bad).status, 2) << bad;

    auto stopped = wctest::runWcluster(folder.path(), "-j 2");
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.out.find("Done!"), std::string::npos);

    auto kept = wctest::runWcluster(folder.path(), "-j 2 --keep-going");
    EXPECT_EQ(kept.status, 1);
    EXPECT_NE(kept.out.find("Writing BAT00003.clu\nDone!\n"), std::string::npos) << kept.out;
    EXPECT_NE(kept.err.find("wcluster: 1 of 4 wirecenters failed: MISS0002\n"), std::string::npos)
        << kept.err;

    // Without a list the run ends before any wirecenter, as a plain run does.
    TempFolder empty;
    auto noList = wctest::runWcluster(empty.path(), "-j 2 --keep-going");
    EXPECT_EQ(noList.status, 1);
    EXPECT_NE(noList.err.find("infiles.lst"), std::string::npos) << noList.err;

    // Resuming a complete run does nothing but say "Done!"; a shard with no lines too.
    wctest::writeBatchList(folder.path(), wctest::batchRecipes(3));
    EXPECT_EQ(wctest::runWcluster(folder.path(), "--skip-existing").out, "Done!\n");
    EXPECT_EQ(wctest::runWcluster(folder.path(), "--shard 4/4").out, "Done!\n");
}

}  // namespace
