#include "cluster/nearest_neighbor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/recording_view.h"
#include "common/numbers.h"
#include "generator.h"
#include "raster/raster_stage.h"
#include "reference/nearest_neighbor_literal.h"
#include "run/plot_moments.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"
#include "support/nearest_neighbor_support.h"
#include "support/stage_compare.h"
#include "support/test_support.h"

namespace {

using wc::CellTable;
using wc::RunSettings;
using wctest::FeetLocation;

RunSettings nearestNeighborSettings(bool plot = false) {
    RunSettings s;
    s.use_divisive = false;
    s.use_nearestneighbor = true;
    s.make_plot = plot;
    return s;
}

// A run of one method over a cell table, with a clock that advances a quarter second at
// every reading, so the status times are not all zero.
struct MethodRun {
    wc::RecordingView view;
    double now = 0;
    wc::WirecenterRun run{view, wctest::fs::temp_directory_path(), [this] { return now += 0.25; }};

    MethodRun(const CellTable& cells, const RunSettings& settings, bool literal) {
        run.cells = cells;
        if (literal) {
            wcref::runNearestNeighborMethodLiteral(run, settings);
        } else {
            wc::runNearestNeighborMethod(run, settings);
        }
    }
};

std::vector<int> clusterOf(const CellTable& cells) {
    std::vector<int> out;
    for (const wc::RasterCell& c : cells) out.push_back(c.cluster);
    return out;
}

// The fast method and the literal text give the same tables, status blocks and plot calls.
void expectSameAsLiteral(const CellTable& cells, const RunSettings& settings,
                         const std::string& what) {
    MethodRun fast(cells, settings, false);
    MethodRun literal(cells, settings, true);
    ASSERT_TRUE(wctest::sameOutcome(wctest::outcomeOf(fast.run, fast.view),
                                    wctest::outcomeOf(literal.run, literal.view)))
        << what;
}

// How many passes refused their merge: a pass whose status shows no fewer clusters.
int refusedPasses(const wc::RecordingView& view, int cells) {
    int refused = 0;
    std::string before = "Clusters: " + wc::printForm(cells);
    for (const auto& block : view.statusHistory) {
        if (block[0].rfind("Current Pass: ", 0) != 0) continue;
        if (block[1] == before) ++refused;
        before = block[1];
    }
    return refused;
}

TEST(NearestNeighbor, NoPairBelowTheRadiusLeavesEveryCellAlone) {
    // 10560 apart exactly (never chosen), and farther.
    CellTable cells =
        wctest::makeCells({{0, 0, 5}, {10560, 0, 5}, {0, 10560, 5}, {30000, 9000, 1}});
    MethodRun m(cells, nearestNeighborSettings(), false);
    ASSERT_EQ(m.run.clusterCount(), 4);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(m.run.cells[k].cluster, k);
        EXPECT_EQ(m.run.clusters[k].x, cells[k].x);
        EXPECT_EQ(m.run.clusters[k].y, cells[k].y);
        EXPECT_EQ(m.run.clusters[k].lines, cells[k].lines);
        EXPECT_EQ(m.run.clusters[k].cellCount, 1);
    }
    EXPECT_EQ(m.view.log, (std::vector<std::string>{"Clustering, using Nearest Neighbor method."}));
    // Readings: start 0.25, pass 0.5, end 0.75; minutes (0.75 - 0.25) / 60 = .0083.
    ASSERT_EQ(m.view.statusHistory.size(), 1u);
    EXPECT_EQ(m.view.status, (std::vector<std::string>{"Final Pass:  1    ", "Clusters:  4 ",
                                                       "Total minutes for clustering:  .0083 "}));
}

TEST(NearestNeighbor, SingleCellAndEmptyTable) {
    MethodRun one(wctest::makeCells({{700, -300, 2500}}), nearestNeighborSettings(), false);
    ASSERT_EQ(one.run.clusterCount(), 1);
    EXPECT_EQ(one.run.clusters[1].x, 700);
    EXPECT_EQ(one.run.clusters[1].lines, 2500);
    EXPECT_EQ(one.run.clusters[1].cellCount, 1);
    EXPECT_EQ(one.run.cells[1].cluster, 1);
    EXPECT_EQ(one.view.status[0], "Final Pass:  1    ");

    MethodRun none(CellTable{}, nearestNeighborSettings(), false);
    EXPECT_EQ(none.run.clusterCount(), 0);
    EXPECT_EQ(none.view.status[1], "Clusters:  0 ");
}

