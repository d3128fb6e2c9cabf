// The state of a study folder: a real batch run leaves done and failed wirecenters, and
// the folder is then given what operators find in practice (a lost cluster file, a list
// line added afterwards, two lines of one code, an empty line, a cluster file cut short,
// temporaries of killed runs, names in another case). Also `wcluster status` itself.
#include "app/study_files.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/batch.h"
#include "app/study_status.h"
#include "common/files.h"
#include "common/run_error.h"
#include "support/batch_support.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using wc::WirecenterState;
using wctest::TempFolder;

// Checks how the reader of a study folder turns the list, cluster files, logs and temporaries into
// states, and how the status report words them. makeStudy runs a real batch and then damages the
// folder; two tests read that same folder, one checking the fields of the StudyFiles result and
// the counts taken from it, the other the report's text. The remaining tests cover the reading of
// a log's last line, a folder without a list, and the exit statuses of the status command. The
// clock below stands at 0.0, so the batch in makeStudy does not depend on real time.
const wc::Clock still = [] { return 0.0; };

// Six wirecenters run with --keep-going, the third one's location file missing; then the
// fifth one's cluster file is lost, the list grows and the folder collects oddities.
void makeStudy(const fs::path& folder) {
    wctest::writeBatchList(folder, wctest::batchRecipes(6, 30, 80));
    // Removed before the run, so that the third wirecenter fails and leaves a log with the error.
    // Removing it afterwards would leave a done wirecenter.
    fs::remove(folder / "BAT00003.in");
    wc::BatchOptions options;
    options.keepGoing = true;
    std::ostringstream out, err;
    wc::runBatch(wc::RunSettings{}, folder, options, out, err, {}, still);
    // A fatal assertion leaves only this helper, not the calling test. It also shows that the
    // batch went on past the third wirecenter's failure.
    ASSERT_TRUE(fs::exists(folder / "BAT00005.clu")) << err.str();
    fs::remove(folder / "BAT00005.clu");
    // The fourth one's cluster file under another case; the sixth one's cut short.
    fs::rename(folder / "BAT00004.clu", folder / "bat00004.CLU");
    std::string text = wctest::readFile(folder / "BAT00006.clu");
    wctest::writeFile(folder / "BAT00006.clu", text.substr(0, text.size() / 2 - 1));
    std::string list = wctest::readFile(folder / "infiles.lst");
    list += "NEW00007.in\r\nbat00001.in\r\n\r\nx/ABCD0001.in\r\nBAT00002.IN1\r\n";
    wctest::writeFile(folder / "infiles.lst", list);
    // A process id above any the system hands out: that run is gone.
    const std::string host = wc::hostNameForFiles();
    wctest::writeFile(folder / (".BAT00005.clu.tmp-" + host + "-99999999-0"), std::string(1234, 'x'));
    wctest::writeFile(folder / ".BAT00007.log.tmp-node17-4242-1", "");
    // The name is made by this running process, so its owner is alive and the file must not be
    // reported as stale.
    wctest::writeFile(folder / wc::temporaryNameFor("BAT00007.clu"), "being written");
    // Starts with a dot as the temporaries do, but has no ".tmp-" part, so a leading dot alone
    // must not count.
    wctest::writeFile(folder / ".hidden", "not a temporary");
}

TEST(StudyFiles, ReadsEveryLineStateCollisionsAndTemporaries) {
    TempFolder folder;
    makeStudy(folder.path());
    const wc::StudyFiles study = wc::readStudyFiles(folder.path());

    // Fatal, because the loop below indexes the entries by the expected rows.
    ASSERT_EQ(study.entries.size(), 11u);
    struct Expected {
        std::string code;
        WirecenterState state;
        bool incomplete = false, unusable = false;
    };
    // One row for each list line, in list order. A cluster file cut short leaves its wirecenter
    // missing, with the incomplete flag set. From "x/ABCD0001.in" the code comes out as
    // "/ABCD000", whose slash makes it unusable.
    const std::vector<Expected> expected = {
        {"BAT00001", WirecenterState::done},
        {"BAT00002", WirecenterState::done},
        {"BAT00003", WirecenterState::failed},
        {"BAT00004", WirecenterState::done},
        {"BAT00005", WirecenterState::missing},
        {"BAT00006", WirecenterState::missing, true},
        {"NEW00007", WirecenterState::missing},
        {"BAT00001", WirecenterState::done},
        {"", WirecenterState::missing, false, true},
        {"/ABCD000", WirecenterState::missing, false, true},
        {"BAT00002", WirecenterState::done},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const wc::StudyEntry& e = study.entries[i];
        EXPECT_EQ(e.lineNumber, static_cast<long>(i + 1));
        EXPECT_EQ(e.code, expected[i].code);
        EXPECT_EQ(e.state, expected[i].state);
        EXPECT_EQ(e.incompleteClusterFile, expected[i].incomplete);
        EXPECT_EQ(e.unusableCode, expected[i].unusable);
    }
    // The file is found although its case differs from the list's, and the path keeps the name as
    // it stands on disk.
    EXPECT_EQ(study.entries[3].clusterFile.filename(), "bat00004.CLU");
    EXPECT_NE(study.entries[2].error.find("BAT00003.in"), std::string::npos)
        << study.entries[2].error;

    ASSERT_EQ(study.collisions.size(), 2u);
    EXPECT_EQ(study.collisions[0].code, "BAT00001");
    // The two spellings differ in case only, so they share one code. The empty line and the slash
    // line are not collisions.
    EXPECT_EQ(study.collisions[0].lineNumbers, (std::vector<long>{1, 8}));
    EXPECT_EQ(study.collisions[1].code, "BAT00002");
    EXPECT_EQ(study.collisions[1].lineNumbers, (std::vector<long>{2, 11}));

    ASSERT_EQ(study.temporaries.size(), 3u);
    EXPECT_EQ(study.temporaries[0].name.target, "BAT00005.clu");
    EXPECT_EQ(study.temporaries[0].size, 1234u);
    EXPECT_TRUE(study.temporaries[0].stale);
    EXPECT_FALSE(study.temporaries[1].stale);
    EXPECT_FALSE(study.temporaries[2].stale);

    const wc::StudyCounts counts = wc::countStudy(study);
    EXPECT_EQ(counts.wirecenters, 9);  // 7 codes and the 2 unusable lines
    EXPECT_EQ(counts.done, 3);
    EXPECT_EQ(counts.failed, 1);
    EXPECT_EQ(counts.missing, 5);
}

