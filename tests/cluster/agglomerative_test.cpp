#include "cluster/agglomerative.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/numbers.h"
#include "reference/agglomerative_literal.h"
#include "run/run_settings.h"
#include "support/agglomerative_support.h"
#include "support/stage_compare.h"
#include "support/test_support.h"

namespace {

using wc::AgglomerativeStep;
using wctest::FeetLocation;

// What one form left behind, with its passes' pairs and the log panel.
struct Outcome : wctest::StageOutcome {
    std::vector<AgglomerativeStep> trace;
    std::vector<std::string> log;
};

// Runs one form of the method on the cells, with a clock that moves by 0.375 s per reading
// so that the time lines show something.
template <typename Method>
Outcome runForm(Method method, const wc::CellTable& cells, int32_t E, int32_t lineLimit,
                bool plot = false) {
    wctest::TestRun t;
    double now = 1000;
    t.run.clock = [now]() mutable { return now += 0.375; };
    t.run.cells = cells;
    t.run.effectiveDistanceLimit = E;
    t.run.lineLimit = lineLimit;
    wc::RunSettings settings;
    settings.use_aglomerative = true;
    settings.make_plot = plot;
    Outcome out;
    method(t.run, settings, &out.trace);
    static_cast<wctest::StageOutcome&>(out) = wctest::outcomeOf(t);
    out.log = t.view.log;
    return out;
}

Outcome runFast(const wc::CellTable& cells, int32_t E, int32_t lineLimit, bool plot = false) {
    return runForm(
        [](wc::WirecenterRun& run, const wc::RunSettings& s, std::vector<AgglomerativeStep>* tr) {
            wc::runAgglomerativeMethod(run, s, tr);
        },
        cells, E, lineLimit, plot);
}

Outcome runLiteral(const wc::CellTable& cells, int32_t E, int32_t lineLimit, bool plot = false) {
    return runForm(
        [](wc::WirecenterRun& run, const wc::RunSettings& s, std::vector<AgglomerativeStep>* tr) {
            wcref::runAgglomerativeLiteral(run, s, tr);
        },
        cells, E, lineLimit, plot);
}

// A cluster row as the method leaves it: centre, lines and cell count, the rest zero.
wc::Cluster row(int32_t x, int32_t y, int32_t lines, int16_t cellCount) {
    wc::Cluster c;
    c.x = x;
    c.y = y;
    c.lines = lines;
    c.cellCount = cellCount;
    return c;
}

wc::CellTable cellsOf(const std::vector<FeetLocation>& cells) { return wctest::makeCells(cells); }

std::vector<std::string> finalStatus(const Outcome& o) { return o.statusHistory.back(); }

// What a comparison run went through, so the generated cases can be shown to reach
// every kind of step.
struct Coverage {
    int lineRefusals = 0;      // refused pairs whose lines exceed the limit
    int distanceRefusals = 0;  // refused cell-cluster or cluster pairs within the limit
    int clusterMerges = 0;
    int reallowed = 0;         // a refused pair chosen again after its cluster changed
    int ties = 0;              // passes whose pair had the same distance as the one before
};

void tally(const Outcome& o, const wc::CellTable& cells, int32_t lineLimit, Coverage& cov) {
    const int32_t N = cells.size();
    // Lines of every node as the passes go.
    std::vector<int64_t> lines(static_cast<std::size_t>(N + N / 2) + 1, 0);
    for (int32_t i = 1; i <= N; ++i) lines[static_cast<std::size_t>(i)] = cells[i].lines;
    std::vector<AgglomerativeStep> refusedBefore;
    int32_t created = 0;
    for (std::size_t s = 0; s < o.trace.size(); ++s) {
        const AgglomerativeStep& step = o.trace[s];
        if (s > 0 && step.distance == o.trace[s - 1].distance) ++cov.ties;
        int64_t sum = lines[static_cast<std::size_t>(step.a)] + lines[static_cast<std::size_t>(step.b)];
        for (const AgglomerativeStep& r : refusedBefore) {
            if (r.a == step.a && r.b == step.b) ++cov.reallowed;
        }
        if (!step.joined) {
            if (sum > lineLimit) {
                ++cov.lineRefusals;
            } else {
                ++cov.distanceRefusals;
            }
            refusedBefore.push_back(step);
            continue;
        }
        if (step.b <= N) {
            ++created;
            lines[static_cast<std::size_t>(N + created)] = sum;
        } else {
            if (step.a > N) ++cov.clusterMerges;
            lines[static_cast<std::size_t>(step.a > N ? step.a : step.b)] = sum;
        }
    }
}

void expectSame(const Outcome& fast, const Outcome& literal, const std::string& label) {
    ASSERT_EQ(fast.trace, literal.trace) << label;
    EXPECT_TRUE(wctest::sameOutcome(fast, literal)) << label;
}

TEST(AgglomerativeMethod, MatchesTheLiteralFormOnGeneratedCells) {
    Coverage cov;
    int cases = 0;
    for (uint32_t seed = 1; seed <= 600; ++seed) {
        wctest::GridCellsOptions options;
        options.count = 2 + static_cast<int>(seed * 7 % 45);
        options.side = 4 + static_cast<int>(seed % 6);
        while (options.side * options.side < options.count) ++options.side;
        options.spacing = 100;
        options.jitter = seed % 3 == 0 ? 30 : 0;  // two in three on the exact grid
        options.maxLines = 1 + static_cast<int>(seed % 4) * 10;
        int32_t E, lineLimit;
        if (seed % 4 == 1) {
            // Cells packed closely against a small limit, a third of them heavy: the
            // tentative centres move a lot, so pairs refused for the distance come back
            // and are joined once their cluster has changed.
            options.count = 4 + static_cast<int>(seed % 9);
            options.side = 10 + static_cast<int>(seed % 5);
            options.spacing = 1;
            options.jitter = 0;
            options.heavyPercent = 33;
            options.heavyLines = 30;
            options.maxLines = 1;
            E = 8 + static_cast<int32_t>(seed % 5);
            lineLimit = seed % 3 == 0 ? 40 : 2000;
        } else if (seed % 2 == 0) {
            // Limits from "nothing joins" to "everything may", lines from tight to loose:
            // many refusals for the line limit.
            E = static_cast<int32_t>(seed % 9) * 75 - 50;
            lineLimit = 1 + static_cast<int32_t>((seed / 9) % 6) * 12;
        } else {
            // Heavy cells pull tentative centres away from a cluster's far cells: refusals
            // for the distance, and joins after the cluster has changed.
            options.heavyPercent = 10 + static_cast<int>(seed % 4) * 10;
            options.heavyLines = 200;
            E = 120 + static_cast<int32_t>(seed % 7) * 40;
            lineLimit = seed % 5 == 0 ? 300 : 2000;
        }
        wc::CellTable cells = wctest::gridCells(seed, options);
        std::string label = "seed " + std::to_string(seed) + ", E " + std::to_string(E) +
                            ", limit " + std::to_string(lineLimit);
        Outcome fast = runFast(cells, E, lineLimit);
        Outcome literal = runLiteral(cells, E, lineLimit);
        expectSame(fast, literal, label);
        tally(literal, cells, lineLimit, cov);
        ++cases;
    }
    // The generated cases reach every kind of step.
    EXPECT_GT(cov.lineRefusals, 100);
    EXPECT_GT(cov.distanceRefusals, 100);
    EXPECT_GT(cov.clusterMerges, 100);
    EXPECT_GT(cov.reallowed, 100);
    EXPECT_GT(cov.ties, 500);
    std::printf("%d cases: %d line refusals, %d distance refusals, %d cluster merges, "
                "%d pairs chosen again, %d tied passes\n",
                cases, cov.lineRefusals, cov.distanceRefusals, cov.clusterMerges,
                cov.reallowed, cov.ties);
}

TEST(AgglomerativeMethod, MatchesTheLiteralFormInAnyCellOrderWithSharedPositions) {
    // Cells in no particular order, many at the same position (distance 0), on a coarse
    // lattice of unequal steps; limits anywhere from nothing to everything.
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        const int n = 2 + static_cast<int>(rng() % 60);
        const int span = 1 + static_cast<int>(rng() % 40);
        std::vector<FeetLocation> cells;
        for (int i = 0; i < n; ++i) {
            const int x = static_cast<int>(rng() % span) * 7 - 50;
            const int y = static_cast<int>(rng() % span) * 5;
            // One draw a statement: the order of two in one expression is the compiler's.
            const auto draw = rng();
            cells.push_back({x, y, static_cast<int>(1 + draw % (1 + rng() % 40))});
        }
        const int32_t E = static_cast<int32_t>(rng() % 120) - 10;
        const int32_t lineLimit = static_cast<int32_t>(rng() % 200);
        wc::CellTable table = cellsOf(cells);
        expectSame(runFast(table, E, lineLimit), runLiteral(table, E, lineLimit),
                   "round " + std::to_string(round));
    }
}