TEST(NearestNeighbor, PassStatusAndMergedCentre) {
    // Cells 2 and 3 are closest (4000); then 1 and 2 (5000) through cluster 2.
    CellTable cells = wctest::makeCells({{0, 0, 1}, {5000, 0, 2}, {9000, 0, 1}});
    MethodRun m(cells, nearestNeighborSettings(), false);
    ASSERT_EQ(m.view.statusHistory.size(), 3u);
    // Readings: start .25; pass 1 .5 and .75; pass 2 1 and 1.25; pass 3 1.5; end 1.75.
    EXPECT_EQ(
        m.view.statusHistory[0],
        (std::vector<std::string>{"Current Pass:  1 ", "Clusters:  2 ", "Time for pass:  .25 "}));
    EXPECT_EQ(m.view.statusHistory[1][0], "Current Pass:  2 ");
    EXPECT_EQ(m.view.statusHistory[1][1], "Clusters:  1 ");
    EXPECT_EQ(m.view.statusHistory[2],
              (std::vector<std::string>{"Final Pass:  3    ", "Clusters:  1 ",
                                        "Total minutes for clustering:  .025 "}));
    ASSERT_EQ(m.run.clusterCount(), 1);
    // (0 + 10000 + 9000) / 4 = 4750.
    EXPECT_EQ(m.run.clusters[1].x, 4750);
    EXPECT_EQ(m.run.clusters[1].y, 0);
    EXPECT_EQ(m.run.clusters[1].lines, 4);
    EXPECT_EQ(m.run.clusters[1].cellCount, 3);
    EXPECT_EQ(m.run.clusters[1].noise, 0);
}

TEST(NearestNeighbor, LineCapAllowsExactly1800) {
    struct Case {
        int second;
        int clusters;
        int refused;
    };
    for (const Case& c : {Case{1000, 1, 0}, Case{1001, 2, 1}}) {
        CellTable cells = wctest::makeCells({{0, 0, 800}, {3000, 0, c.second}});
        MethodRun m(cells, nearestNeighborSettings(), false);
        EXPECT_EQ(m.run.clusterCount(), c.clusters) << c.second;
        // The refused pass counts: its status shows, and the final pass is the second.
        EXPECT_EQ(refusedPasses(m.view, 2), c.refused) << c.second;
        EXPECT_EQ(m.view.status[0], "Final Pass:  2    ") << c.second;
        expectSameAsLiteral(cells, nearestNeighborSettings(), "line cap");
    }
}

TEST(NearestNeighbor, CellAbove1800LinesStaysAlone) {
    CellTable cells =
        wctest::makeCells({{0, 0, 10}, {1000, 0, 1801}, {2000, 0, 10}, {2000, 1000, 10}});
    MethodRun m(cells, nearestNeighborSettings(), false);
    EXPECT_EQ(clusterOf(m.run.cells), (std::vector<int>{1, 2, 1, 1}));
    EXPECT_EQ(m.run.clusters[2].lines, 1801);
    EXPECT_EQ(m.run.clusters[2].cellCount, 1);
    EXPECT_EQ(m.run.clusters[1].lines, 30);
}

TEST(NearestNeighbor, DistanceCapAllowsExactly18000) {
    // A heavy cell at (9000, 9000) with a chain of light cells on each side; the last
    // merge puts the centre on the heavy cell, and the two end cells lie 18000 from it
    // (or 18001 when the last cell moves up one foot).
    for (int lift : {0, 1}) {
        CellTable cells = wctest::makeCells({{0, 0, 1},
                                             {5000, 5000, 1},
                                             {9000, 9000, 10},
                                             {13000, 13000, 1},
                                             {18000, 18000 + lift, 1}});
        MethodRun m(cells, nearestNeighborSettings(), false);
        if (lift == 0) {
            ASSERT_EQ(m.run.clusterCount(), 1);
            EXPECT_EQ(m.run.clusters[1].x, 9000);
            EXPECT_EQ(m.run.clusters[1].y, 9000);
            EXPECT_EQ(refusedPasses(m.view, 5), 0);
        } else {
            EXPECT_EQ(clusterOf(m.run.cells), (std::vector<int>{1, 1, 1, 1, 2}));
            EXPECT_EQ(refusedPasses(m.view, 5), 1);
        }
        expectSameAsLiteral(cells, nearestNeighborSettings(), "distance cap");
    }
}

