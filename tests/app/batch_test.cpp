// Batch runs in one process: any number of jobs gives the files and the log of the
// sequential run, failures, shards, resuming, the pass budget, and wirecenters with
// different settings running at the same time.
#include "app/batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <new>
#include <sstream>
#include <thread>

#include "app/recording_view.h"
#include "app/run_driver.h"
#include "common/run_error.h"
#include "run/wirecenter_run.h"
#include "support/batch_support.h"
#include "support/file_compare.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using wctest::sameFiles;
using wctest::TempFolder;

// A clock that stands still: the time lines come out the same in every run, so files can
// be compared whole.
const wc::Clock still = [] { return 0.0; };

struct BatchOutput {
    wc::BatchResult result;
    std::string out, err;
};

BatchOutput batch(const fs::path& folder, const wc::RunSettings& settings,
                  const wc::BatchOptions& options, const wc::Clock& clock = still) {
    std::ostringstream out, err;
    BatchOutput o;
    o.result = wc::runBatch(settings, folder, options, out, err, {}, clock);
    o.out = out.str();
    o.err = err.str();
    return o;
}

wc::BatchOptions jobs(int n) {
    wc::BatchOptions options;
    options.jobs = n;
    return options;
}

wc::RunSettings withMethod(const std::string& method, const std::string& optimization) {
    wc::RunSettings s;
    EXPECT_TRUE(wc::chooseOptions(s, method, optimization));
    return s;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(BatchRun, AnyNumberOfJobsGivesTheSequentialRun) {
    // Old-format files (converted with the generator re-seeded per wirecenter) and a list
    // line repeated later, which finds the file its first occurrence converted.
    const auto recipes = wctest::batchRecipes(10);
    const struct {
        const char* method;
        const char* optimization;
    } cases[] = {{"divisive", "auto"}, {"agglomerative", "full"}, {"nearest-neighbor", "reassign"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.optimization);
        const wc::RunSettings settings = withMethod(c.method, c.optimization);
        TempFolder inputs;
        wctest::writeBatchList(inputs.path(), recipes, 4, {{5, "bat00004.IN"}});

        TempFolder sequential;
        wctest::copyInputs(inputs.path(), sequential.path());
        wc::RecordingView view;
        wc::runJob(settings, sequential.path(), view, still);
        const auto expectedClu = wctest::filesEndingIn(sequential.path(), ".clu");
        ASSERT_EQ(expectedClu.size(), 10u);

        std::map<std::string, std::string> logsOfOneJob;
        for (int n : {1, 4, 0}) {
            SCOPED_TRACE("jobs " + std::to_string(n));
            TempFolder folder;
            wctest::copyInputs(inputs.path(), folder.path());
            BatchOutput o = batch(folder.path(), settings, jobs(n));
            EXPECT_EQ(o.result.processed, 11);
            EXPECT_EQ(o.err, "");
            EXPECT_EQ(o.out, joined(view.allLog));
            EXPECT_TRUE(sameFiles(wctest::filesEndingIn(folder.path(), ".clu"), expectedClu));
            EXPECT_FALSE(fs::exists(folder / "tmp.lst"));
            const auto logs = wctest::filesEndingIn(folder.path(), ".log");
            if (n == 1) {
                logsOfOneJob = logs;
                // Each log is its wirecenter's part of the output, with CRLF line ends.
                ASSERT_EQ(logs.size(), 10u);
                for (const auto& [name, text] : logs) {
                    std::string lf = text;
                    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;)
                        lf.replace(at, 2, "\n");
                    EXPECT_NE(lf.find("Wirecenter: " + name.substr(0, 8) + "\n"),
                              std::string::npos)
                        << lf.substr(0, 80);
                    EXPECT_NE(o.out.find(lf), std::string::npos) << name;
                }
            } else {
                EXPECT_TRUE(sameFiles(logs, logsOfOneJob));
            }
        }
    }
}

// A list of six with a missing file in third place and a bad record in fifth.
struct ListWithBadOnes {
    TempFolder folder;
    std::vector<std::string> lines;
    ListWithBadOnes() {
        wctest::writeFile(folder / "BAD00005.in",
                          "BLOCK\r\nx\r\nBAD00005,,,-97.5,35.2,\r\nx\r\n1,-97.5,35.2,1,0,,,,,,\r\n");
        lines = wctest::writeBatchList(folder.path(), wctest::batchRecipes(4),
                                       0, {{3, "MISS0003.in"}, {5, "BAD00005.in"}});
    }
};

