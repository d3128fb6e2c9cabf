// Batch runs of the wcluster binary with the real clock: the time lines are masked, all
// else must agree byte for byte. Includes a run killed with SIGKILL part-way and resumed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sstream>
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

// Starts wcluster -q -C folder with the arguments; returns its process id.
pid_t spawnWcluster(const fs::path& folder, const std::vector<std::string>& args,
                    const fs::path& errFile = {}) {
    std::vector<std::string> argv = {WCLUSTER_BINARY, "-q", "-C", folder.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, WCLUSTER_BINARY, &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Waits until `count` cluster files stand in the folder (at most a minute).
void waitForClusterFiles(const fs::path& folder, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (wctest::filesEndingIn(folder, ".clu").size() < count &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
}

// How a run sent an ending signal part way ended.
struct EndedRun {
    bool exited = false;  // of itself, with a status (not killed)
    int status = -1;
    std::string err;
};

// Starts wcluster on the folder, sends it `signal` once two cluster files stand, and waits
// for its end.
EndedRun endPartWay(const fs::path& folder, const std::vector<std::string>& args, int signal,
                    const fs::path& errFile) {
    EndedRun run;
    const pid_t pid = spawnWcluster(folder, args, errFile);
    EXPECT_GT(pid, 0);
    if (pid <= 0) return run;
    waitForClusterFiles(folder, 2);
    EXPECT_EQ(::kill(pid, signal), 0);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    run.err = wctest::readFile(errFile);
    run.exited = WIFEXITED(status);
    if (run.exited) run.status = WEXITSTATUS(status);
    return run;
}

// The names of the files of the folder that start with a dot (temporaries).
std::vector<std::string> hiddenFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') names.push_back(name);
    }
    return names;
}

// With --plot: the cluster file is the mark of a complete wirecenter, so a wirecenter
// that has one also has its pictures and its log, whenever the kill comes.
TEST(BatchCommandLine, ARunKilledPartWayAndResumedGivesTheUninterruptedFiles) {
    TempFolder inputs;
    wctest::writeBatchList(inputs.path(), wctest::batchRecipes(16, 1500, 2900));
    const std::vector<std::string> args = {"--optimization", "full", "--jobs", "2", "--plot"};

    TempFolder whole;
    wctest::copyInputs(inputs.path(), whole.path());
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    ASSERT_EQ(wctest::runWcluster(whole.path(), joined).status, 0);
    const auto expected = wctest::filesEndingIn(whole.path(), ".clu", true);
    const auto expectedLogs = wctest::filesEndingIn(whole.path(), ".log", true);
    // The final picture shows the elapsed time; the first-divide picture is fixed.
    const auto expectedPictures = wctest::filesEndingIn(whole.path(), "-after-first-divide.svg");
    ASSERT_EQ(expected.size(), 16u);
    ASSERT_EQ(expectedPictures.size(), 16u);

    TempFolder killed;
    wctest::copyInputs(inputs.path(), killed.path());
    const pid_t pid = spawnWcluster(killed.path(), args);
    ASSERT_GT(pid, 0);
    // Killed once a few wirecenters are written, while others are under way.
    waitForClusterFiles(killed.path(), 3);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));

    const auto left = wctest::filesEndingIn(killed.path(), ".clu", true);
    ASSERT_GE(left.size(), 3u);
    ASSERT_LT(left.size(), 16u) << "the run ended before it could be killed";
    // Whatever stands under a real name is complete, pictures and log included.
    for (const auto& [name, text] : left) {
        EXPECT_EQ(text, expected.at(name)) << name;
        const std::string code = name.substr(0, 8);
        EXPECT_TRUE(fs::exists(killed / (code + ".svg"))) << code;
        EXPECT_TRUE(fs::exists(killed / (code + ".log"))) << code;
        EXPECT_EQ(wctest::readFile(killed / (code + "-after-first-divide.svg")),
                  expectedPictures.at(code + "-after-first-divide.svg"))
            << code;
    }

    const auto resumed = wctest::runWcluster(killed.path(), joined + "--skip-existing");
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_TRUE(sameFiles(wctest::filesEndingIn(killed.path(), ".clu", true), expected));
    EXPECT_TRUE(sameFiles(wctest::filesEndingIn(killed.path(), ".log", true), expectedLogs));
    EXPECT_TRUE(sameFiles(wctest::filesEndingIn(killed.path(), "-after-first-divide.svg"),
                          expectedPictures));
    EXPECT_EQ(wctest::filesEndingIn(killed.path(), ".svg").size(), 32u);
    // Only the wirecenters that were missing were run again.
    for (const auto& [name, text] : left)
        EXPECT_EQ(resumed.out.find("Wirecenter: " + name.substr(0, 8)), std::string::npos) << name;
    // The kill can leave only hidden temporary files behind, and --clean-stale removes
    // them: their process is gone.
    for (const std::string& name : hiddenFiles(killed.path()))
        EXPECT_NE(name.find(".tmp-"), std::string::npos) << name;
    const auto cleaned = wctest::runWcluster(killed.path(), "--clean-stale");
    EXPECT_EQ(cleaned.status, 0) << cleaned.err;
    EXPECT_TRUE(hiddenFiles(killed.path()).empty());
    EXPECT_TRUE(sameFiles(wctest::filesEndingIn(killed.path(), ".clu", true), expected));
}

