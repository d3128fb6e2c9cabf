// The full optimisation: hand-derived moves, the limits of an element, the pass loop's
// budget and reports, and the fast stage against the plain transcription.
#include "optimize/full_optimization.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>

#include "app/run_driver.h"
#include "generator.h"
#include "raster/raster_stage.h"
#include "reference/full_optimization_literal.h"
#include "run/cluster_table.h"
#include "support/optimization_input.h"
#include "support/stage_compare.h"
#include "support/test_support.h"

namespace {

using wc::FullOptimizationMove;
using wc::kForbiddenMove;
using wctest::FeetLocation;

// Position in feet, line count and cluster number, as a test writes them down. A cell's place in
// the vector, counted from 1, is the cell number that the expected moves refer to.
struct PlacedCell {
    int x, y, lines, cluster;
};

// Cells with their clusters; centres at the cells' line-weighted mean unless given.
void setUp(wc::WirecenterRun& run, const std::vector<PlacedCell>& placed, int32_t distanceLimit,
           int32_t lineLimit) {
    std::vector<FeetLocation> feet;
    int32_t clusters = 0;
    for (const PlacedCell& p : placed) {
        feet.push_back({p.x, p.y, p.lines});
        // The highest cluster number sets the size of the table, and every number up to it gets a
        // centre below. A case therefore numbers its clusters from 1 without gaps.
        clusters = std::max(clusters, p.cluster);
    }
    run.cells = wctest::makeCells(feet);
    // Cells and clusters are numbered from 1 while the vector counts from 0, hence the k - 1.
    for (int32_t k = 1; k <= run.cellCount(); ++k) {
        run.cells[k].cluster = placed[static_cast<std::size_t>(k - 1)].cluster;
    }
    run.clusters = wc::ClusterTable(clusters);
    for (int32_t l = 1; l <= clusters; ++l) {
        // The centres have to be in place before computeNoise runs further down, since noise is
        // measured from them.
        wc::Centre c = wc::lineWeightedCentre(run.cells, l);
        run.clusters[l].x = c.x;
        run.clusters[l].y = c.y;
    }
    for (const wc::RasterCell& cell : run.cells) {
        run.clusters[cell.cluster].lines += cell.lines;
        ++run.clusters[cell.cluster].cellCount;
    }
    // This comes last because it needs the cells' clusters and the centres. It gives the stage its
    // starting noise: 33 + 20 = 53 for the hand case.
    run.currentNoise = wc::computeNoise(run.cells, run.clusters);
    run.effectiveDistanceLimit = distanceLimit;
    run.lineLimit = lineLimit;
}

// Builds the settings shared by the tests. The budget is text, as the setting holds it, and counts
// minutes: "0.5" stops the pass loop at 30 seconds. A test that wants every gaining move passes
// "1000".
wc::RunSettings settingsWithBudget(const std::string& optTime) {
    wc::RunSettings s;
    s.use_fullopt = true;
    s.use_auto = false;
    s.Opt_time = optTime;
    return s;
}

// Cluster 1 holds cells at 0, 10 and 30 (centre 13, noise 33), cluster 2 cells at 40 and
// 60 (centre 50, noise 20). Cell 3 leaving cluster 1 saves 33 - 10 = 23; joining cluster 2
// (centre 43) costs 13 + 3 + 17 - 20 = 13: a gain of 10, and no other move gains.
const std::vector<PlacedCell> kHandCase = {
    {0, 0, 1, 1}, {10, 0, 1, 1}, {30, 0, 1, 1}, {40, 0, 1, 2}, {60, 0, 1, 2}};

TEST(FullOptimization, HandCaseMakesTheDerivedMoveAndReportsIt) {
    wctest::TestRun t;
    setUp(t.run, kHandCase, 1000, 1000);
    ASSERT_EQ(t.run.currentNoise, 53);
    // The element at a cell's own cluster is the noise saved by taking it out; at another cluster
    // it is the noise added by putting it in. The gain of a move is the first less the second,
    // here 23 - 13 = 10.
    EXPECT_EQ(wc::noiseMatrixElement(t.run, 3, 1), 23);
    EXPECT_EQ(wc::noiseMatrixElement(t.run, 3, 2), 13);
    // Cell 1 at 0 would pull cluster 2 to centre 33, with noise 33 + 7 + 27 = 67 against 20
    // before.
    EXPECT_EQ(wc::noiseMatrixElement(t.run, 1, 2), 47);

    auto moves = wc::runFullOptimizationMoves(t.run, settingsWithBudget("2.5"));
    // A move reads cell, from, to, gain.
    ASSERT_EQ(moves, (std::vector<FullOptimizationMove>{{3, 1, 2, 10}}));
    EXPECT_EQ(t.run.cells[3].cluster, 2);
    EXPECT_EQ(t.run.currentNoise, 43);
    // Both clusters must be brought up to date by the move, not only the cell. Cluster 1 keeps 0
    // and 10 around centre 5, noise 10; cluster 2 has 30, 40 and 60 around 43, noise 33. Together
    // they give the 43 checked above.
    const wc::Cluster& from = t.run.clusters[1];
    const wc::Cluster& to = t.run.clusters[2];
    EXPECT_EQ((std::vector<int64_t>{from.x, from.y, from.lines, from.cellCount, from.noise}),
              (std::vector<int64_t>{5, 0, 2, 2, 10}));
    EXPECT_EQ((std::vector<int64_t>{to.x, to.y, to.lines, to.cellCount, to.noise}),
              (std::vector<int64_t>{43, 0, 3, 3, 33}));

    EXPECT_EQ(t.view.log, (std::vector<std::string>{"Computing noise matrix",
                                                    "Noise after full optimization:  43 "}));
    // The cleared panel, then the one pass that moved; pass 2 found nothing.
    ASSERT_EQ(t.view.statusHistory.size(), 2u);
    EXPECT_TRUE(t.view.statusHistory[0].empty());
    // The reduction is the gain over the starting noise: 10 / 53 = 18.87 percent.
    EXPECT_EQ(t.view.statusHistory[1],
              (std::vector<std::string>{"Pass:  1 ", "(From, To):  1  2 ", "Current noise:  43 ",
                                        "Percent noise reduction:  18.87 ", "Time for pass:  0 ",
                                        "Total minutes:  0 "}));
    EXPECT_EQ(t.run.optimizeSeconds, 0);
}

TEST(FullOptimization, EqualGainsGoToTheLowerCellThenTheLowerCluster) {
    // Cells 3 (at 40) and 5 (at -40) each gain 17 by joining the pair on their side.
    {
        // Cell 3 saves 80 - 40 = 40 by leaving and costs 33 - 10 = 23 by joining 60 and 70 around
        // centre 57, a gain of 17; cell 5 mirrors it. The winner goes to cluster 3 although cell 5
        // would go to cluster 2, so the cell number decides before the cluster number.
        wctest::TestRun t;
        setUp(t.run,
              {{60, 0, 1, 3}, {70, 0, 1, 3}, {40, 0, 1, 1}, {0, 0, 1, 1}, {-40, 0, 1, 1},
               {-60, 0, 1, 2}, {-70, 0, 1, 2}},
              1000, 1000);
        auto moves = wc::runFullOptimizationMoves(t.run, settingsWithBudget("0"));
        ASSERT_EQ(moves, (std::vector<FullOptimizationMove>{{3, 1, 3, 17}}));
    }
    // Cell 1 at the origin gains 37 by joining either pair, above or below it.
    {
        // Leaving saves the whole 100 of cluster 1. Joining either pair moves its centre to 37
        // feet from the origin and costs 13 + 23 + 37 - 10 = 63, so the gain is 37. Cluster 3 has
        // the lower cell numbers here, which shows that the tie goes by cluster number and not by
        // the order of the cells.
        wctest::TestRun t;
        setUp(t.run,
              {{0, 0, 1, 1}, {100, 0, 1, 1}, {0, -50, 1, 3}, {0, -60, 1, 3}, {0, 50, 1, 2},
               {0, 60, 1, 2}},
              1000, 1000);
        auto moves = wc::runFullOptimizationMoves(t.run, settingsWithBudget("0"));
        ASSERT_EQ(moves, (std::vector<FullOptimizationMove>{{1, 1, 2, 37}}));
    }
}

TEST(FullOptimization, AGainOfZeroIsNeverMadeAndNothingIsReported) {
    // Cells 2 and 3 could each change sides at no gain.
    wctest::TestRun t;
    setUp(t.run, {{0, 0, 1, 1}, {10, 0, 1, 1}, {20, 0, 1, 2}, {30, 0, 1, 2}}, 1000, 1000);
    // Leaving cluster 1 saves its noise of 10, as one cell remains. Joining makes 10, 20 and 30
    // around centre 20, noise 20 against 10, so it costs 10 as well.
    EXPECT_EQ(wc::noiseMatrixElement(t.run, 2, 1) - wc::noiseMatrixElement(t.run, 2, 2), 0);
    // Copies of both tables from before the stage, to show that a stage without moves leaves every
    // cell and cluster as it was.
    const wc::CellTable cells = t.run.cells;
    const wc::ClusterTable clusters = t.run.clusters;
    auto moves = wc::runFullOptimizationMoves(t.run, settingsWithBudget("2.5"));
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(t.run.cells, cells);
    EXPECT_EQ(t.run.clusters, clusters);
    EXPECT_EQ(t.view.log, (std::vector<std::string>{"Computing noise matrix",
                                                    "Noise after full optimization:  20 "}));
    // One empty panel, from the clearing at the start. The pass that finds no gain adds none.
    EXPECT_EQ(t.view.statusHistory, (std::vector<std::vector<std::string>>{{}}));
}

TEST(FullOptimization, ASingleClusterOrSingleCellClustersGiveNoMove) {
    for (int32_t clusterOfSecond : {1, 2}) {
        wctest::TestRun t;
        std::vector<PlacedCell> cells = {{0, 0, 1, 1}, {500, 0, 3, clusterOfSecond}};
        // The third cell gives the single cluster some noise to lose, so the empty result comes
        // from having nowhere to move to and not from a noise of zero.
        if (clusterOfSecond == 1) cells.push_back({900, 0, 1, 1});
        setUp(t.run, cells, 100000, 100000);
        auto moves = wc::runFullOptimizationMoves(t.run, settingsWithBudget("2.5"));
        EXPECT_TRUE(moves.empty()) << clusterOfSecond;
        // Noise counts the distance once per line. The centre is (3 * 500 + 900) / 5 = 480, so the
        // noise is 480 + 3 * 20 + 420 = 960. Two lone cells sit on their own centres and give 0.
        EXPECT_EQ(t.view.log.back(),
                  clusterOfSecond == 1 ? "Noise after full optimization:  960 "
                                       : "Noise after full optimization:  0 ");
    }
    // A lone cell's removal is forbidden.
    wctest::TestRun t;
    setUp(t.run, {{0, 0, 1, 1}, {500, 0, 3, 2}}, 100000, 100000);
    EXPECT_EQ(wc::noiseMatrixElement(t.run, 1, 1), kForbiddenMove);
    EXPECT_EQ(wcref::literalNoiseMatrixElement(t.run, 1, 1), kForbiddenMove);
}

// The limits of one element, for the moving cell and for the cells that stay: a value
// equal to the limit is allowed, one more is forbidden.
struct LimitCase {
    const char* what;
    std::vector<PlacedCell> cells;
    // The element asked for. When the cluster is the cell's own, the case tests leaving; otherwise
    // it tests joining.
    int32_t cell, cluster;
    int32_t distanceLimit, lineLimit;
    int64_t expected;
};

TEST(FullOptimization, ElementLimitsAllowEqualAndForbidOneMore) {
    const int64_t F = kForbiddenMove;
    // Joining: cell 1 (1 line at 100) to cell 3 (10 lines at 0): centre 9, the moving cell
    // 91 away, the staying one 9.
    const std::vector<PlacedCell> farMover = {{100, 0, 1, 1}, {120, 0, 1, 1}, {0, 0, 10, 2}};
    // Joining: cell 1 (10 lines at 40) to cells at 0 and 100: centre 42, the mover 2 away,
    // the staying cells 42 and 58 (noise 120 against 100 before).
    const std::vector<PlacedCell> farStayer = {{40, 0, 10, 1}, {41, 0, 1, 1}, {0, 0, 1, 2},
                                               {100, 0, 1, 2}};
    // Leaving: cell 3 from cells at 0 and 10 (centre 13, noise 33): the rest 5 away each.
    const std::vector<PlacedCell> leaving = {{0, 0, 1, 1}, {10, 0, 1, 1}, {30, 0, 1, 1}};
    // In each row the limit not under test is far out of reach, so a single limit decides the
    // outcome. The leaving rows also show that only the cluster as it would be after the move is
    // tested: its cells stand up to 17 from the centre beforehand, yet a limit of 5 is enough.
    const std::vector<LimitCase> cases = {
        {"moving cell at the distance limit", farMover, 1, 2, 91, 1000, 91 + 90},
        {"moving cell one foot beyond", farMover, 1, 2, 90, 1000, F},
        {"staying cell at the distance limit", farStayer, 1, 2, 58, 1000, 20},
        {"staying cell one foot beyond", farStayer, 1, 2, 57, 1000, F},
        {"lines equal to the line limit", farStayer, 1, 2, 1000, 12, 20},
        {"one line above the line limit", farStayer, 1, 2, 1000, 11, F},
        {"leaving: rest at the distance limit", leaving, 3, 1, 5, 1000, 23},
        {"leaving: rest one foot beyond", leaving, 3, 1, 4, 1000, F},
        // A cluster above the line limit can still give a cell away.
        {"leaving a cluster above the line limit", leaving, 3, 1, 1000, 1, 23},
    };
    // The fast form and the plain transcription are both held to the hand-derived value, so an
    // error shared by the two would still show.
    for (const LimitCase& c : cases) {
        wctest::TestRun t;
        setUp(t.run, c.cells, c.distanceLimit, c.lineLimit);
        EXPECT_EQ(wc::noiseMatrixElement(t.run, c.cell, c.cluster), c.expected) << c.what;
        EXPECT_EQ(wcref::literalNoiseMatrixElement(t.run, c.cell, c.cluster), c.expected)
            << c.what;
    }
}

TEST(FullOptimization, TheLineLimitDecidesTheHandCaseMove) {
    // Cluster 2 has 2 lines; with cell 3 it has 3.
    for (int32_t limit : {3, 2}) {
        wctest::TestRun t;
        setUp(t.run, kHandCase, 1000, limit);
        auto moves = wc::runFullOptimizationMoves(t.run, settingsWithBudget("2.5"));
        // At limit 2 the opposite direction is closed too, as any cell joining cluster 1 would
        // bring it to 4 lines. No move is left at all.
        EXPECT_EQ(moves.size(), limit == 3 ? 1u : 0u) << limit;
    }
}

TEST(FullOptimization, NoPercentLineOnceTheNoiseIsZero) {
    // Coincident cells: cell 1 joining cell 4 (or cell 2 joining cell 3, a later cell) leaves
    // no noise at all.
    wctest::TestRun t;
    setUp(t.run, {{0, 0, 1, 1}, {10, 0, 1, 1}, {10, 0, 1, 2}, {0, 0, 1, 1}}, 1000, 1000);
    t.run.cells[4].cluster = 3;
    t.run.clusters.push_back({});
    t.run.clusters[1] = {};
    t.run.clusters[3] = {};
    for (const wc::RasterCell& cell : t.run.cells) {
        t.run.clusters[cell.cluster].lines += cell.lines;
        ++t.run.clusters[cell.cluster].cellCount;
    }
    for (int32_t l = 1; l <= 3; ++l) {
        wc::Centre c = wc::lineWeightedCentre(t.run.cells, l);
        t.run.clusters[l].x = c.x;
        t.run.clusters[l].y = c.y;
    }
    // Clusters: {0, 10}, {10}, {0}.
    t.run.currentNoise = wc::computeNoise(t.run.cells, t.run.clusters);
    ASSERT_EQ(t.run.currentNoise, 10);
    auto moves = wc::runFullOptimizationMoves(t.run, settingsWithBudget("2.5"));
    // Cells 1 and 2 each gain the whole 10, and the lower cell wins. Cell 1 then shares a position
    // with cell 4 in cluster 3 and cell 2 is alone, so the noise is 0 and no second move can gain.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(t.run.currentNoise, 0);
    EXPECT_EQ(t.view.statusHistory.back(),
              (std::vector<std::string>{"Pass:  1 ", "(From, To):  1  3 ", "Current noise:  0 ",
                                        "Time for pass:  0 ", "Total minutes:  0 "}));
}

// A generated wirecenter that the plain transcription takes through at least four moves.
void manyMoveInput(wc::WirecenterRun& run) {
    // Seeded anew on every call, so each call builds the same wirecenter and runs under different
    // settings can be compared.
    std::mt19937 rng(7);
    wctest::OptimizationInputShape shape;
    shape.columns = 12;
    shape.rows = 9;
    shape.blockCells = 4;
    makeOptimizationInput(run, shape, rng);
}

TEST(FullOptimization, ABudgetOfNothingStillRunsOnePass) {
    size_t converged = 0;
    {
        wctest::TestRun t;
        manyMoveInput(t.run);
        converged = wc::runFullOptimizationMoves(t.run, settingsWithBudget("1000")).size();
        // Guards the checks below: with at least four moves to be had, stopping after one is the
        // work of the budget and not of a lack of gains.
        ASSERT_GE(converged, 4u);
    }
    for (const char* budget : {"0", "-3", "abc", ""}) {
        wctest::TestRun t;
        manyMoveInput(t.run);
        auto moves = wc::runFullOptimizationMoves(t.run, settingsWithBudget(budget));
        EXPECT_EQ(moves.size(), 1u) << budget;
        // The cleared panel and the panel of the one pass.
        EXPECT_EQ(t.view.statusHistory.size(), 2u) << budget;
    }
}

TEST(FullOptimization, TheBudgetAndTheMinutesCountFromTheFirstPass) {
    // A clock that moves 6 seconds at every reading. Readings: start 6; pass 1 at 12,
    // 18 and 24, budget check at 30 (24 s < 30 s: go on); pass 2 at 36, 42 and 48, check
    // at 54 (48 s: stop); optimizeSeconds at 60. Filling the matrix reads no clock.
    wctest::TestRun t;
    double now = 1000;  // no reading is taken before the stage starts
    // The run writes to t.view but reads the clock given here. The clock holds now by reference,
    // so setting it to 0 afterwards makes the first reading of the stage 6.
    wc::WirecenterRun run(t.view, t.run.folder, [&now] { return now += 6; });
    now = 0;
    manyMoveInput(run);
    auto moves = wc::runFullOptimizationMoves(run, settingsWithBudget("0.5"));
    ASSERT_EQ(moves.size(), 2u);
    // The last reading less the first, 60 - 6. It includes the budget checks, so it is longer than
    // the 42 seconds that the last panel reports.
    EXPECT_EQ(run.optimizeSeconds, 54);
    const auto& pass1 = t.view.statusHistory[1];
    const auto& pass2 = t.view.statusHistory[2];
    // Indexed from the end, where the two time lines stand. The pass takes 18 - 12 = 6 seconds, .1
    // minutes; the total is 24 - 6 = 18 seconds, .3 minutes. In pass 2 the total is 48 - 6 = 42
    // seconds, .7 minutes.
    EXPECT_EQ(pass1.end()[-2], "Time for pass:  .1 ");
    EXPECT_EQ(pass1.end()[-1], "Total minutes:  .3 ");
    EXPECT_EQ(pass2.end()[-2], "Time for pass:  .1 ");
    EXPECT_EQ(pass2.end()[-1], "Total minutes:  .7 ");
}

TEST(FullOptimization, APassCountReplacesTheTimeBudget) {
    for (long passes : {1L, 3L, 0L}) {
        wctest::TestRun t;
        manyMoveInput(t.run);
        // A time budget of 0 alone would stop after one pass, so the three moves for a count of 3
        // can only come from the count. A count of 0 still gives one pass.
        wc::RunSettings s = settingsWithBudget("0");
        s.optPasses = passes;
        auto moves = wc::runFullOptimizationMoves(t.run, s);
        EXPECT_EQ(moves.size(), static_cast<size_t>(std::max(passes, 1L))) << passes;
    }
}

TEST(FullOptimization, OptimizeSecondsStartsAtZeroForTheNextWirecenter) {
    wctest::TestRun t;
    double now = 0;
    // The clock has to advance, or optimizeSeconds would be 0 before startWirecenter and the reset
    // would prove nothing.
    wc::WirecenterRun run(t.view, t.run.folder, [&now] { return now += 1; });
    manyMoveInput(run);
    wc::runFullOptimization(run, settingsWithBudget("1000"));
    EXPECT_GT(run.optimizeSeconds, 0);
    wc::startWirecenter(run, "NEXT0001.in");
    EXPECT_EQ(run.optimizeSeconds, 0);
}

TEST(FullOptimization, MakePlotAddsTheColourLine) {
    wctest::TestRun t;
    setUp(t.run, kHandCase, 1000, 1000);
    wc::RunSettings s = settingsWithBudget("2.5");
    s.make_plot = true;
    wc::runFullOptimization(t.run, s);
    // The colour line stands between the matrix line and the final noise.
    EXPECT_EQ(t.view.log, (std::vector<std::string>{"Computing noise matrix",
                                                    "From is blue, To is green.",
                                                    "Noise after full optimization:  43 "}));
}

TEST(FullOptimization, ProgressLineEveryHundredCells) {
    wctest::TestRun t;
    std::mt19937 rng(3);
    wctest::OptimizationInputShape shape;
    shape.columns = 25;
    shape.rows = 10;
    shape.populated = 1.0;  // 250 cells
    makeOptimizationInput(t.run, shape, rng);
    wc::runFullOptimization(t.run, settingsWithBudget("0"));
    // At least three, because a panel for the single pass may follow the two progress lines. Those
    // fall at cells 100 and 200 of 250, that is 40 and 80 percent.
    ASSERT_GE(t.view.statusHistory.size(), 3u);
    EXPECT_TRUE(t.view.statusHistory[0].empty());
    EXPECT_EQ(t.view.statusHistory[1], (std::vector<std::string>{"Percent completed:  40 "}));
    EXPECT_EQ(t.view.statusHistory[2], (std::vector<std::string>{"Percent completed:  80 "}));
}

// The tables after the stage agree with their cells, and no cluster is lost.
void expectConsistent(const wc::WirecenterRun& run, int32_t clustersBefore) {
    ASSERT_EQ(run.clusterCount(), clustersBefore);
    // The noise is computed again from the final cells on a copy, as the run itself is const. It
    // must equal the total that the stage kept through its moves.
    wc::ClusterTable recount = run.clusters;
    int64_t total = wc::computeNoise(run.cells, recount);
    EXPECT_EQ(total, run.currentNoise);
    std::vector<int32_t> cellsOf(static_cast<size_t>(clustersBefore) + 1, 0);
    for (const wc::RasterCell& cell : run.cells) ++cellsOf[static_cast<size_t>(cell.cluster)];
    for (int32_t l = 1; l <= clustersBefore; ++l) {
        // Holds because a lone cell may not leave its cluster, so no move can empty one.
        EXPECT_GT(cellsOf[static_cast<size_t>(l)], 0) << l;
    }
}

// Runs both forms on copies of one input and compares everything they leave behind.
void compareForms(const std::function<void(wc::WirecenterRun&)>& make,
                  const wc::RunSettings& settings, const std::string& label) {
    wctest::TestRun fast, literal;
    // The input is made twice, so make must give the same result on every call; the callers seed
    // their generator inside it for that reason.
    make(fast.run);
    make(literal.run);
    const int32_t clusters = fast.run.clusterCount();
    // Every element is compared on the starting state first. A difference is then reported by cell
    // and cluster, before it can show up only as a different list of moves.
    for (int32_t g = 1; g <= fast.run.cellCount(); ++g) {
        for (int32_t l = 1; l <= clusters; ++l) {
            ASSERT_EQ(wc::noiseMatrixElement(fast.run, g, l),
                      wcref::literalNoiseMatrixElement(literal.run, g, l))
                << label << " cell " << g << " cluster " << l;
        }
    }
    auto fastMoves = wc::runFullOptimizationMoves(fast.run, settings);
    auto literalMoves = wcref::literalFullOptimization(literal.run, settings);
    ASSERT_EQ(fastMoves, literalMoves) << label;
    EXPECT_TRUE(wctest::sameOutcome(fast, literal)) << label;
    expectConsistent(fast.run, clusters);
}

TEST(FullOptimization, FastMatchesLiteralOnManySmallWirecenters) {
    const char* many = std::getenv("WCLUSTER_MANY_SEEDS");  // for a longer search
    const int count = many ? std::atoi(many) : 400;
    std::mt19937 seeds(20261222);
    for (int i = 0; i < count; ++i) {
        unsigned seed = seeds();
        // The shape and the input both start from this one seed, so the number in a failure's
        // label is enough to rebuild the wirecenter.
        std::mt19937 shapeRng(seed);
        wctest::OptimizationInputShape shape = wctest::randomSmallShape(shapeRng);
        wc::RunSettings s = settingsWithBudget("1000");
        // Every fifth run, beginning with the first, also compares the two forms with the colour
        // line switched on.
        s.make_plot = (i % 5 == 0);
        compareForms(
            [&](wc::WirecenterRun& run) {
                std::mt19937 rng(seed);
                makeOptimizationInput(run, shape, rng);
            },
            s, "seed " + std::to_string(seed));
        // A failed ASSERT in compareForms leaves only that function, so the loop has to stop
        // itself or it would go on through the remaining seeds.
        if (HasFatalFailure()) return;
    }
}

TEST(FullOptimization, FastMatchesLiteralOnLargerWirecenters) {
    struct Large {
        const char* what;
        int32_t rasterLength, maxLines, nearestRounds, centreJitter, distanceLimit, lineLimit;
    };
    const std::vector<Large> cases = {
        {"blocks as they are", 100, 40, 0, 0, 1000000, 1000000},
        {"settled, distance pressure", 100, 40, 2, 0, 700, 1000000},
        {"settled, both limits", 100, 40, 2, 0, 700, 400},
        {"heavy cells, far apart, centres off", 2000, 1500, 1, 3000, 1000000, 1000000},
    };
    unsigned seed = 0;
    for (const Large& c : cases) {
        wctest::OptimizationInputShape shape;
        shape.columns = 30;
        shape.rows = 25;
        shape.populated = 0.7;
        shape.townCentre = true;
        shape.blockCells = 5;
        shape.rasterLength = c.rasterLength;
        shape.maxLines = c.maxLines;
        shape.nearestRounds = c.nearestRounds;
        shape.centreJitter = c.centreJitter;
        shape.effectiveDistanceLimit = c.distanceLimit;
        shape.lineLimit = c.lineLimit;
        // Raised before the call, so each case has a seed of its own while both inputs within a
        // case share it.
        ++seed;
        compareForms(
            [&](wc::WirecenterRun& run) {
                std::mt19937 rng(seed);
                makeOptimizationInput(run, shape, rng);
            },
            settingsWithBudget("1000"), c.what);
    }
}

TEST(FullOptimization, FastMatchesLiteralOnGeneratedWirecenters) {
    // Generated location files through the raster stage, clustered by blocks of about a
    // mile, under the default limits.
    wctest::TempFolder folder;
    for (wcgen::Shape shape : {wcgen::Shape::urban, wcgen::Shape::rural}) {
        wcgen::WirecenterRecipe recipe;
        recipe.seed = 11;
        recipe.shape = shape;
        recipe.targetCells = 250;
        wcgen::writeWirecenter(folder.path(), recipe);
        compareForms(
            [&](wc::WirecenterRun& run) {
                // The raster stage runs in a test run of its own and only its cells and limits are
                // copied over. Its log and panels therefore stay out of the outcomes being
                // compared.
                wctest::TestRun raster(folder.path());
                // The code comes from the same shape and seed as the recipe that wrote the files,
                // so both calls build their raster from the same wirecenter.
                raster.run.code = wcgen::defaultCode(recipe.shape, recipe.seed);
                wc::buildRaster(raster.run, wc::RunSettings{});
                run.cells = raster.run.cells;
                run.effectiveDistanceLimit = raster.run.effectiveDistanceLimit;
                run.lineLimit = raster.run.lineLimit;
                wctest::clusterByBlocks(run, 5000, 1);
            },
            settingsWithBudget("1000"), wcgen::shapeName(shape));
    }
}

}  // namespace