TEST(NearestNeighbor, MergedClusterTakesTheLowerNumberAndCompacts) {
    // Only cells 3 and 7 lie within the radius of each other.
    std::vector<FeetLocation> spots;
    for (int k = 1; k <= 8; ++k) spots.push_back({k * 20000, 0, k});
    spots[6] = {60000, 1000, 7};  // cell 7 beside cell 3
    MethodRun m(wctest::makeCells(spots), nearestNeighborSettings(), false);
    EXPECT_EQ(clusterOf(m.run.cells), (std::vector<int>{1, 2, 3, 4, 5, 6, 3, 7}));
    ASSERT_EQ(m.run.clusterCount(), 7);
    EXPECT_EQ(m.run.clusters[3].lines, 10);
    EXPECT_EQ(m.run.clusters[3].cellCount, 2);
    // (60000 * 3 + 60000 * 7) / 10 and (0 * 3 + 1000 * 7) / 10.
    EXPECT_EQ(m.run.clusters[3].x, 60000);
    EXPECT_EQ(m.run.clusters[3].y, 700);
    EXPECT_EQ(m.run.clusters[7].x, 160000);
    EXPECT_EQ(m.run.clusters[7].lines, 8);
}

TEST(NearestNeighbor, TiesGoToSmallestJThenSmallestI) {
    // Two pairs 3000 apart; whichever goes first takes the middle cell, and the line cap
    // then refuses the other.
    struct Case {
        std::vector<FeetLocation> cells;
        std::vector<int> clusters;
    };
    const Case cases[] = {
        // (1, 2) and (2, 3): the smaller j wins.
        {{{0, 0, 800}, {3000, 0, 1000}, {6000, 0, 800}}, {1, 1, 2}},
        // (1, 3) and (2, 3): same j, the smaller i wins.
        {{{0, 0, 800}, {6000, 0, 800}, {3000, 0, 1000}}, {1, 2, 1}},
    };
    for (const Case& c : cases) {
        CellTable cells = wctest::makeCells(c.cells);
        MethodRun m(cells, nearestNeighborSettings(), false);
        EXPECT_EQ(clusterOf(m.run.cells), c.clusters);
        expectSameAsLiteral(cells, nearestNeighborSettings(), "ties");
    }
}

TEST(NearestNeighbor, SettingsBoxesChangeNothing) {
    std::mt19937 random(7);
    CellTable cells = wctest::gridCells({12, 12, 2640, 0.8, 1, 300, 0}, random);
    MethodRun base(cells, nearestNeighborSettings(), false);
    for (auto [line, distance] : {std::pair{"100", "18000"},
                                  {"5000", "18000"},
                                  {"2000", "500"},
                                  {"2000", "90000"},
                                  {"abc", ""}}) {
        RunSettings s = nearestNeighborSettings();
        s.line_limit = line;
        s.distance_limit = distance;
        MethodRun other(cells, s, false);
        EXPECT_EQ(other.run.clusters, base.run.clusters) << line << " " << distance;
        EXPECT_EQ(other.run.cells, base.run.cells) << line << " " << distance;
    }
}