// SIGTERM, SIGINT, SIGHUP (a scheduler's cancel, Ctrl-C, a closed terminal): the run
// removes its temporaries, commits nothing half-done, says which wirecenters were done and
// ends with 128 + the signal number. A resumed run then completes the list.
TEST(BatchCommandLine, ASignalEndsTheRunCleanlyAndSaysWhatWasDone) {
    TempFolder inputs;
    wctest::writeBatchList(inputs.path(), wctest::batchRecipes(24, 1500, 2900), 3);
    const std::vector<std::string> args = {"--optimization", "full", "--jobs", "2"};
    TempFolder whole;
    wctest::copyInputs(inputs.path(), whole.path());
    ASSERT_EQ(wctest::runWcluster(whole.path(), "--optimization full --jobs 2").status, 0);
    const auto expected = wctest::filesEndingIn(whole.path(), ".clu", true);

    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempFolder folder, output;
        wctest::copyInputs(inputs.path(), folder.path());
        const EndedRun run = endPartWay(folder.path(), args, signal, output / "err.txt");
        const std::string& err = run.err;
        ASSERT_TRUE(run.exited) << err;
        EXPECT_EQ(run.status, 128 + signal) << err;

        EXPECT_TRUE(hiddenFiles(folder.path()).empty());
        const auto left = wctest::filesEndingIn(folder.path(), ".clu", true);
        ASSERT_GE(left.size(), 2u);
        ASSERT_LT(left.size(), 24u) << "the run ended before the signal";
        EXPECT_NE(err.find("ended by SIG"), std::string::npos) << err;
        // The wirecenters named as done have their cluster file, complete. A wirecenter
        // whose file was committed in the instant of the signal, before it was counted,
        // may be left out (one per job at most); its file is complete all the same.
        const std::string mark = "wirecenters done in this run:";
        const std::size_t at = err.find(mark);
        ASSERT_NE(at, std::string::npos) << err;
        std::istringstream named(err.substr(at + mark.size()));
        std::size_t listed = 0;
        for (std::string code; named >> code && code.size() == 8; ++listed)
            EXPECT_TRUE(left.count(code + ".clu")) << code << "\n" << err;
        EXPECT_GE(listed + 2, left.size()) << err;
        for (const auto& [name, text] : left) EXPECT_EQ(text, expected.at(name)) << name;
        const auto resumed =
            wctest::runWcluster(folder.path(), "--optimization full --jobs 2 --skip-existing");
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_TRUE(sameFiles(wctest::filesEndingIn(folder.path(), ".clu", true), expected));
    }
}