TEST(BatchRun, KeepGoingRecordsEachFailureAndGoesOn) {
    for (int n : {1, 4}) {
        SCOPED_TRACE("jobs " + std::to_string(n));
        ListWithBadOnes list;
        wc::BatchOptions options = jobs(n);
        options.keepGoing = true;
        BatchOutput o = batch(list.folder.path(), wc::RunSettings{}, options);
        EXPECT_EQ(o.result.processed, 4);
        EXPECT_EQ(o.result.failed, (std::vector<std::string>{"MISS0003", "BAD00005"}));
        EXPECT_FALSE(o.result.stopped);
        EXPECT_EQ(wctest::filesEndingIn(list.folder.path(), ".clu").size(), 4u);
        // Standard error: each error where it happened, then the summary.
        const auto errLines = [&] {
            std::vector<std::string> v;
            std::istringstream in(o.err);
            for (std::string l; std::getline(in, l);) v.push_back(l);
            return v;
        }();
        ASSERT_EQ(errLines.size(), 3u) << o.err;
        // The missing file is the list line's own: the error names the line.
        EXPECT_EQ(errLines[0].rfind("wcluster: infiles.lst:3: wirecenter MISS0003: ", 0), 0u)
            << errLines[0];
        EXPECT_NE(errLines[1].find("BAD00005.in:5"), std::string::npos);
        EXPECT_EQ(errLines[2], "wcluster: 2 of 6 wirecenters failed: MISS0003 BAD00005");
        // The log of a failed wirecenter ends with its error; standard output does not
        // carry it, and ends with "Done!".
        const auto badLog = wctest::readLines(list.folder / "BAD00005.log");
        ASSERT_FALSE(badLog.empty());
        EXPECT_EQ(badLog.back(), "Error: " + errLines[1].substr(std::string("wcluster: ").size()));
        EXPECT_EQ(o.out.find("Error: "), std::string::npos);
        EXPECT_EQ(o.out.substr(o.out.size() - 6), "Done!\n");
        EXPECT_NE(o.out.find("Wirecenter: BAT00004"), std::string::npos);
    }
}

TEST(BatchRun, WithoutKeepGoingTheFirstFailureEndsTheRun) {
    for (int n : {1, 6}) {
        SCOPED_TRACE("jobs " + std::to_string(n));
        ListWithBadOnes list;
        BatchOutput o = batch(list.folder.path(), wc::RunSettings{}, jobs(n));
        EXPECT_TRUE(o.result.stopped);
        EXPECT_EQ(o.result.failed, std::vector<std::string>{"MISS0003"});
        EXPECT_EQ(o.result.processed, 2);
        // Both wirecenters before it are done and shown; nothing after it is shown.
        EXPECT_TRUE(fs::exists(list.folder / "BAT00001.clu"));
        EXPECT_TRUE(fs::exists(list.folder / "BAT00002.clu"));
        EXPECT_NE(o.out.find("Writing BAT00002.clu"), std::string::npos);
        EXPECT_EQ(o.out.find("BAT00003"), std::string::npos);
        EXPECT_EQ(o.out.find("Done!"), std::string::npos);
        EXPECT_EQ(o.err.find("failed:"), std::string::npos);
        EXPECT_NE(o.err.find("wirecenter MISS0003: "), std::string::npos);
        // One job: exactly what the sequential run does, no wirecenter after it starts.
        if (n == 1) {
            EXPECT_FALSE(fs::exists(list.folder / "BAT00003.clu"));
        }
    }
}

TEST(BatchRun, ShardsTogetherCoverTheListOnce) {
    const auto recipes = wctest::batchRecipes(8);
    TempFolder inputs;
    const auto lines = wctest::writeBatchList(inputs.path(), recipes);
    TempFolder whole;
    wctest::copyInputs(inputs.path(), whole.path());
    BatchOutput all = batch(whole.path(), wc::RunSettings{}, jobs(2));
    const auto expected = wctest::filesEndingIn(whole.path(), ".clu");
    ASSERT_EQ(expected.size(), 8u);

    const int count = 3;
    std::map<std::string, std::string> united;
    std::string outputs;
    for (int k = 1; k <= count; ++k) {
        // Each shard in its own copy, as on machines that do not share the folder.
        TempFolder folder;
        wctest::copyInputs(inputs.path(), folder.path());
        wc::BatchOptions options = jobs(2);
        options.shardIndex = k;
        options.shardCount = count;
        BatchOutput o = batch(folder.path(), wc::RunSettings{}, options);
        const auto files = wctest::filesEndingIn(folder.path(), ".clu");
        for (const auto& [name, text] : files) {
            const int position = std::stoi(name.substr(3, 5));
            EXPECT_EQ(position % count, k % count) << name << " in shard " << k;
            EXPECT_TRUE(united.emplace(name, text).second) << name << " written twice";
        }
        EXPECT_EQ(o.result.processed, static_cast<int>(files.size()));
    }
    EXPECT_TRUE(sameFiles(united, expected));
}