TEST(AgglomerativeMethod, MatchesTheLiteralFormOnLargerWirecenters) {
    struct Case {
        int cells;
        int32_t E, lineLimit;
    };
    // The default limits, a tight line limit with many refusals, and a small distance
    // limit; each on a wirecenter of towns and on an exact grid.
    for (const Case& c : {Case{300, 4000, 400}, Case{300, 6000, 60}, Case{250, 900, 2000}}) {
        for (uint32_t seed : {11u, 12u}) {
            wc::CellTable cells;
            if (seed == 11) {
                cells = wctest::wirecenterCells(seed, c.cells);
            } else {
                wctest::GridCellsOptions options;
                options.count = c.cells;
                options.side = 25;
                options.spacing = 500;
                options.maxLines = 30;
                cells = wctest::gridCells(seed, options);
            }
            std::string label = std::to_string(cells.size()) + " cells, seed " +
                                std::to_string(seed) + ", E " + std::to_string(c.E);
            expectSame(runFast(cells, c.E, c.lineLimit), runLiteral(cells, c.E, c.lineLimit),
                       label);
        }
    }
}

TEST(AgglomerativeMethod, NothingBelowTheLimitLeavesOneClusterPerCell) {
    // Also a limit of 0 or below: no distance is smaller.
    for (int32_t E : {100, 0, -5}) {
        wc::CellTable cells = cellsOf({{0, 0, 3}, {100, 0, 4}, {0, 300, 5}});
        Outcome o = runFast(cells, E, 2000);
        EXPECT_TRUE(o.trace.empty());
        ASSERT_EQ(o.statusHistory.size(), 1u);
        std::string e = wc::numberText(E);
        EXPECT_EQ(finalStatus(o),
                  (std::vector<std::string>{"Final Pass:  1    ", "Nodes:  3 ", "Cells:  3 ",
                                            "Clusters:  0 ", "minDist: " + e + " ",
                                            "Total minutes for clustering:  .0125 "}));
        EXPECT_EQ(o.log, std::vector<std::string>{"Clustering, using Aglomerative method."});
        ASSERT_EQ(o.clusters.size(), 3);
        for (int32_t i = 1; i <= 3; ++i) {
            EXPECT_EQ(o.cells[i].cluster, i);
            EXPECT_EQ(o.clusters[i].x, cells[i].x);
            EXPECT_EQ(o.clusters[i].y, cells[i].y);
            EXPECT_EQ(o.clusters[i].lines, cells[i].lines);
            EXPECT_EQ(o.clusters[i].cellCount, 1);
            EXPECT_EQ(o.clusters[i].noise, 0);
        }
    }
}

