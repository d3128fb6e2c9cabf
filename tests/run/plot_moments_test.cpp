/*
 * Plotting functions are called on a small hand-filled run, and the drawing operations they send
 * to the view are compared as text, in order. The expected strings follow from the coordinates of
 * that run, so a change to its grid, cells or centres must be carried into the constants and the
 * tests that use them. The last test takes a real plot model instead of a recording and checks
 * which layer holds what as one wirecenter goes from its start to the final summary. Its steps
 * build on one another, so their order matters.
 */
#include "run/plot_moments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plot/plot_model_view.h"
#include "support/test_support.h"

namespace {

using Ops = std::vector<std::string>;

// A small wirecenter drawn by hand: locations 1000 feet wide and 500 tall (S = 1000,
// plotTop 1000, scale -100..1100 both ways), four cells, the third in no cluster.
void fillSmallWirecenter(wc::WirecenterRun& run) {
    run.code = "SMALL001";
    run.grid.minX = 0;
    run.grid.maxX = 1000;
    run.grid.minY = 0;
    run.grid.maxY = 500;
    run.grid.rasterLength = 500;
    // Each triple is x, y and lines, and the table counts from 1. The lines add up to 10 + 5 + 3 +
    // 2 = 20, the total the final summary prints.
    run.cells = wctest::makeCells({{0, 0, 10}, {1000, 0, 5}, {500, 500, 3}, {1000, 500, 2}});
    run.cells[1].cluster = 1;
    run.cells[2].cluster = 2;
    // Cluster 0 means no cluster: this cell still gets its disc but no line.
    run.cells[3].cluster = 0;
    run.cells[4].cluster = 3;
    run.clusters.resize(3);
    run.clusters[1].x = 0;
    run.clusters[1].y = 0;
    run.clusters[2].x = 1000;
    run.clusters[2].y = 250;
    // This centre lies exactly on cell 4, so the expected line has no length, yet it is still
    // drawn.
    run.clusters[3].x = 1000;
    run.clusters[3].y = 500;
    run.lineFillFraction = 0.5f;
    // The noise figures are set by hand and do not follow from the cells. They give a change of
    // (1000 - 877) / 1000 = 12.3 percent.
    run.beginningNoise = 1000;
    run.currentNoise = 877;
}

// The drawn y is plotTop minus the cell's y: the cell at (0, 0) appears at 1000, and the one at
// (500, 500) at 500. The discs stand in cell order.
const Ops kDiscs = {"disc 0 1000 100", "disc 1000 1000 100", "disc 500 500 100",
                    "disc 1000 500 100"};
// Discs with their lines in the foreground colour; the cell of no cluster has no line.
const Ops kDiscsAndLines = {"disc 0 1000 100",    "line 0 1000 0 1000",
                            "disc 1000 1000 100", "line 1000 1000 1000 750",
                            "disc 500 500 100",   "disc 1000 500 100",
                            "line 1000 500 1000 500"};

Ops concat(std::initializer_list<Ops> parts) {
    Ops out;
    for (const Ops& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A recording view that also notes the picture hook of the first divide.
struct HookView : wc::RecordingView {
    // The hook goes into the same list as the drawing operations and the questions, so a test can
    // check its place among them.
    void plotFirstDivideComplete() override { events.push_back("first divide complete"); }
};

// Gives each test a fresh run with its cells filled in and its geometry worked out. The grid must
// be filled before plotGeometry reads it.
struct PlotMoments : ::testing::Test {
    PlotMoments() {
        fillSmallWirecenter(t.run);
        t.run.plot = wc::plotGeometry(t.run.grid);
    }
    wctest::TestRun t;
    wc::RunSettings settings;
};

TEST_F(PlotMoments, StartOfAWirecenterOnlyClears) {
    wc::plotStartWirecenter(t.run);
    EXPECT_EQ(t.view.plotOps, (Ops{"clear"}));
}

TEST_F(PlotMoments, PopulatedCellsSetTheScaleAndThePersistentDiscs) {
    // Wipes the geometry the fixture prepared, so the span and top checked below can come only
    // from plotPopulatedCells itself.
    t.run.plot = {};
    wc::plotPopulatedCells(t.run);
    EXPECT_EQ(t.run.plot.span, 1000);
    EXPECT_EQ(t.run.plot.plotTop, 1000);
    EXPECT_EQ(t.view.plotOps, concat({{"clear", "scale -100 -100 1100 1100", "persistent on"},
                                      kDiscs,
                                      {"persistent off", "show"}}));
}

TEST_F(PlotMoments, ClusteringPassesDrawDiscsAndLinesAndNoLineForClusterZero) {
    wc::plotCellsAndLines(t.run);
    EXPECT_EQ(t.view.plotOps, concat({{"clear"}, kDiscsAndLines}));
}

TEST_F(PlotMoments, OnlyTheClustersOfTheMoveAreColoured) {
    // The first cluster named is drawn in blue and the second in green; cluster 1, not part of the
    // move, keeps the foreground colour. No discs are drawn in this pass.
    wc::plotAssignmentLines(t.run, 2, 3);
    EXPECT_EQ(t.view.plotOps, (Ops{"clear", "line 0 1000 0 1000",
                                   "line 1000 1000 1000 750 rgb 0,0,255",
                                   "line 1000 500 1000 500 rgb 0,255,0"}));
}

TEST_F(PlotMoments, ReassignmentPassesDrawEveryLineInTheForegroundColour) {
    wc::plotAssignmentLines(t.run);
    EXPECT_EQ(t.view.plotOps, (Ops{"clear", "line 0 1000 0 1000", "line 1000 1000 1000 750",
                                   "line 1000 500 1000 500"}));
}

TEST_F(PlotMoments, AfterFirstDivideDrawsTheTextPictureThenLeavesTheDiscs) {
    wc::plotAfterFirstDivide(t.run, settings);
    EXPECT_EQ(t.view.plotOps,
              concat({{"persistent on", "show", "clear", "text position -100 -100",
                       "print line SMALL001: After 1st Divide",
                       "print line Raster Length:  500 , Line Fill %:  .5 ",
                       "print line Clusters:  3 , Before Noise:  1000 "},
                      kDiscsAndLines,
                      {"clear"},
                      kDiscs,
                      {"persistent off"}}));
}

TEST(PlotMomentsQuestion, PrintPlotIsAskedOnlyInSingleFileMode) {
    struct Case {
        bool singleFile, answer;
        Ops expected;
    };
    // The second and fourth rows differ from their neighbours only in the answer: it decides
    // whether a print follows the question, and has no effect when nothing is asked.
    const Case cases[] = {
        {true, true, {"first divide complete", "ask: Print Plot?", "plot: print"}},
        {true, false, {"first divide complete", "ask: Print Plot?"}},
        {false, true, {"first divide complete"}},
        {false, false, {"first divide complete"}},
    };
    for (const Case& c : cases) {
        // A new view per case starts with no events and no questions counted.
        HookView view;
        view.printPlotAnswer = c.answer;
        wc::WirecenterRun run(view, ".", [] { return 0.0; });
        fillSmallWirecenter(run);
        run.plot = wc::plotGeometry(run.grid);
        wc::RunSettings settings;
        settings.use_indFile = c.singleFile;

        wc::plotAfterFirstDivide(run, settings);
        // The question comes after the text picture and before the clear that ends it.
        Ops around;
        // The line of cell 4 ends the picture and is drawn once, so what follows it up to the next
        // clear is what happens between the picture and its removal.
        auto last = std::find(view.events.begin(), view.events.end(),
                              "plot: line 1000 500 1000 500");
        // Stops here if the line is missing, since stepping past end() in the loop below would be
        // undefined.
        ASSERT_NE(last, view.events.end());
        for (auto it = last + 1; it != view.events.end() && *it != "plot: clear"; ++it) {
            around.push_back(*it);
        }
        EXPECT_EQ(around, c.expected) << "single file " << c.singleFile << ", answer "
                                      << c.answer;
        EXPECT_EQ(view.printPlotQuestions, c.singleFile ? 1 : 0);
    }
}

TEST_F(PlotMoments, FinalSummaryPrintsItsLinesAndLeavesPersistentDrawingOn) {
    struct Case {
        bool fullOptimization;
        int64_t beginningNoise, currentNoise;
        Ops lines;
    };
    // Percent change is (before - after) / before: (1000 - 877) / 1000 gives 12.3, and (3 - 4) / 3
    // is rounded to -.3333 before it becomes -33.33.
    const Case cases[] = {
        {false, 1000, 877,
         {"print line SMALL001: Simple Reassignment,  Elapsed Time:  1.5 ",
          "print line Final Clusters:  3 , Number of Lines:  20 , Cost per Line:  296.6747 ",
          "print line Before Noise:  1000 , After Noise:  877 , Percent Change:  12.3 "}},
        {true, 3, 4,  // a rise in noise gives a negative change; -1/3 rounds to -.3333
         {"print line SMALL001: Full Optimization,  Elapsed Time:  1.5 ",
          "print line Final Clusters:  3 , Number of Lines:  20 , Cost per Line:  296.6747 ",
          "print line Before Noise:  3 , After Noise:  4 , Percent Change: -33.33 "}},
        {true, 0, 0,  // no noise line without a beginning noise
         {"print line SMALL001: Full Optimization,  Elapsed Time:  1.5 ",
          "print line Final Clusters:  3 , Number of Lines:  20 , Cost per Line:  296.6747 "}},
    };
    for (const Case& c : cases) {
        // The cases share one view, so the operations of the case before must go first.
        t.view.plotOps.clear();
        t.run.fullOptimizationChosen = c.fullOptimization;
        t.run.beginningNoise = c.beginningNoise;
        t.run.currentNoise = c.currentNoise;
        t.run.startTime = -90;  // the test clock stands at 0: one and a half minutes
        t.run.totalLines = 20;
        t.run.costPerLine = 296.6747;

        wc::plotFinalSummary(t.run);
        EXPECT_EQ(t.view.plotOps, concat({{"persistent on", "show", "clear",
                                           "text position -100 -100"},
                                          c.lines,
                                          kDiscsAndLines}));
    }
}

TEST_F(PlotMoments, ElapsedMinutesAreRoundedToFourDecimals) {
    wc::RecordingView view;
    wc::WirecenterRun run(view, ".", [] { return 100.0; });
    fillSmallWirecenter(run);
    run.plot = wc::plotGeometry(run.grid);
    run.startTime = 99;  // 1/60 minute = .016666..
    wc::plotFinalSummary(run);
    // Index 4 is the first printed line, after persistent on, show, clear and the text position.
    EXPECT_EQ(view.plotOps[4], "print line SMALL001: Simple Reassignment,  Elapsed Time:  .0167 ");
}

// A view whose plot window is the model, to see the layers the moments leave.
struct ModelView : wc::PlotModelView {
    void logLine(const std::string&) override {}
    void showStatus(const std::vector<std::string>&) override {}
    void clearPanels() override {}
    void showCode(const std::string&) override {}
    // Takes a copy at the hook, while the picture is still complete; the clear that follows would
    // leave just the discs to look at.
    void plotFirstDivideComplete() override { atFirstDivide = plotModel().printedLayer(); }
    wc::PlotLayer atFirstDivide;
};

// The cast makes the signed result of count_if comparable with the unsigned counts in the tests.
size_t countOf(const wc::PlotLayer& layer, wc::PlotOpKind kind) {
    return static_cast<size_t>(std::count_if(layer.begin(), layer.end(),
                                             [&](const wc::PlotOp& op) { return op.kind == kind; }));
}

TEST(PlotMomentsOnTheModel, LayersThroughAWirecenter) {
    using K = wc::PlotOpKind;
    ModelView view;
    wc::WirecenterRun run(view, ".", [] { return 0.0; });
    fillSmallWirecenter(run);
    wc::RunSettings settings;

    wc::plotStartWirecenter(run);
    wc::plotPopulatedCells(run);
    // A reference, so the checks below see the model as each later call leaves it.
    const wc::PlotModel& model = view.plotModel();
    EXPECT_TRUE(model.shown());
    EXPECT_EQ(model.scale(), (wc::PlotScale{-100, -100, 1100, 1100}));
    EXPECT_EQ(countOf(model.persistentLayer(), K::Disc), 4u);
    EXPECT_TRUE(model.transientLayer().empty());

    wc::plotCellsAndLines(run);  // a clustering pass draws on the transient layer
    EXPECT_EQ(model.persistentLayer().size(), 4u);
    // Four discs and three lines. The clear that opens the pass ran with persistent drawing off,
    // so the four discs of the persistent layer survived it.
    EXPECT_EQ(model.transientLayer().size(), 7u);

    wc::plotAfterFirstDivide(run, settings);
    // What a Yes would have printed: the three lines, discs and lines.
    EXPECT_EQ(countOf(view.atFirstDivide, K::Text), 3u);
    EXPECT_EQ(countOf(view.atFirstDivide, K::Disc), 4u);
    EXPECT_EQ(countOf(view.atFirstDivide, K::Line), 3u);
    // Afterwards only the discs stay, the background of the passes.
    EXPECT_EQ(model.persistentLayer().size(), 4u);
    EXPECT_EQ(countOf(model.persistentLayer(), K::Disc), 4u);
    EXPECT_TRUE(model.transientLayer().empty());
    EXPECT_FALSE(model.persistent());

    wc::plotAssignmentLines(run);
    wc::plotAssignmentLines(run, 1, 2);  // each pass replaces the lines of the one before
    // Three lines, not six, because the second pass starts with its own clear.
    EXPECT_EQ(model.transientLayer().size(), 3u);
    EXPECT_EQ(model.persistentLayer().size(), 4u);

    wc::plotFinalSummary(run);
    // Persistent drawing stays on after the summary, which is what lets the next wirecenter's
    // clear reach the persistent layer as well.
    EXPECT_TRUE(model.persistent());
    EXPECT_TRUE(model.transientLayer().empty());
    EXPECT_EQ(countOf(model.printedLayer(), K::Text), 3u);
    EXPECT_EQ(countOf(model.printedLayer(), K::Disc), 4u);
    EXPECT_EQ(countOf(model.printedLayer(), K::Line), 3u);

    // The next wirecenter's first clear erases the whole picture.
    wc::plotStartWirecenter(run);
    EXPECT_TRUE(model.printedLayer().empty());
}

}  // namespace