TEST(BatchRun, ShardTextsAndMembers) {
    EXPECT_EQ(wc::parseShard("1/1"), std::make_pair(1, 1));
    EXPECT_EQ(wc::parseShard("3/4"), std::make_pair(3, 4));
    EXPECT_EQ(wc::parseShard("12/12"), std::make_pair(12, 12));
    for (const char* bad : {"0/4", "5/4", "a/4", "1/", "/4", "1/0", "-1/4", "1/4x", " 1/4", "1",
                            "1/2/3", "", "9999999999/1"})
        EXPECT_EQ(wc::parseShard(bad), std::nullopt) << bad;

    const std::vector<std::string> lines = {"a", "b", "c", "d", "e", "f", "g"};
    auto positions = [&](int k, int n) {
        std::vector<int> p;
        for (const wc::ListEntry& e : wc::shardOf(lines, k, n)) {
            EXPECT_EQ(e.line, lines[e.position - 1]);
            p.push_back(e.position);
        }
        return p;
    };
    EXPECT_EQ(positions(1, 3), (std::vector<int>{1, 4, 7}));
    EXPECT_EQ(positions(3, 3), (std::vector<int>{3, 6}));  // K = N: the multiples of N
    EXPECT_EQ(positions(1, 1).size(), 7u);
    EXPECT_TRUE(positions(8, 8).empty());
}

TEST(BatchRun, SkipExistingPassesOverWrittenClusterFiles) {
    TempFolder folder;
    wctest::writeBatchList(folder.path(), wctest::batchRecipes(5));
    batch(folder.path(), wc::RunSettings{}, jobs(3));
    const auto complete = wctest::filesEndingIn(folder.path(), ".clu");

    // One file stands for a result of an earlier run (it must stay untouched), two are
    // missing.
    wctest::writeFile(folder / "BAT00001.clu", "earlier\r\n");
    fs::remove(folder / "BAT00002.clu");
    fs::remove(folder / "BAT00005.clu");
    wc::BatchOptions options = jobs(3);
    options.skipExisting = true;
    BatchOutput o = batch(folder.path(), wc::RunSettings{}, options);
    EXPECT_EQ(o.result.processed, 2);
    EXPECT_EQ(o.result.skipped, 3);
    EXPECT_EQ(wctest::readFile(folder / "BAT00001.clu"), "earlier\r\n");
    auto now = wctest::filesEndingIn(folder.path(), ".clu");
    now["BAT00001.clu"] = complete.at("BAT00001.clu");
    EXPECT_TRUE(sameFiles(now, complete));
    EXPECT_EQ(o.out.find("BAT00003"), std::string::npos);
    EXPECT_NE(o.out.find("Writing BAT00005.clu"), std::string::npos);
}

// Records what a front end's progress is told. The batch serialises the calls.
struct RecordingProgress : wc::BatchProgress {
    std::vector<wc::BatchCounts> updates;
    int before = 0, after = 0;
    void update(const wc::BatchCounts& counts) override { updates.push_back(counts); }
    void beforeOutput() override { ++before; }
    void afterOutput() override { ++after; }
};

TEST(BatchRun, ProgressCountsEveryWirecenterOnceAndHearsOfAllOutput) {
    TempFolder folder;
    wctest::writeBatchList(folder.path(), wctest::batchRecipes(7), 0, {{4, "MISSING1.in"}});
    batch(folder.path(), wc::RunSettings{}, [] {
        wc::BatchOptions o = jobs(2);
        o.keepGoing = true;
        return o;
    }());
    fs::remove(folder / "BAT00002.clu");
    fs::remove(folder / "BAT00006.clu");

    RecordingProgress progress;
    wc::BatchOptions options = jobs(3);
    options.keepGoing = true;
    options.skipExisting = true;
    options.progress = &progress;
    const BatchOutput o = batch(folder.path(), wc::RunSettings{}, options);
    ASSERT_EQ(progress.updates.size(), 9u);  // the start, then each of the 8 lines
    const wc::BatchCounts first = progress.updates.front();
    EXPECT_EQ(first.total, 8u);
    EXPECT_EQ(first.done + first.failed + first.skipped, 0u);
    for (std::size_t k = 1; k < progress.updates.size(); ++k) {
        const wc::BatchCounts& c = progress.updates[k];
        EXPECT_EQ(c.done + c.failed + c.skipped, k);
    }
    const wc::BatchCounts last = progress.updates.back();
    EXPECT_EQ(last.done, 2u);
    EXPECT_EQ(last.failed, 1u);
    EXPECT_EQ(last.skipped, 5u);
    EXPECT_EQ(o.result.processed, 2);
    EXPECT_EQ(o.result.skipped, 5);
    // Each wirecenter shown (two run, one failed) and the end are announced; the end is
    // left to the front end to follow with its own line.
    EXPECT_EQ(progress.before, 4);
    EXPECT_EQ(progress.after, 3);
}