TEST(AgglomerativeMethod, OneCellIsOneCluster) {
    Outcome o = runFast(cellsOf({{40, -20, 7}}), 18000, 2000);
    EXPECT_EQ(o.statusHistory.size(), 1u);
    EXPECT_EQ(o.statusHistory[0][0], "Final Pass:  1    ");
    ASSERT_EQ(o.clusters.size(), 1);
    EXPECT_EQ(o.clusters[1], row(40, -20, 7, 1));
    EXPECT_EQ(o.cells[1].cluster, 1);
}

TEST(AgglomerativeMethod, PassStatusShowsEveryPassAndItsTime) {
    // Two cells 10 feet apart with 3 and 7 lines: joined under a limit of exactly 10.
    Outcome joined = runFast(cellsOf({{0, 0, 3}, {10, 0, 7}}), 11, 10);
    ASSERT_EQ(joined.statusHistory.size(), 2u);
    EXPECT_EQ(joined.statusHistory[0],
              (std::vector<std::string>{"Current Pass:  1 ", "Nodes:  1 ", "Cells:  0 ",
                                        "Clusters:  1 ", "minDist:  10 ",
                                        "Time for pass:  .375 "}));
    EXPECT_EQ(joined.statusHistory[1][0], "Final Pass:  2    ");
    EXPECT_EQ(joined.statusHistory[1][4], "minDist:  11 ");
    // Readings: start, pass 1 start and end, pass 2 start, final: 4 steps of 0.375 s.
    EXPECT_EQ(joined.statusHistory[1][5], "Total minutes for clustering:  .025 ");
    ASSERT_EQ(joined.clusters.size(), 1);
    // (0 * 3 + 10 * 7) / 10 = 7.
    EXPECT_EQ(joined.clusters[1], row(7, 0, 10, 2));

    // One line more than the limit: the pair is refused, and the pass still counts and
    // shows the refused pair's distance.
    Outcome refused = runFast(cellsOf({{0, 0, 3}, {10, 0, 7}}), 11, 9);
    ASSERT_EQ(refused.statusHistory.size(), 2u);
    EXPECT_EQ(refused.statusHistory[0],
              (std::vector<std::string>{"Current Pass:  1 ", "Nodes:  2 ", "Cells:  2 ",
                                        "Clusters:  0 ", "minDist:  10 ",
                                        "Time for pass:  .375 "}));
    EXPECT_EQ(refused.statusHistory[1][0], "Final Pass:  2    ");
    EXPECT_EQ(refused.trace, (std::vector<AgglomerativeStep>{{1, 2, 10, false}}));
    EXPECT_EQ(refused.clusters.size(), 2);
}