TEST(NearestNeighbor, PlotRedrawnOnlyAfterMergedPasses) {
    std::mt19937 random(11);
    CellTable cells = wctest::gridCells({8, 8, 3000, 0.9, 1, 700, 0}, random);
    MethodRun m(cells, nearestNeighborSettings(true), false);
    ASSERT_GT(refusedPasses(m.view, cells.size()), 0);
    // What one redraw puts on the plot (nothing while the plot window is not built).
    wc::RecordingView probeView;
    wc::WirecenterRun probe(probeView, wctest::fs::temp_directory_path(), [] { return 0.0; });
    probe.cells = m.run.cells;
    probe.clusters = m.run.clusters;
    wc::plotCellsAndLines(probe);
    const std::size_t redraw = probeView.events.size();

    // Events after each pass's status, up to the next status.
    const auto& events = m.view.events;
    std::size_t block = 0;
    std::string before = "Clusters: " + wc::printForm(cells.size());
    for (std::size_t e = 0; e < events.size(); ++e) {
        if (events[e] != "status") continue;
        const auto& lines = m.view.statusHistory[block++];
        std::size_t after = 0;
        while (e + 1 + after < events.size() && events[e + 1 + after] != "status") ++after;
        if (lines[0].rfind("Current Pass: ", 0) != 0) {
            EXPECT_EQ(after, 0u);
            continue;
        }
        const bool merged = lines[1] != before;
        before = lines[1];
        EXPECT_EQ(after, merged ? redraw : 0u) << lines[0];
    }
    EXPECT_EQ(block, m.view.statusHistory.size());
}

// Many small generated tables: regular rasters with ties everywhere, heavy cells that hit
// the line cap, wide sparse rasters that hit the distance cap, jittered positions, and
// tables far from the centre.
TEST(NearestNeighbor, SameAsLiteralOnGeneratedTables) {
    std::mt19937 random(20240611);
    const int steps[] = {1000, 2640, 3520, 5280, 7000, 10560};
    for (int round = 0; round < 400; ++round) {
        wctest::GridLayout layout;
        layout.columns = 1 + static_cast<int>(random() % 12);
        layout.rows = 1 + static_cast<int>(random() % 12);
        layout.step = steps[random() % 6];
        layout.fill = 0.3 + 0.7 * (random() % 100) / 100.0;
        switch (round % 4) {
            case 0:
                layout.maxLines = 20;
                break;  // distance cap binds
            case 1:
                layout.maxLines = 400;
                break;  // line cap binds
            case 2:
                layout.minLines = 1500;
                layout.maxLines = 2000;
                break;  // heavy cells
            case 3:
                layout.maxLines = 200;
                layout.jitter = 1500;
                break;
        }
        CellTable cells = wctest::gridCells(layout, random);
        if (round % 7 == 6) {
            // Far from the wirecenter centre, on both sides of zero.
            const int dx = static_cast<int>(random() % 80000000) - 40000000;
            const int dy = static_cast<int>(random() % 80000000) - 40000000;
            for (wc::RasterCell& c : cells) {
                c.x += dx;
                c.y += dy;
            }
        }
        expectSameAsLiteral(cells, nearestNeighborSettings(round % 20 == 0),
                            "round " + std::to_string(round));
    }
}

TEST(NearestNeighbor, SameAsLiteralOnLargerWirecenters) {
    for (uint32_t seed : {1u, 2u}) {
        CellTable cells = wctest::wirecenterCells(500, seed);
        expectSameAsLiteral(cells, nearestNeighborSettings(), "wirecenter " + std::to_string(seed));
    }
    std::mt19937 random(99);
    CellTable grid = wctest::gridCells({30, 25, 2640, 0.85, 1, 120, 0}, random);
    MethodRun m(grid, nearestNeighborSettings(), false);
    EXPECT_GT(refusedPasses(m.view, grid.size()), 0);
    expectSameAsLiteral(grid, nearestNeighborSettings(), "grid");
}

// Generated location files of each shape, through the raster stage.
TEST(NearestNeighbor, SameAsLiteralOnRasterisedWirecenters) {
    wctest::TempFolder folder;
    for (wcgen::Shape shape : {wcgen::Shape::urban, wcgen::Shape::suburban, wcgen::Shape::rural}) {
        wcgen::WirecenterRecipe wanted;
        wanted.seed = 31;
        wanted.shape = shape;
        wanted.targetCells = 300;
        wcgen::writeWirecenter(folder.path(), wanted);
        wctest::TestRun raster(folder.path());
        raster.run.code = wcgen::defaultCode(wanted.shape, wanted.seed);
        raster.run.listLine = raster.run.code + ".in";
        wc::buildRaster(raster.run, wc::RunSettings{});
        expectSameAsLiteral(raster.run.cells, nearestNeighborSettings(), wcgen::shapeName(shape));
    }
}

}  // namespace