TEST(BatchRun, TheLogIsCompleteBeforeTheClusterFileIsWritten) {
    // A run killed between the two files must never leave a cluster file without its log:
    // a resumed run passes over the wirecenter and would never write it.
    TempFolder folder;
    wctest::writeBatchList(folder.path(), wctest::batchRecipes(3));
    struct Watcher : wc::RecordingView {
        fs::path folder;
        std::string code;
        std::vector<std::string>* seen;
        void logLine(const std::string& line) override {
            wc::RecordingView::logLine(line);
            if (line != "Writing " + code + ".clu") return;
            const auto log = wctest::readLines(folder / (code + ".log"));
            seen->push_back(code + (fs::exists(folder / (code + ".clu")) ? " clu" : " no clu") +
                            (log.empty() ? " no log" : " log " + log.back()));
        }
    };
    std::vector<std::string> seen;
    auto makeView = [&](const std::string& code) -> std::unique_ptr<wc::RunView> {
        auto view = std::make_unique<Watcher>();
        view->folder = folder.path();
        view->code = code;
        view->seen = &seen;
        return view;
    };
    std::ostringstream out, err;
    wc::runBatch(wc::RunSettings{}, folder.path(), jobs(1), out, err, makeView, still);
    EXPECT_EQ(seen, (std::vector<std::string>{"BAT00001 no clu log Writing BAT00001.clu",
                                              "BAT00002 no clu log Writing BAT00002.clu",
                                              "BAT00003 no clu log Writing BAT00003.clu"}));
    // Nothing comes after, so the log is not written twice: it is the final one.
    EXPECT_EQ(wctest::readLines(folder / "BAT00002.log").back(), "Writing BAT00002.clu");
}

TEST(BatchRun, APassBudgetGivesTheSameClustersOnAFastAndASlowMachine) {
    // A clock that races ahead 40 seconds at every reading stands for a slow machine:
    // with the time budget of 2.5 minutes the optimisation stops after a few passes.
    auto slowClock = [] {
        auto readings = std::make_shared<std::atomic<long>>(0);
        return wc::Clock([readings] { return 40.0 * static_cast<double>(++*readings); });
    };
    TempFolder inputs;
    wctest::writeBatchList(inputs.path(), wctest::batchRecipes(4, 150, 300));
    auto run = [&](const wc::RunSettings& settings, const wc::Clock& clock) {
        TempFolder folder;
        wctest::copyInputs(inputs.path(), folder.path());
        batch(folder.path(), settings, jobs(2), clock);
        return wctest::filesEndingIn(folder.path(), ".clu", true);
    };
    wc::RunSettings timed = withMethod("divisive", "full");
    const auto converged = run(timed, still);
    EXPECT_FALSE(sameFiles(converged, run(timed, slowClock())));

    wc::RunSettings passes = timed;
    passes.optPasses = 3;
    const auto fast = run(passes, still);
    EXPECT_TRUE(sameFiles(run(passes, slowClock()), fast));
    EXPECT_TRUE(sameFiles(run(passes, still), fast));
    EXPECT_FALSE(sameFiles(fast, converged));  // three passes are fewer than convergence needs
}