TEST(AgglomerativeMethod, APairAtExactlyTheLimitIsNeverChosen) {
    Outcome at = runFast(cellsOf({{0, 0, 1}, {60, 40, 1}}), 100, 2000);
    EXPECT_TRUE(at.trace.empty());
    EXPECT_EQ(at.clusters.size(), 2);
    Outcome below = runFast(cellsOf({{0, 0, 1}, {60, 40, 1}}), 101, 2000);
    EXPECT_EQ(below.trace, (std::vector<AgglomerativeStep>{{1, 2, 100, true}}));
    // (30, 20) exactly; one cluster.
    ASSERT_EQ(below.clusters.size(), 1);
    EXPECT_EQ(below.clusters[1].x, 30);
    EXPECT_EQ(below.clusters[1].y, 20);
}

TEST(AgglomerativeMethod, ACellAtExactlyTheLimitFromTheTentativeCentreDoesNotStopAJoin) {
    // Cells 1 and 2 form a cluster at (1, 0). Cell 3, with 98 lines, lies 9 feet from it;
    // the tentative centre is (4.92, 4.9), rounded (5, 5), exactly 10 feet from cell 1.
    wc::CellTable cells = cellsOf({{0, 0, 1}, {2, 0, 1}, {5, 5, 98}});
    Outcome o = runFast(cells, 10, 2000);
    EXPECT_EQ(o.trace, (std::vector<AgglomerativeStep>{{1, 2, 2, true}, {3, 4, 9, true}}));
    ASSERT_EQ(o.clusters.size(), 1);
    EXPECT_EQ(o.clusters[1], row(5, 5, 100, 3));
    // Cell 1 would be 11 feet from the tentative centre of (6, 5): refused.
    Outcome far = runFast(cellsOf({{-1, 0, 1}, {3, 0, 1}, {5, 5, 98}}), 10, 2000);
    EXPECT_EQ(far.trace, (std::vector<AgglomerativeStep>{{1, 2, 4, true}, {3, 4, 9, false}}));
    EXPECT_EQ(far.clusters.size(), 2);
}

