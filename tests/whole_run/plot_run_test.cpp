// The plot moments of whole runs: their order through the stages, and nothing drawn
// without make plot.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/run_driver.h"
#include "common/numbers.h"
#include "generator.h"
#include "support/test_support.h"

namespace {

using wctest::TempFolder;

// Two groups of locations 6000 feet apart, 12 lines each: more lines than the line limit
// of the run below, so the method makes more than one cluster.
void writeSmallWirecenter(const TempFolder& dir) {
    // The total is 2 x 6 x 12 = 144 lines, against a line limit of 80.
    std::vector<wctest::FeetLocation> records;
    for (int i = 0; i < 6; ++i) {
        records.push_back({-3000 + 300 * i, 200 * (i % 3), 12});
        records.push_back({3000 + 250 * i, -1500 + 300 * (i % 2), 12});
    }
    wctest::writeFile(dir / "PLOT0001.in", wctest::locationFileInFeet("PLOT0001", records));
}

// The common starting point: one wirecenter by its code, simple reassignment, no plot. Each test
// changes only the fields it is about, and plotting has to be switched on explicitly.
wc::RunSettings smallRunSettings() {
    wc::RunSettings settings;
    settings.use_indFile = true;
    settings.wc_code = "plot0001";
    settings.line_limit = "80";
    settings.use_auto = false;
    settings.use_reassign = true;
    return settings;
}

// The moments in the order the view saw them, read off the recorded events, and the
// number of passes each reassignment reported.
struct MomentTrace {
    std::vector<int> moments;
    std::vector<int> passes;
    int colouredLines = 0;
};

// A string shorter than the prefix is compared as far as it goes and comes out unequal, so the
// answer is false and nothing is thrown.
bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Walks the events once as a state machine, because the same "plot: clear" stands for a different
// moment in each stage. The caller passes the number to record for clears during clustering. A
// caller that expects none passes 0, so that a stray clear appears as a 0 in the trace and breaks
// the comparison.
MomentTrace traceMoments(const std::vector<std::string>& events, int clusteringMoment) {
    enum class Phase { Raster, Clustering, FirstDivide, FirstReassignment, FullOptimization,
                       SecondReassignment, Summary };
    MomentTrace trace;
    Phase phase = Phase::Raster;
    std::string previous;
    for (const std::string& e : events) {
        if (startsWith(e, "log: Reassignment passes: ")) {
            // The prefix is 26 characters long, so what is left of "log: Reassignment passes:  1 "
            // is " 1 ", blanks included.
            trace.passes.push_back(static_cast<int>(wc::numericScan(e.substr(26))));
        }
        // Coloured lines are counted in every phase, so a run that should have none is checked
        // from beginning to end.
        if (startsWith(e, "plot: line ") && e.find(" rgb ") != std::string::npos) {
            ++trace.colouredLines;
        }
        switch (phase) {
            case Phase::Raster:
                // Moment 2 is known by its scale and not by a clear; clears before it leave no
                // entry in the trace.
                if (startsWith(e, "plot: scale ")) {
                    trace.moments.push_back(2);
                    phase = Phase::Clustering;
                }
                break;
            case Phase::Clustering:
                // The clear of the first divide follows its "show".
                if (e == "plot: clear" && previous != "plot: show") {
                    trace.moments.push_back(clusteringMoment);
                }
                // The heading marks moment 5. The clear that comes straight after a "show" was
                // passed over above, as counting it too would add a clustering moment that did not
                // happen.
                if (e == "plot: print line PLOT0001: After 1st Divide") {
                    trace.moments.push_back(5);
                    phase = Phase::FirstDivide;
                }
                break;
            case Phase::FirstDivide:
                // Clears are not counted again until persistent drawing goes off; from there on
                // each one is a pass of the first reassignment.
                if (e == "plot: persistent off") phase = Phase::FirstReassignment;
                break;
            case Phase::FirstReassignment:
                if (e == "plot: clear") trace.moments.push_back(6);
                // This line closes the first reassignment whether or not a full optimization
                // follows. The phase entered is therefore provisional: the From/To line moves it
                // on to the full optimization, whose own noise line brings it back.
                if (startsWith(e, "log: Noise after first reassignment: ")) {
                    phase = Phase::SecondReassignment;
                }
                break;
            case Phase::SecondReassignment:
                if (e == "plot: clear") trace.moments.push_back(8);
                // The From/To line has to come before the first clear of the full optimization, or
                // that clear would already have been recorded as an 8.
                if (e == "log: From is blue, To is green.") phase = Phase::FullOptimization;
                if (e == "plot: persistent on") phase = Phase::Summary;
                break;
            case Phase::FullOptimization:
                if (e == "plot: clear") trace.moments.push_back(7);
                if (startsWith(e, "log: Noise after full optimization: ")) {
                    phase = Phase::SecondReassignment;
                }
                break;
            case Phase::Summary:
                if (startsWith(e, "plot: print line PLOT0001: ")) {
                    // Only a heading with the elapsed time counts as the summary, so other
                    // headings of the wirecenter printed in this phase are ignored.
                    if (e.find(",  Elapsed Time: ") != std::string::npos) trace.moments.push_back(9);
                }
                break;
        }
        // The breaks above leave only the switch, so this runs for every event and the clustering
        // case can look one event back.
        previous = e;
    }
    return trace;
}

// Repeats of a moment collapsed into one, with the number of repeats beside it.
std::vector<std::pair<int, int>> runsOf(const std::vector<int>& moments) {
    // Only neighbours are joined: {2, 6, 6, 8} becomes (2,1), (6,2), (8,1), while {6, 8, 6} stays
    // three runs. A moment that returns out of order thus changes the number of runs.
    std::vector<std::pair<int, int>> runs;
    for (int m : moments) {
        if (!runs.empty() && runs.back().first == m) {
            ++runs.back().second;
        } else {
            runs.push_back({m, 1});
        }
    }
    return runs;
}

TEST(PlotRun, MomentsOfOneWirecenterInOrder) {
    TempFolder dir;
    writeSmallWirecenter(dir);
    wc::RunSettings settings = smallRunSettings();
    settings.make_plot = true;
    wc::RecordingView view;
    view.printPlotAnswer = true;
    // The clock handed to the run stands still at 0, so elapsed times do not vary from one test
    // run to the next.
    wc::runJob(settings, dir.path(), view, [] { return 0.0; });

    MomentTrace trace = traceMoments(view.events, 0);
    ASSERT_EQ(trace.passes.size(), 2u);
    // The expected order is built from the pass counts the log reported, so it ties drawing to
    // logging. With 3 passes and then 1 it is 2, 5, 6, 6, 6, 8, 9.
    std::vector<int> expected = {2, 5};
    expected.insert(expected.end(), static_cast<size_t>(trace.passes[0]), 6);
    expected.insert(expected.end(), static_cast<size_t>(trace.passes[1]), 8);
    expected.push_back(9);
    EXPECT_EQ(trace.moments, expected);
    EXPECT_EQ(trace.colouredLines, 0);

    // Single-file mode: asked once, printed on Yes; the first plot operation is moment 1's.
    EXPECT_EQ(view.printPlotQuestions, 1);
    EXPECT_EQ(std::count(view.plotOps.begin(), view.plotOps.end(), "print"), 1);
    EXPECT_EQ(view.plotOps.front(), "clear");
    EXPECT_EQ(view.plotOps[1], "clear");  // moment 2 starts with its own clear
    // Persistent drawing is left on after the summary.
    auto lastOn = std::find(view.plotOps.rbegin(), view.plotOps.rend(), "persistent on");
    auto lastOff = std::find(view.plotOps.rbegin(), view.plotOps.rend(), "persistent off");
    // These are reverse iterators, so the smaller one lies nearer the end: the last "on" comes
    // after the last "off". If there were no "on" at all, lastOn would be the end position and the
    // check would fail.
    EXPECT_LT(lastOn, lastOff);
}

// Gives failure messages a readable trace, for example "2x1 5x1 6x3 8x1 9x1 ".
std::string describe(const std::vector<std::pair<int, int>>& runs) {
    std::string seen;
    for (auto [m, n] : runs) seen += std::to_string(m) + "x" + std::to_string(n) + " ";
    return seen;
}

TEST(PlotRun, MergingPassesOfTheOtherMethodsDrawTheirMoments) {
    for (int moment : {3, 4}) {
        TempFolder dir;
        writeSmallWirecenter(dir);
        wc::RunSettings settings = smallRunSettings();
        settings.make_plot = true;
        settings.use_divisive = false;
        // The loop's number selects the method, so exactly one of the two flags is on in each
        // round, and the same number is what the trace should show for the merging passes.
        settings.use_aglomerative = moment == 3;
        settings.use_nearestneighbor = moment == 4;
        wc::RecordingView view;
        wc::runJob(settings, dir.path(), view, [] { return 0.0; });

        MomentTrace trace = traceMoments(view.events, moment);
        std::vector<std::pair<int, int>> runs = runsOf(trace.moments);
        // This has to be an ASSERT, since the checks below index up to runs[5].
        ASSERT_EQ(runs.size(), 6u) << describe(runs);
        ASSERT_EQ(trace.passes.size(), 2u);
        EXPECT_EQ(runs[0], std::make_pair(2, 1)) << describe(runs);
        EXPECT_EQ(runs[1].first, moment) << describe(runs);  // one per merging pass
        EXPECT_EQ(runs[2], std::make_pair(5, 1)) << describe(runs);
        // The pass count must be at least 1 here: with no pass there would be no run of 6 at all,
        // and the size check above would already have failed.
        EXPECT_EQ(runs[3], std::make_pair(6, trace.passes[0])) << describe(runs);
        EXPECT_EQ(runs[4], std::make_pair(8, trace.passes[1])) << describe(runs);
        EXPECT_EQ(runs[5], std::make_pair(9, 1)) << describe(runs);
        EXPECT_EQ(trace.colouredLines, 0);
    }
}

TEST(PlotRun, EveryMoveOfTheFullOptimizationColoursItsTwoClusters) {
    TempFolder dir;
    // Scattered enough that the full optimisation still finds moves after the passes.
    wcgen::writeWirecenter(dir.path(), {.seed = 1, .shape = wcgen::Shape::suburban,
                                        .targetCells = 30, .code = "PLOT0001"});
    // The reassignment choice of the shared settings has to be switched off again below, as this
    // test wants the full optimization in its place.
    wc::RunSettings settings = smallRunSettings();
    settings.make_plot = true;
    settings.line_limit = "400";
    settings.use_reassign = false;
    settings.use_fullopt = true;
    settings.optPasses = 2;
    wc::RecordingView view;
    wc::runJob(settings, dir.path(), view, [] { return 0.0; });

    MomentTrace trace = traceMoments(view.events, 0);
    std::vector<std::pair<int, int>> runs = runsOf(trace.moments);
    ASSERT_EQ(runs.size(), 6u) << describe(runs);
    ASSERT_EQ(trace.passes.size(), 2u);
    EXPECT_EQ(runs[0], std::make_pair(2, 1)) << describe(runs);
    EXPECT_EQ(runs[1], std::make_pair(5, 1)) << describe(runs);
    EXPECT_EQ(runs[2], std::make_pair(6, trace.passes[0])) << describe(runs);
    // How many moves are found is left open; only their place between the two reassignments is
    // fixed. Any clear inside the stage counts as one.
    EXPECT_EQ(runs[3].first, 7) << describe(runs);
    EXPECT_EQ(runs[4], std::make_pair(8, trace.passes[1])) << describe(runs);
    EXPECT_EQ(runs[5], std::make_pair(9, 1)) << describe(runs);
    // Each move draws the lines of its From and To clusters coloured, at least one each.
    EXPECT_GE(trace.colouredLines, 2 * runs[3].second);
    // The heading can be compared as a whole only because the clock stands still, which makes the
    // elapsed time exactly 0.
    EXPECT_NE(std::find(view.plotOps.begin(), view.plotOps.end(),
                        "print line PLOT0001: Full Optimization,  Elapsed Time:  0 "),
              view.plotOps.end());
}

TEST(PlotRun, NothingIsDrawnOrAskedWithoutMakePlot) {
    TempFolder dir;
    writeSmallWirecenter(dir);
    wc::RecordingView view;
    view.printPlotAnswer = true;
    wc::runJob(smallRunSettings(), dir.path(), view, [] { return 0.0; });
    // A single clear is all that may reach the plot. A plotted run starts with two, the second
    // belonging to moment 2.
    EXPECT_EQ(view.plotOps, std::vector<std::string>{"clear"});
    EXPECT_EQ(view.printPlotQuestions, 0);
}

TEST(PlotRun, ListModeNeverAsks) {
    TempFolder dir;
    writeSmallWirecenter(dir);
    // Both lines name the same location file, the second in lower case, so the wirecenter is run
    // twice and its heading is expected twice under the upper-case code.
    wctest::writeFile(dir / "infiles.lst", "PLOT0001.in\r\nplot0001.in\r\n");
    wc::RunSettings settings = smallRunSettings();
    settings.use_indFile = false;
    settings.make_plot = true;
    wc::RecordingView view;
    // The answer is set to Yes so that a question asked by mistake would also lead to a print,
    // which the count below would catch.
    view.printPlotAnswer = true;
    wc::runJob(settings, dir.path(), view, [] { return 0.0; });
    EXPECT_EQ(view.printPlotQuestions, 0);
    EXPECT_EQ(std::count(view.plotOps.begin(), view.plotOps.end(), "print"), 0);
    EXPECT_EQ(std::count(view.plotOps.begin(), view.plotOps.end(),
                         "print line PLOT0001: After 1st Divide"),
              2);
}

}  // namespace