TEST(BatchRun, WirecentersWithDifferentSettingsAtOnceGiveWhatTheyGiveAlone) {
    // Every method and optimisation, an old-format conversion among them, on one folder
    // at the same time: nothing one run does may reach another.
    struct Job {
        wcgen::WirecenterRecipe recipe;
        wc::RunSettings settings;
        bool old;
    };
    auto recipes = wctest::batchRecipes(6, 120, 400, 31);
    std::vector<Job> jobsToRun = {
        {recipes[0], withMethod("divisive", "full"), false},
        {recipes[1], withMethod("agglomerative", "auto"), false},
        {recipes[2], withMethod("nearest-neighbor", "full"), false},
        {recipes[3], withMethod("divisive", "reassign"), true},
        {recipes[4], withMethod("agglomerative", "full"), true},
        {recipes[5], withMethod("nearest-neighbor", "auto"), false},
    };
    jobsToRun[5].settings.line_limit = "700";
    jobsToRun[0].settings.raster_size = "350";

    auto runOne = [](const fs::path& folder, const Job& job) {
        wc::RecordingView view;
        wc::WirecenterRun run(view, folder, still);
        wc::startWirecenter(run, job.recipe.code + ".in");
        wc::processWirecenter(run, job.settings);
        return std::make_pair(view.log, wctest::readFile(folder / (job.recipe.code + ".clu")));
    };
    auto writeInputs = [&](const fs::path& folder) {
        for (const Job& job : jobsToRun)
            wcgen::writeWirecenter(folder, job.recipe,
                                   job.old ? wcgen::FileFormat::oldFormat
                                           : wcgen::FileFormat::location);
    };

    std::vector<std::pair<std::vector<std::string>, std::string>> alone;
    {
        TempFolder folder;
        writeInputs(folder.path());
        for (const Job& job : jobsToRun) alone.push_back(runOne(folder.path(), job));
    }
    for (int round = 0; round < 2; ++round) {
        TempFolder folder;
        writeInputs(folder.path());
        std::vector<std::pair<std::vector<std::string>, std::string>> together(jobsToRun.size());
        std::barrier start(static_cast<std::ptrdiff_t>(jobsToRun.size()));
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < jobsToRun.size(); ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                together[i] = runOne(folder.path(), jobsToRun[i]);
            });
        }
        for (std::thread& t : threads) t.join();
        for (std::size_t i = 0; i < jobsToRun.size(); ++i) {
            EXPECT_EQ(together[i].first, alone[i].first) << jobsToRun[i].recipe.code;
            EXPECT_EQ(together[i].second, alone[i].second) << jobsToRun[i].recipe.code;
        }
    }
}

// A view that fails as the platform's library would, out of memory, when the raster stage
// of one wirecenter starts.
class FailingView : public wc::RecordingView {
public:
    explicit FailingView(bool fails) : fails_(fails) {}
    void logLine(const std::string& line) override {
        if (fails_ && line == "Rasterizing customer locations.") throw std::bad_alloc();
        RecordingView::logLine(line);
    }

private:
    bool fails_;
};

// std::bad_alloc (or any std::exception) never escapes as a bare "std::bad_alloc" or a
// terminate: it is a run error naming the wirecenter and the stage, and under
// --keep-going only that wirecenter fails.
TEST(Batch, ALibraryFailureFailsItsWirecenterNamingTheStage) {
    TempFolder folder;
    const auto lines = wctest::writeBatchList(folder.path(), wctest::batchRecipes(3));
    const std::string failing = wc::codeFromListLine(lines[1]);

    wc::RunSettings single;
    single.use_indFile = true;
    single.wc_code = failing;
    FailingView view(true);
    try {
        wc::runJob(single, folder.path(), view, still);
        FAIL() << "the run ended without an error";
    } catch (const wc::RunError& e) {
        EXPECT_EQ(e.kind(), wc::ErrorKind::OutOfMemory);
        EXPECT_EQ(e.wirecenter(), failing);
        EXPECT_STREQ(e.what(), ("wirecenter " + failing +
                                ": out of memory: the raster stage ran out of memory")
                                   .c_str());
    }

    wc::BatchOptions options = jobs(2);
    options.keepGoing = true;
    std::ostringstream out, err;
    const wc::BatchResult result = wc::runBatch(
        wc::RunSettings{}, folder.path(), options, out, err, [&](const std::string& code) {
            return std::make_unique<FailingView>(code == failing);
        },
        still);
    EXPECT_EQ(result.processed, 2);
    EXPECT_EQ(result.failed, std::vector<std::string>{failing});
    EXPECT_NE(err.str().find("wcluster: wirecenter " + failing +
                             ": out of memory: the raster stage ran out of memory\n"),
              std::string::npos)
        << err.str();
    EXPECT_FALSE(fs::exists(folder / (failing + ".clu")));
    const std::vector<std::string> log = wctest::readLines(folder / (failing + ".log"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Error: wirecenter " + failing +
                              ": out of memory: the raster stage ran out of memory");
}

}  // namespace