TEST(AgglomerativeMethod, ACellAboveTheLineLimitStaysAlone) {
    wc::CellTable cells = cellsOf({{0, 0, 50}, {10, 0, 1}, {20, 0, 1}});
    Outcome o = runFast(cells, 100, 20);
    EXPECT_EQ(o.trace, (std::vector<AgglomerativeStep>{
                           {1, 2, 10, false}, {2, 3, 10, true}, {1, 4, 15, false}}));
    ASSERT_EQ(o.clusters.size(), 2);
    EXPECT_EQ(o.clusters[1], row(15, 0, 2, 2));
    EXPECT_EQ(o.clusters[2], row(0, 0, 50, 1));
    EXPECT_EQ(o.cells[1].cluster, 2);
    EXPECT_EQ(o.cells[2].cluster, 1);
    EXPECT_EQ(o.cells[3].cluster, 1);
}

TEST(AgglomerativeMethod, TiesGoToTheEarlierLaterNodeThenTheEarlierNode) {
    // (1, 4) and (2, 3) are both 10 feet apart: the pair whose later node stands first
    // in the list, (2, 3), wins although its earlier node stands after 1.
    Outcome o = runFast(cellsOf({{0, 0, 1}, {50, 0, 1}, {60, 0, 1}, {10, 0, 1}}), 12, 2000);
    ASSERT_GE(o.trace.size(), 2u);
    EXPECT_EQ(o.trace[0], (AgglomerativeStep{2, 3, 10, true}));
    EXPECT_EQ(o.trace[1], (AgglomerativeStep{1, 4, 10, true}));
    // (1, 3) and (2, 3): the same later node, so the earlier first node wins.
    Outcome same = runFast(cellsOf({{0, 0, 1}, {20, 0, 1}, {10, 0, 1}}), 12, 2000);
    ASSERT_GE(same.trace.size(), 1u);
    EXPECT_EQ(same.trace[0], (AgglomerativeStep{1, 3, 10, true}));
}

TEST(AgglomerativeMethod, MergedClustersTakeTheLowerNumberAndTheTableHasNoGaps) {
    wc::CellTable cells = cellsOf(
        {{0, 0, 1}, {10, 0, 1}, {100, 0, 1}, {110, 0, 1}, {1000, 0, 1}, {1010, 0, 1}});
    Outcome o = runFast(cells, 200, 2000);
    // Clusters 1, 2, 3 are nodes 7, 8, 9; 2 goes into 1.
    EXPECT_EQ(o.trace, (std::vector<AgglomerativeStep>{
                           {1, 2, 10, true}, {3, 4, 10, true}, {5, 6, 10, true},
                           {7, 8, 100, true}}));
    EXPECT_EQ(finalStatus(o)[3], "Clusters:  2 ");
    ASSERT_EQ(o.clusters.size(), 2);
    EXPECT_EQ(o.clusters[1], row(55, 0, 4, 4));
    EXPECT_EQ(o.clusters[2], row(1005, 0, 2, 2));
    for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(o.cells[i].cluster, i <= 4 ? 1 : 2);
}

