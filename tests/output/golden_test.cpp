// The golden wirecenter: a dozen locations whose cluster file was worked out by hand
// (tests/data/golden/README.md shows the working). The two time lines are compared by
// their labels only.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/run_driver.h"
#include "common/numbers.h"
#include "output/cluster_file.h"
#include "output/cost.h"
#include "run/cluster_table.h"
#include "support/output_support.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGolden = fs::path(WCLUSTER_TEST_DATA) / "golden";

void expectGoldenFile(const fs::path& written) {
    const std::vector<std::string> want = wctest::readLines(kGolden / "GOLDEN01.clu");
    const std::vector<std::string> got = wctest::readLines(written);
    ASSERT_EQ(got.size(), want.size());
    const std::string masked = "<time>";
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i].ends_with(masked)) {
            const std::string label = want[i].substr(0, want[i].size() - masked.size());
            ASSERT_TRUE(got[i].starts_with(label)) << "line " << i + 1 << ": " << got[i];
            EXPECT_TRUE(wc::parseNumber(got[i].substr(label.size())).has_value())
                << "line " << i + 1 << ": " << got[i];
        } else {
            EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
        }
    }
    const std::string text = wctest::readFile(written);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed";
        }
    }
}

// The results stage alone, on the clusters the working arrives at.
TEST(Golden, ResultsStageOnTheWorkedClusters) {
    wctest::TempFolder folder;
    fs::copy_file(kGolden / "GOLDEN01.in", folder / "GOLDEN01.in");
    wctest::TestRun t(folder.path());
    t.run.code = "GOLDEN01";
    wc::RunSettings settings;
    // Cells in raster order: W1, W2, E3, C, E4, E1, E2.
    wctest::rasteriseAndCluster(t.run, settings, {1, 1, 2, 3, 2, 2, 2});
    t.run.beginningNoise = wc::computeNoise(t.run.cells, t.run.clusters);
    t.run.currentNoise = t.run.beginningNoise;
    t.run.lineFillFraction = 0.5f;
    wc::computeTotals(t.run);
    wc::writeResults(t.run, settings);
    expectGoldenFile(folder / "GOLDEN01.clu");
}

// The whole run, from the location file, with the default settings.
TEST(Golden, WholeRunFromTheLocationFile) {
    wctest::TempFolder folder;
    fs::copy_file(kGolden / "GOLDEN01.in", folder / "GOLDEN01.in");
    wc::RunSettings settings;
    settings.use_indFile = true;
    settings.wc_code = "golden01";
    wc::RecordingView view;
    wc::runJob(settings, folder.path(), view);
    expectGoldenFile(folder / "GOLDEN01.clu");
    EXPECT_NE(std::find(view.allLog.begin(), view.allLog.end(), "Writing GOLDEN01.clu"),
              view.allLog.end());
    EXPECT_EQ(view.allLog.back(), "Done!");
}

}  // namespace
