// Whole runs through the clustering stages: a small wirecenter of two settlements far
// apart, from its location file to the line-limit count, as the log shows them.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/run_driver.h"
#include "common/run_error.h"
#include "support/test_support.h"

namespace {

// Two settlements 30000 feet apart: more than the distance limit, so they are split.
const std::vector<wctest::FeetLocation> kTwoSettlements = {
    {100, 100, 5}, {700, 100, 5}, {100, 700, 5}, {30000, 0, 10}, {30600, 0, 10}, {30000, 650, 2}};

struct Outcome {
    std::vector<std::string> log;
    std::vector<std::string> events;
    std::optional<wc::RunError> error;
};

Outcome runOnce(wc::RunSettings settings) {
    wctest::TempFolder folder;
    wctest::writeFile(folder / "TWOSET01.in", wctest::locationFileInFeet("TWOSET01", kTwoSettlements));
    settings.use_indFile = true;
    settings.wc_code = "twoset01";
    wc::RecordingView view;
    Outcome out;
    try {
        wc::runJob(settings, folder.path(), view);
    } catch (const wc::RunError& e) {
        out.error = e;
    }
    out.log = view.allLog;
    out.events = view.events;
    return out;
}

// The log from the clustering line to the line-limit count.
std::vector<std::string> clusteringLines(const std::vector<std::string>& log) {
    auto begin = std::find(log.begin(), log.end(), "Clustering, using Divisive method.");
    auto end = std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return line.starts_with("Clusters above linelimit: ");
    });
    if (begin == log.end() || end == log.end()) return {};
    return {begin, end + 1};
}

TEST(ClusteringRun, SimpleReassignmentLogsEveryClusteringLineInOrder) {
    wc::RunSettings settings;
    settings.use_auto = false;
    settings.use_reassign = true;
    Outcome out = runOnce(settings);
    ASSERT_FALSE(out.error) << out.error->what();
    // Each settlement is one cluster about its line-weighted centre, and the passes find
    // nothing to change. West: centre (300, 300), noise 5 x 400 + 5 x 600 + 5 x 600 =
    // 8000. East: centre (30273, 59), noise 10 x 332 + 10 x 386 + 2 x 864 = 8908.
    EXPECT_EQ(clusteringLines(out.log),
              (std::vector<std::string>{"Clustering, using Divisive method.",
                                        "Initial clusters:  2 ",
                                        "Beginning noise:  16908 ",
                                        "Reassignment passes:  1 ",
                                        "Noise after first reassignment:  16908 ",
                                        "Reassignment passes:  1 ",
                                        "Noise after 2nd reassignment:  16908 ",
                                        "Clusters above linelimit:  0 "}));
    EXPECT_EQ(out.log.back(), "Done!");
}

TEST(ClusteringRun, TightLineLimitLeavesClustersAboveIt) {
    wc::RunSettings settings;
    settings.use_auto = false;
    settings.use_reassign = true;
    settings.line_limit = "8";
    Outcome out = runOnce(settings);
    ASSERT_FALSE(out.error) << out.error->what();
    const std::vector<std::string> lines = clusteringLines(out.log);
    ASSERT_FALSE(lines.empty());
    // The 10-line cells cannot be split below a line limit of 8.
    EXPECT_EQ(lines.back(), "Clusters above linelimit:  2 ");
}

TEST(ClusteringRun, FullOptimizationSitsBetweenTheTwoReassignments) {
    wc::RunSettings settings;
    settings.use_auto = false;
    settings.use_fullopt = true;
    Outcome out = runOnce(settings);
    ASSERT_FALSE(out.error) << out.error->what();
    std::vector<std::string> labels;
    for (const std::string& line : clusteringLines(out.log)) labels.push_back(line.substr(0, line.find(':')));
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "Clustering, using Divisive method.", "Initial clusters",
                          "Beginning noise", "Reassignment passes",
                          "Noise after first reassignment", "Computing noise matrix",
                          "Noise after full optimization", "Reassignment passes",
                          "Noise after 2nd reassignment", "Clusters above linelimit"}));
}

TEST(ClusteringRun, MaxPopCellsThatIsNoNumberStopsAfterTheFirstReassignment) {
    wc::RunSettings settings;
    settings.max_pop_cells = "";
    Outcome out = runOnce(settings);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->kind(), wc::ErrorKind::TypeMismatch);
    ASSERT_FALSE(out.log.empty());
    EXPECT_TRUE(out.log.back().starts_with("Noise after first reassignment: ")) << out.log.back();
}

TEST(ClusteringRun, EveryPassRedrawsTheAssignmentLinesWhenPlotting) {
    wc::RunSettings settings;
    settings.use_auto = false;
    settings.use_reassign = true;
    settings.make_plot = true;
    Outcome out = runOnce(settings);
    ASSERT_FALSE(out.error) << out.error->what();
    // Between the first and the second "Reassignment passes: " line, the second
    // reassignment's single pass clears the plot and draws once.
    auto first = std::find_if(out.events.begin(), out.events.end(), [](const std::string& e) {
        return e.starts_with("log: Reassignment passes: ");
    });
    ASSERT_NE(first, out.events.end());
    auto second = std::find_if(first + 1, out.events.end(), [](const std::string& e) {
        return e.starts_with("log: Reassignment passes: ");
    });
    ASSERT_NE(second, out.events.end());
    EXPECT_EQ(std::count(first, second, "plot: clear"), 1);
}

}  // namespace