TEST(AgglomerativeMethod, ARefusedCellIsJoinedAfterTheClusterChanged) {
    // Cells 1 and 2 form cluster 1 (node 6) at (2, 4); cell 5 joins it, moving it to
    // (8, 4). Cells 3 and 4 are both 7 feet from it; cell 3 comes first, but with its 25
    // lines the tentative centre would be (10, 2), 11 feet from cell 2: refused. Cell 4
    // joins and moves the centre to (8, 6); the pair of cell 3 is allowed again, now
    // 9 feet apart, and its tentative centre (9, 4) keeps every cell within 10 feet.
    wc::CellTable cells =
        cellsOf({{3, 5, 1}, {1, 4, 1}, {12, 1, 25}, {8, 11, 10}, {8, 4, 22}});
    Outcome o = runFast(cells, 10, 2000);
    EXPECT_EQ(o.trace, (std::vector<AgglomerativeStep>{{1, 2, 3, true},
                                                       {5, 6, 6, true},
                                                       {3, 6, 7, false},
                                                       {4, 6, 7, true},
                                                       {3, 6, 9, true}}));
    ASSERT_EQ(o.clusters.size(), 1);
    EXPECT_EQ(o.clusters[1], row(9, 4, 59, 5));
    EXPECT_EQ(o.statusHistory[2][4], "minDist:  7 ");
    EXPECT_EQ(o.statusHistory[2][1], "Nodes:  3 ");
}

TEST(AgglomerativeMethod, APairRefusedForLinesIsTestedAgainAfterItsClusterChanged) {
    // Cells 3 and 4 form cluster 1 (node 5) at (7, 9) with 19 lines; cell 1 with 20 lines
    // is refused for the limit of 30. Cell 2 joins (the centre stays where it was), which
    // allows the pair again: it is chosen once more and refused once more.
    wc::CellTable cells = cellsOf({{10, 5, 20}, {2, 12, 1}, {7, 9, 18}, {5, 6, 1}});
    Outcome o = runFast(cells, 10, 30);
    EXPECT_EQ(o.trace, (std::vector<AgglomerativeStep>{
                           {3, 4, 5, true}, {1, 5, 7, false}, {2, 5, 8, true}, {1, 5, 7, false}}));
    EXPECT_EQ(o.statusHistory.size(), 5u);
    EXPECT_EQ(o.statusHistory[4][0], "Final Pass:  5    ");
    ASSERT_EQ(o.clusters.size(), 2);
    EXPECT_EQ(o.clusters[1], row(7, 9, 20, 3));
    EXPECT_EQ(o.clusters[2], row(10, 5, 20, 1));
}

TEST(AgglomerativeMethod, MakePlotRedrawsAfterEveryPassThatFoundAPair) {
    // Pass 1 refuses (3, 4) for the lines, pass 2 joins cells 1 and 2, pass 3 finds
    // nothing: two redraws, each right after its pass status, none after the final one;
    // a cell draws its line once it has a cluster.
    wc::CellTable cells = cellsOf({{0, 0, 1}, {10, 0, 1}, {500, 0, 30}, {505, 0, 1}});
    Outcome o = runFast(cells, 100, 20, true);
    std::vector<std::string> expected = {"log: Clustering, using Aglomerative method.",
                                         "status",
                                         "plot: clear",
                                         "plot: disc 0 0 100",
                                         "plot: disc 10 0 100",
                                         "plot: disc 500 0 100",
                                         "plot: disc 505 0 100",
                                         "status",
                                         "plot: clear",
                                         "plot: disc 0 0 100",
                                         "plot: line 0 0 5 0",
                                         "plot: disc 10 0 100",
                                         "plot: line 10 0 5 0",
                                         "plot: disc 500 0 100",
                                         "plot: disc 505 0 100",
                                         "status"};
    EXPECT_EQ(o.events, expected);
    EXPECT_EQ(o.trace, (std::vector<AgglomerativeStep>{{3, 4, 5, false}, {1, 2, 10, true}}));
    // Without make plot, nothing is drawn.
    for (const std::string& e : runFast(cells, 100, 20).events) EXPECT_NE(e.rfind("plot", 0), 0u);
    // The literal form draws the same.
    wc::CellTable grid = wctest::gridCells(5, {.count = 30, .side = 7, .maxLines = 9});
    EXPECT_EQ(runFast(grid, 250, 30, true).events, runLiteral(grid, 250, 30, true).events);
}

}  // namespace