TEST(StudyFiles, TheReportNamesTheFirstAndCountsTheRest) {
    TempFolder folder;
    makeStudy(folder.path());
    const auto lines = wc::studyStatusReport(wc::readStudyFiles(folder.path()), 3);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    EXPECT_EQ(lines.at(0), "9 wirecenters in infiles.lst (11 lines): 3 done, 1 failed, 5 missing");
    EXPECT_NE(text.find("  BAT00003: infiles.lst:3: BAT00003.in: file not found"), std::string::npos) << text;
    // The limit of 3 applies here: of five missing wirecenters three are named, and the two
    // unusable lines become "and 2 more".
    EXPECT_NE(text.find("  BAT00005\n  BAT00006 (incomplete cluster file)\n  NEW00007\n  and 2 more\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  BAT00001: infiles.lst lines 1, 8\n  BAT00002: infiles.lst lines 2, 11\n"),
              std::string::npos)
        << text;
    const std::string host = wc::hostNameForFiles();
    // Another call of temporaryNameFor need not return the name made in makeStudy, so only its
    // start is compared: 18 characters up to the host, the host itself, and 4 more.
    EXPECT_NE(text.find("stale temporary files (their runs were killed; they can be deleted):\n"
                        "  .BAT00005.clu.tmp-" + host + "-99999999-0 1234 bytes\n"
                        "temporary files of runs under way or of other machines:\n"
                        "  " + wc::temporaryNameFor("BAT00007.clu").substr(0, 22 + host.size())),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  .BAT00007.log.tmp-node17-4242-1 0 bytes (node17)\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(".hidden"), std::string::npos);

    // Unusable lines are named by their list line.
    const auto all = wc::studyStatusReport(wc::readStudyFiles(folder.path()));
    std::string full;
    for (const std::string& line : all) full += line + "\n";
    // With the limit of 3 these two were hidden behind "and 2 more"; without that argument they
    // are written out.
    EXPECT_NE(full.find("infiles.lst:9 (empty line)"), std::string::npos) << full;
    EXPECT_NE(full.find("infiles.lst:10 (no usable code)"), std::string::npos) << full;
}

TEST(StudyFiles, ALogEndsInAnErrorOnlyOnItsLastLine) {
    TempFolder folder;
    const struct {
        const char* text;
        std::optional<std::string> error;
    } cases[] = {
        {"Wirecenter: A\r\nError: wirecenter A: bad\r\n", "wirecenter A: bad"},
        {"Error: bad", "bad"},
        {"Error: old\r\nWirecenter: A\r\nWriting A.clu\r\n", std::nullopt},
        {"", std::nullopt},
        {"\r\n\r\n", std::nullopt},
    };
    // The expected text is what follows "Error: ". In the third case an error stands first but
    // other lines follow it, so it does not count.
    for (const auto& c : cases) {
        wctest::writeFile(folder / "A.log", c.text);
        EXPECT_EQ(wc::logEndsInError(folder / "A.log"), c.error) << c.text;
    }
    // A log that does not exist gives no error text instead of throwing.
    EXPECT_EQ(wc::logEndsInError(folder / "none.log"), std::nullopt);
}

TEST(StudyFiles, AMissingListIsARunError) {
    TempFolder folder;
    EXPECT_THROW(wc::readStudyFiles(folder.path()), wc::RunError);
}

TEST(StatusCommand, ExitsZeroOnlyWhenEveryWirecenterIsDone) {
    TempFolder folder;
    wctest::writeBatchList(folder.path(), wctest::batchRecipes(3, 30, 60));
    auto r = wctest::runWcluster(folder.path(), "status");
    EXPECT_EQ(r.status, 1);
    // Only the first line is compared, since more may follow while wirecenters are missing. The
    // line count in brackets is absent because 3 lines give 3 wirecenters.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "3 wirecenters in infiles.lst: 0 done, 0 failed, 3 missing");
    ASSERT_EQ(wctest::runWcluster(folder.path(), "-q").status, 0);
    r = wctest::runProgram(WCLUSTER_BINARY, folder.path(), "status -C '" + folder.path().string() + "'");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "3 wirecenters in infiles.lst: 3 done, 0 failed, 0 missing\n");
    EXPECT_EQ(r.err, "");

    // A folder that cannot be entered gives status 2, while a folder without its list, below,
    // gives 1, the same status as unfinished wirecenters.
    r = wctest::runWcluster(folder.path(), "status -C '" + (folder / "nowhere").string() + "'");
    EXPECT_EQ(r.status, 2);
    fs::remove(folder / "infiles.lst");
    r = wctest::runWcluster(folder.path(), "status");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("wcluster: status: infiles.lst"), std::string::npos) << r.err;
}

}  // namespace