// A plain run of a list (no batch options) is one thread, and takes the signals in a
// handler instead of a waiting thread: the same clean end, with its pictures' temporaries
// removed too, and the working list left as any failed run leaves it.
TEST(BatchCommandLine, APlainRunEndsOnASignalAsABatchDoes) {
    TempFolder inputs;
    wctest::writeBatchList(inputs.path(), wctest::batchRecipes(24, 1500, 2900), 3);
    TempFolder whole;
    wctest::copyInputs(inputs.path(), whole.path());
    ASSERT_EQ(wctest::runWcluster(whole.path(), "--optimization full --plot").status, 0);
    const auto expected = wctest::filesEndingIn(whole.path(), ".clu", true);
    const auto expectedPictures = wctest::filesEndingIn(whole.path(), "-after-first-divide.svg");

    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempFolder folder, output;
        wctest::copyInputs(inputs.path(), folder.path());
        const EndedRun run = endPartWay(folder.path(), {"--optimization", "full", "--plot"},
                                        signal, output / "err.txt");
        const std::string& err = run.err;
        ASSERT_TRUE(run.exited) << err;
        EXPECT_EQ(run.status, 128 + signal) << err;
        EXPECT_TRUE(hiddenFiles(folder.path()).empty());
        EXPECT_TRUE(fs::exists(folder / "tmp.lst"));

        const auto left = wctest::filesEndingIn(folder.path(), ".clu", true);
        ASSERT_GE(left.size(), 2u);
        ASSERT_LT(left.size(), 24u) << "the run ended before the signal";
        const std::string ended = std::string("\nwcluster: ended by SIG") + sigabbrev_np(signal) +
                                  "; no file was left half-written\nwcluster: ";
        ASSERT_EQ(err.substr(0, ended.size()), ended) << err;
        // One thread: every wirecenter counted has its file, and a file committed in the
        // instant of the signal may be the one not yet counted.
        std::istringstream named(err.substr(ended.size()));
        std::size_t count = 0;
        std::string words;
        named >> count;
        std::getline(named, words, ':');
        EXPECT_EQ(words, " wirecenters done in this run") << err;
        std::size_t listed = 0;
        for (std::string code; named >> code; ++listed)
            EXPECT_TRUE(left.count(code + ".clu")) << code << "\n" << err;
        EXPECT_EQ(listed, count) << err;
        EXPECT_GE(listed + 1, left.size()) << err;
        EXPECT_EQ(err.back(), '\n');
        for (const auto& [name, text] : left) {
            EXPECT_EQ(text, expected.at(name)) << name;
            const std::string code = name.substr(0, 8);
            EXPECT_EQ(wctest::readFile(folder / (code + "-after-first-divide.svg")),
                      expectedPictures.at(code + "-after-first-divide.svg"))
                << code;
        }
    }
}

// A FIFO (or a device) named by the list fails its own wirecenter at once: it used to
// block one worker for ever, so a --keep-going batch never ended.
TEST(BatchCommandLine, AFifoInTheListFailsItsWirecenterAndTheRunEnds) {
    TempFolder folder;
    wctest::writeBatchList(folder.path(), wctest::batchRecipes(3), 0,
                           {{2, "FIFO0001.in"}, {4, "ZERO0001.in"}});
    ASSERT_EQ(::mkfifo((folder / "FIFO0001.in").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", folder / "ZERO0001.in");
    const auto r = wctest::runWcluster(folder.path(), "-j 2 --keep-going");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("wirecenter FIFO0001: FIFO0001.in: file access error: the file is a "
                         "FIFO (named pipe); only regular files are read"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("ZERO0001.in: file access error: the file is a character device"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(wctest::filesEndingIn(folder.path(), ".clu").size(), 3u);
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
