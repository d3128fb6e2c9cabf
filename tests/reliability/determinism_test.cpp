// The same input and settings give the same cluster file, time lines aside: one
// wirecenter alone or inside a list (in any position), run after run, in one process or
// in separate runs of the program, one wirecenter at a time or several at once. The old
// format's conversion draws from the generator, which is re-seeded at every wirecenter,
// so its location file is the same alone and in a list as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "app/recording_view.h"
#include "app/run_driver.h"
#include "generator.h"
#include "run/run_settings.h"
#include "support/reliability_support.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using wctest::TempFolder;

struct Input {
    wcgen::WirecenterRecipe recipe;
    wcgen::FileFormat format;
};

// Three shapes and an old-format file; the old one sits third in the list.
std::vector<Input> inputs() {
    using wcgen::FileFormat;
    using wcgen::Shape;
    return {
        {{.seed = 31, .shape = Shape::rural, .targetCells = 250, .code = "DETRUR01"},
         FileFormat::location},
        {{.seed = 32, .shape = Shape::urban, .targetCells = 400, .code = "DETURB01"},
         FileFormat::location},
        {{.seed = 33, .shape = Shape::rural, .targetCells = 150, .code = "DETOLD01"},
         FileFormat::oldFormat},
        {{.seed = 34, .shape = Shape::suburban, .targetCells = 300, .code = "DETSUB01"},
         FileFormat::location},
    };
}

std::vector<std::string> listNames() {
    std::vector<std::string> names;
    for (const Input& input : inputs()) names.push_back(input.recipe.code + ".in");
    return names;
}

void writeInputs(const fs::path& folder) {
    for (const Input& input : inputs()) wcgen::writeWirecenter(folder, input.recipe, input.format);
    wcgen::writeListFile(folder, listNames());
}

// What a run leaves that must not depend on how it was run: every masked cluster file,
// and the converted location file.
using Results = std::map<std::string, std::vector<std::string>>;

Results resultsIn(const fs::path& folder) {
    Results results;
    for (const Input& input : inputs()) {
        const std::string& code = input.recipe.code;
        EXPECT_TRUE(fs::exists(folder / (code + ".clu"))) << code;
        results[code + ".clu"] = wctest::maskedClusterFile(folder / (code + ".clu"));
        for (const char* masked : {"Run-time in Minutes: ", "Minutes spent optimizing: "}) {
            const auto& lines = results[code + ".clu"];
            EXPECT_NE(std::find(lines.begin(), lines.end(), masked), lines.end()) << code;
        }
    }
    results["DETOLD01.in"] = wctest::readLines(folder / "DETOLD01.in");
    return results;
}

struct Choice {
    const char* name;
    void (*apply)(wc::RunSettings&);
};

class Deterministic : public ::testing::TestWithParam<Choice> {};

TEST_P(Deterministic, AloneInAListAndRunAfterRun) {
    wc::RunSettings settings;
    GetParam().apply(settings);
    auto clock = [] { return 0.0; };

    TempFolder alone;
    writeInputs(alone.path());
    for (const Input& input : inputs()) {
        wc::RunSettings one = settings;
        one.use_indFile = true;
        one.wc_code = input.recipe.code;
        wc::RecordingView view;
        wc::runJob(one, alone.path(), view, clock);
    }
    const Results first = resultsIn(alone.path());
    ASSERT_GT(first.at("DETURB01.clu").size(), 20u);

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        TempFolder listed;
        writeInputs(listed.path());
        wc::RecordingView view;
        wc::runJob(settings, listed.path(), view, clock);
        const Results again = resultsIn(listed.path());
        for (const auto& [name, lines] : first) EXPECT_EQ(again.at(name), lines) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, Deterministic,
    ::testing::Values(Choice{"DivisiveAuto", [](wc::RunSettings&) {}},
                      Choice{"AgglomerativeFull",
                             [](wc::RunSettings& s) {
                                 wc::chooseOptions(s, "agglomerative", "full");
                             }},
                      Choice{"NearestNeighborReassign",
                             [](wc::RunSettings& s) {
                                 wc::chooseOptions(s, "nearest-neighbor", "reassign");
                             }}),
    [](const ::testing::TestParamInfo<Choice>& info) { return std::string(info.param.name); });

int runProgram(const fs::path& folder, const std::string& options) {
    const std::string command = std::string(WCLUSTER_BINARY) + " -q -C " + folder.string() + " " +
                                options + " >/dev/null 2>" + (folder / "err.txt").string();
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Separate runs of the program, with the real clock: a list one wirecenter at a time, the
// same list three at once, and each wirecenter alone.
TEST(DeterministicProgram, SeparateRunsGiveTheSameFiles) {
    TempFolder serial, parallel, alone;
    for (const TempFolder* folder : {&serial, &parallel, &alone}) writeInputs(folder->path());
    ASSERT_EQ(runProgram(serial.path(), ""), 0) << wctest::readFile(serial / "err.txt");
    ASSERT_EQ(runProgram(parallel.path(), "-j 3"), 0) << wctest::readFile(parallel / "err.txt");
    for (const Input& input : inputs()) {
        ASSERT_EQ(runProgram(alone.path(), "-f " + input.recipe.code), 0)
            << wctest::readFile(alone / "err.txt");
    }
    const Results first = resultsIn(serial.path());
    for (const TempFolder* folder : {&parallel, &alone}) {
        const Results again = resultsIn(folder->path());
        for (const auto& [name, lines] : first) EXPECT_EQ(again.at(name), lines) << name;
    }
}

}  // namespace
