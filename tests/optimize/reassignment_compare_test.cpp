// The engine's reassignment passes against their plain transcription on many generated
// wirecenters, with both recentring rules: clusters from the divisive method and from
// random centres, line limits that leave many clusters to be relieved, tight and negative
// distance limits, regular grids where every distance ties.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "cluster/agglomerative.h"
#include "cluster/divisive.h"
#include "generator.h"
#include "optimize/full_optimization.h"
#include "optimize/reassignment.h"
#include "raster/raster_stage.h"
#include "reference/divisive_literal.h"
#include "reference/full_optimization_literal.h"
#include "reference/reassignment_literal.h"
#include "run/cluster_table.h"
#include "support/cluster_support.h"
#include "support/stage_compare.h"
#include "support/test_support.h"

namespace {

using wc::RecentringRule;

struct Start {
    wc::CellTable cells;
    wc::ClusterTable clusters;
    int32_t limit = 0;
    int32_t lineLimit = 0;
};

// The start's cells, clusters and limits put into a run; returns the start's noise.
int64_t setUpRun(wctest::TestRun& t, const Start& s) {
    t.run.cells = s.cells;
    t.run.clusters = s.clusters;
    t.run.effectiveDistanceLimit = s.limit;
    t.run.lineLimit = s.lineLimit;
    return wc::computeNoise(t.run.cells, t.run.clusters);
}

// Cells and a cluster table that meet the hand-over contract.
Start randomStart(std::mt19937_64& rng, int maxSide) {
    std::uniform_int_distribution<int> pick(0, 99);
    wctest::CellLayout layout;
    layout.columns = 1 + pick(rng) % maxSide;
    layout.rows = 1 + pick(rng) % maxSide;
    layout.rasterLength = pick(rng) < 50 ? 100 : 50 + pick(rng) * 5;
    layout.fill = 0.2 + pick(rng) / 125.0;
    layout.onCorners = pick(rng) < 60;
    layout.maxLines = pick(rng) < 30 ? 1 : 1 + pick(rng) % 40;
    layout.hotSpots = pick(rng) % 3;
    layout.hotLines = pick(rng) * 2;

    Start s;
    s.cells = wctest::generateCells(layout, rng());
    int64_t total = 0;
    for (const wc::RasterCell& c : s.cells) total += c.lines;
    const int32_t span = (layout.columns + layout.rows) * layout.rasterLength;
    switch (pick(rng) % 5) {
        case 0: s.limit = -1 - pick(rng); break;
        case 1: {
            // One draw a statement: the order of two in one expression is the compiler's.
            const int cells = 1 + pick(rng) % 4;
            s.limit = cells * layout.rasterLength + pick(rng) % 3 - 1;
            break;
        }
        default: s.limit = span / 8 + pick(rng) * span / 100; break;
    }

    if (pick(rng) < 50) {
        // Clusters of the divisive method, then a line limit that may leave many of them
        // above it.
        wctest::TestRun t;
        t.run.cells = s.cells;
        t.run.effectiveDistanceLimit = s.limit < 0 ? span : s.limit;
        t.run.lineLimit = std::max<int32_t>(2, static_cast<int32_t>(total / (1 + pick(rng) % 12)));
        wc::runDivisiveMethod(t.run, wc::RunSettings{});
        s.cells = t.run.cells;
        s.clusters = t.run.clusters;
        s.lineLimit = std::max<int32_t>(1, t.run.lineLimit * (20 + pick(rng)) / 100);
    } else {
        // Random clusters with random centres anywhere in the raster.
        const int n = s.cells.size();
        const int draw = pick(rng);
        const int u = 1 + draw % std::max(1, std::min(n, 1 + n / (1 + pick(rng) % 8)));
        std::vector<int> label(static_cast<std::size_t>(n));
        for (int g = 0; g < n; ++g) label[static_cast<std::size_t>(g)] = g < u ? g + 1 : 1 + static_cast<int>(rng() % u);
        std::shuffle(label.begin(), label.end(), rng);
        s.clusters.resize(u);
        for (int g = 1; g <= n; ++g) {
            s.cells[g].cluster = label[static_cast<std::size_t>(g - 1)];
            wc::Cluster& c = s.clusters[s.cells[g].cluster];
            c.lines += s.cells[g].lines;
            c.cellCount = static_cast<int16_t>(c.cellCount + 1);
        }
        std::uniform_int_distribution<int> x(-span / 2, span / 2);
        for (wc::Cluster& c : s.clusters) {
            const int32_t snap = layout.onCorners ? layout.rasterLength : 1;
            c.x = x(rng) / snap * snap;
            c.y = x(rng) / snap * snap;
        }
        s.lineLimit = std::max<int32_t>(1, static_cast<int32_t>(total * (10 + pick(rng)) / 100 / u));
    }
    return s;
}

struct Outcome {
    int passes = 0;
};

// Both runs start from the same cells, clusters and limits.
void startBoth(const Start& s, wctest::TestRun& fast, wctest::TestRun& literal) {
    for (wctest::TestRun* t : {&fast, &literal}) {
        t->run.cells = s.cells;
        t->run.clusters = s.clusters;
        t->run.effectiveDistanceLimit = s.limit;
        t->run.lineLimit = s.lineLimit;
        t->run.currentNoise = wc::computeNoise(t->run.cells, t->run.clusters);
    }
}

void expectSamePasses(const Start& s, RecentringRule rule, bool plot, const std::string& what) {
    wctest::TestRun fast, literal;
    wc::RunSettings settings;
    settings.make_plot = plot;
    startBoth(s, fast, literal);
    SCOPED_TRACE(what + ": cells " + std::to_string(s.cells.size()) + ", clusters " +
                 std::to_string(s.clusters.size()) + ", limit " + std::to_string(s.limit) +
                 ", line limit " + std::to_string(s.lineLimit));
    const int a = wc::runReassignmentPasses(fast.run, settings, rule, "Noise: ");
    const int b = wcref::runReassignmentPassesLiteral(literal.run, settings, rule, "Noise: ");
    ASSERT_EQ(a, b);
    ASSERT_TRUE(wctest::sameOutcome(fast, literal));
}

TEST(ReassignmentCompare, ManySmallWirecenters) {
    std::mt19937_64 rng(1222);
    for (int i = 0; i < 500; ++i) {
        Start s = randomStart(rng, 16);
        const RecentringRule rule = i % 2 == 0 ? RecentringRule::First : RecentringRule::Second;
        expectSamePasses(s, rule, i % 7 == 0, "case " + std::to_string(i));
    }
}

// Centres on a coarse lattice, some moved onto the spot of another between two runs of
// the passes: cells a moved centre left that lie as far from another centre as from it,
// or exactly at the edge of the centres gathered around it, and centres with no room at
// all between them, whose cells go to the lower number.
TEST(ReassignmentCompare, CentresSharingASpotOrHalfwayApart) {
    std::mt19937_64 rng(4242);
    for (int i = 0; i < 300; ++i) {
        const Start s = randomStart(rng, 14);
        std::uniform_int_distribution<int> pick(0, 99);
        wctest::TestRun fast, literal;
        wc::RunSettings settings;
        startBoth(s, fast, literal);
        wc::runReassignmentPasses(fast.run, settings, RecentringRule::First, "1: ");
        wcref::runReassignmentPassesLiteral(literal.run, settings, RecentringRule::First, "1: ");
        const int32_t side = 100 * (1 + pick(rng) % 3);
        const int32_t u = fast.run.clusterCount();
        for (int32_t k = 1; k <= u; ++k) {
            const int draw = pick(rng);
            const int32_t onto = 1 + pick(rng) % u;
            for (wctest::TestRun* t : {&fast, &literal}) {
                wc::Cluster& c = t->run.clusters[k];
                c.x = c.x / side * side;
                c.y = c.y / side * side;
                if (draw < 30 && onto < k) {
                    c.x = t->run.clusters[onto].x;
                    c.y = t->run.clusters[onto].y;
                }
            }
        }
        SCOPED_TRACE("lattice " + std::to_string(i));
        const int a = wc::runReassignmentPasses(fast.run, settings, RecentringRule::Second, "2: ");
        const int b = wcref::runReassignmentPassesLiteral(literal.run, settings, RecentringRule::Second, "2: ");
        ASSERT_EQ(a, b);
        ASSERT_TRUE(wctest::sameOutcome(fast, literal));
    }
}

// The second reassignment starts from what the first knew of the nearest centres and of
// its clusters; what happens between the two (as the full optimisation does) must not
// mislead it: clusters renumbered at the same count, centres moved and a cluster dropped,
// other cells, or one change alone (a centre, a cell's cluster, a cell's lines).
TEST(ReassignmentCompare, SecondRunAfterChangesBetweenTheRuns) {
    std::mt19937_64 rng(2026);
    for (int i = 0; i < 280; ++i) {
        const Start s = randomStart(rng, 16);
        wctest::TestRun fast, literal;
        wc::RunSettings settings;
        startBoth(s, fast, literal);
        wc::runReassignmentPasses(fast.run, settings, RecentringRule::First, "1: ");
        wcref::runReassignmentPassesLiteral(literal.run, settings, RecentringRule::First, "1: ");
        const int change = i % 7;
        const int32_t u = fast.run.clusterCount();
        for (wctest::TestRun* t : {&fast, &literal}) {
            wc::CellTable& cells = t->run.cells;
            wc::ClusterTable& clusters = t->run.clusters;
            if (change == 1 && u >= 2) {
                // The first and last clusters swap their numbers.
                std::swap(clusters[1], clusters[u]);
                for (wc::RasterCell& c : cells) {
                    if (c.cluster == 1 || c.cluster == u) c.cluster = c.cluster == 1 ? u : 1;
                }
            } else if (change == 2 && u >= 2) {
                // Centres moved, and the last cluster's cells given to the first.
                for (int32_t k = 1; k <= u; k += 2) clusters[k].x += 300 * (k % 3) - 250;
                for (wc::RasterCell& c : cells) {
                    if (c.cluster != u) continue;
                    c.cluster = 1;
                    clusters[1].lines += c.lines;
                    clusters[1].cellCount = static_cast<int16_t>(clusters[1].cellCount + 1);
                }
                clusters[u].lines = 0;
                clusters[u].cellCount = 0;
                wc::compactClusters(cells, clusters);
            } else if (change == 3) {
                // Other cells in the same table.
                for (wc::RasterCell& c : cells) c.x += 37 + c.y % 5;
            } else if (change == 4) {
                // Only a centre moved.
                clusters[u].y += 410;
            } else if (change == 5 && u >= 2) {
                // Only one cell given to another cluster, the centres where they were.
                for (wc::RasterCell& c : cells) {
                    if (c.cluster != 1 || clusters[1].cellCount < 2) continue;
                    c.cluster = 2;
                    clusters[1].lines -= c.lines;
                    clusters[1].cellCount = static_cast<int16_t>(clusters[1].cellCount - 1);
                    clusters[2].lines += c.lines;
                    clusters[2].cellCount = static_cast<int16_t>(clusters[2].cellCount + 1);
                    break;
                }
            } else if (change == 6) {
                // Only a cell's lines changed.
                cells[1].lines += 7;
                clusters[cells[1].cluster].lines += 7;
            }
        }
        SCOPED_TRACE("case " + std::to_string(i) + ", change " + std::to_string(change));
        const int a = wc::runReassignmentPasses(fast.run, settings, RecentringRule::Second, "2: ");
        const int b = wcref::runReassignmentPassesLiteral(literal.run, settings, RecentringRule::Second, "2: ");
        ASSERT_EQ(a, b);
        ASSERT_TRUE(wctest::sameOutcome(fast, literal));
    }
}

// The pass after which the plain form last dropped a cluster, 0 for none.
int lastPassWithADrop(const Start& s, RecentringRule rule) {
    wctest::TestRun t;
    int64_t noise = setUpRun(t, s);
    int last = 0;
    for (int pass = 1; pass <= wc::kMaxReassignmentPasses; ++pass) {
        const int32_t before = t.run.clusterCount();
        const int64_t total = wcref::reassignmentPassLiteral(t.run, wc::RunSettings{}, rule);
        if (t.run.clusterCount() < before) last = pass;
        if (total == noise) break;
        noise = total;
    }
    return last;
}

// Clusters that fall empty after the first pass: compaction then renumbers what the
// passes carry from one pass to the next. Such cases are rare among random starts, so
// they are picked out by the plain form, pass by pass.
TEST(ReassignmentCompare, ClustersDroppedInLatePasses) {
    std::mt19937_64 rng(77);
    int found = 0;
    for (int i = 0; i < 20000 && found < 60; ++i) {
        const Start s = randomStart(rng, 24);
        const RecentringRule rule = i % 2 == 0 ? RecentringRule::First : RecentringRule::Second;
        if (lastPassWithADrop(s, rule) < 2) continue;
        ++found;
        expectSamePasses(s, rule, found % 5 == 0, "late drop " + std::to_string(i));
    }
    EXPECT_EQ(found, 60);
}

// The full optimisation between the two reassignments moves cells and centres under the
// second one's feet: what it carries over from the first must not mislead it.
TEST(ReassignmentCompare, FullOptimizationBetweenTheRuns) {
    std::mt19937_64 rng(4242);
    int moved = 0;
    for (int i = 0; i < 200; ++i) {
        const Start s = randomStart(rng, 16);
        wctest::TestRun fast, literal;
        wc::RunSettings settings;
        settings.optPasses = 1 + i % 40;
        startBoth(s, fast, literal);
        wc::runReassignmentPasses(fast.run, settings, RecentringRule::First, "1: ");
        wcref::runReassignmentPassesLiteral(literal.run, settings, RecentringRule::First, "1: ");
        const auto moves = wc::runFullOptimizationMoves(fast.run, settings);
        ASSERT_EQ(moves, wcref::literalFullOptimization(literal.run, settings));
        moved += static_cast<int>(moves.size());
        SCOPED_TRACE("case " + std::to_string(i) + ", " + std::to_string(moves.size()) + " moves");
        const int a = wc::runReassignmentPasses(fast.run, settings, RecentringRule::Second, "2: ");
        const int b = wcref::runReassignmentPassesLiteral(literal.run, settings, RecentringRule::Second, "2: ");
        ASSERT_EQ(a, b);
        ASSERT_TRUE(wctest::sameOutcome(fast, literal));
    }
    EXPECT_GT(moved, 200);
}

// Cells that name no cluster when the passes start (0, or a number past the table), over
// whole stretches of the raster and here and there: the first pass finds every cell's
// nearest centre without a cluster of its own to start from.
TEST(ReassignmentCompare, CellsNamingNoClusterAtTheStart) {
    std::mt19937_64 rng(3141);
    for (int i = 0; i < 200; ++i) {
        Start s = randomStart(rng, 16);
        const int32_t u = s.clusters.size();
        int32_t left = INT32_MAX, right = INT32_MIN;
        for (const wc::RasterCell& c : s.cells) {
            left = std::min(left, c.x);
            right = std::max(right, c.x);
        }
        const int32_t cut = left + static_cast<int32_t>((static_cast<int64_t>(right) - left) * (i % 5) / 4);
        for (wc::RasterCell& c : s.cells) {
            if (c.x < cut || rng() % 9 == 0) c.cluster = rng() % 2 == 0 ? 0 : u + 1 + static_cast<int32_t>(rng() % 3);
        }
        wctest::TestRun fast, literal;
        wc::RunSettings settings;
        for (wctest::TestRun* t : {&fast, &literal}) {
            t->run.cells = s.cells;
            t->run.clusters = s.clusters;
            t->run.effectiveDistanceLimit = s.limit;
            t->run.lineLimit = s.lineLimit;
            t->run.currentNoise = -1;
        }
        SCOPED_TRACE("case " + std::to_string(i));
        const RecentringRule rule = i % 2 == 0 ? RecentringRule::First : RecentringRule::Second;
        const int a = wc::runReassignmentPasses(fast.run, settings, rule, "Noise: ");
        const int b = wcref::runReassignmentPassesLiteral(literal.run, settings, rule, "Noise: ");
        ASSERT_EQ(a, b);
        ASSERT_TRUE(wctest::sameOutcome(fast, literal));
    }
}

// Wirecenters far from the origin, some straddling 2^29 feet, where the relief stops
// gathering the centres near a cluster and searches for each cell on its own.
TEST(ReassignmentCompare, FarFromTheOrigin) {
    std::mt19937_64 rng(5150);
    const int32_t edges[] = {(1 << 29) - 300, -(1 << 29) + 300, (1 << 29) + 10'000, 1 << 30};
    for (int i = 0; i < 160; ++i) {
        Start s = randomStart(rng, 16);
        const int32_t dx = edges[i % 4], dy = i % 8 < 4 ? 0 : edges[(i + 1) % 4];
        for (wc::RasterCell& c : s.cells) {
            c.x += dx;
            c.y += dy;
        }
        for (wc::Cluster& c : s.clusters) {
            c.x += dx;
            c.y += dy;
        }
        expectSamePasses(s, i % 2 == 0 ? RecentringRule::First : RecentringRule::Second, false,
                         "far " + std::to_string(i));
    }
}

// What the plain passes from a start show of rounds: the length of the first round of
// passes closed (a pass that brings back the cells' clusters and the cluster table of a
// pass 2 to 8 before it), 0 for none, and whether a total came back in that span with
// another state.
struct Rounds {
    int length = 0;
    bool totalWithoutState = false;
};
Rounds plainRounds(const Start& s, RecentringRule rule) {
    wctest::TestRun t;
    int64_t noise = setUpRun(t, s);
    struct State {
        std::vector<int32_t> clusterOf;
        wc::ClusterTable clusters;
        int64_t total;
    };
    std::vector<State> states;
    Rounds r;
    for (int pass = 1; pass <= wc::kMaxReassignmentPasses && r.length == 0; ++pass) {
        const int64_t total = wcref::reassignmentPassLiteral(t.run, wc::RunSettings{}, rule);
        if (total == noise) break;
        noise = total;
        State now{{}, t.run.clusters, total};
        for (const wc::RasterCell& c : t.run.cells) now.clusterOf.push_back(c.cluster);
        for (int back = 2; back <= 8 && back <= static_cast<int>(states.size()); ++back) {
            const State& then = states[states.size() - static_cast<std::size_t>(back)];
            if (then.total != total) continue;
            if (then.clusterOf == now.clusterOf && then.clusters == now.clusters) {
                r.length = back;
                break;
            }
            r.totalWithoutState = true;
        }
        states.push_back(std::move(now));
    }
    return r;
}

// Random starts picked out by their numbers, of sides 4 to 24 cells, with the first rule
// for even numbers.
Start numberedStart(uint64_t number) {
    const int sides[] = {4, 6, 10, 24};
    std::mt19937_64 rng(1000003 * number + 17);
    return randomStart(rng, sides[number % 4]);
}
RecentringRule numberedRule(uint64_t number) {
    return number % 2 == 0 ? RecentringRule::First : RecentringRule::Second;
}

// Passes that come back to an earlier pass's state go round to the limit of passes, and
// the engine runs only up to the round's place at the limit; a total that comes back
// with other clusters closes no round. Starts of both kinds, picked out once by the plain
// form among random ones by their numbers.
TEST(ReassignmentCompare, RoundsOfPasses) {
    struct Case {
        uint64_t number;
        int round;  // its length, 0 for a total that comes back without its state
    };
    const Case cases[] = {{7714, 0}, {11559, 0}, {17232, 0}, {28926, 0}, {115011, 0},
                          {12122, 3}, {139346, 3}, {167114, 3}};
    for (const Case& c : cases) {
        const Start s = numberedStart(c.number);
        const RecentringRule rule = numberedRule(c.number);
        const Rounds r = plainRounds(s, rule);
        SCOPED_TRACE("case " + std::to_string(c.number));
        ASSERT_EQ(r.length, c.round);
        ASSERT_EQ(r.totalWithoutState, c.round == 0);
        expectSamePasses(s, rule, false, "rounds " + std::to_string(c.number));
    }
}

// Starts where a centre at the far edge of the centres gathered for a group of cells
// decides a cell's nearest: a gathering cut one foot short of its reach gives another
// outcome. Picked out once among random starts by their numbers.
TEST(ReassignmentCompare, CentresAtTheEdgeOfAGathering) {
    for (const uint64_t number : {6291, 12228, 13261, 21120, 68441, 72947, 80145, 80592}) {
        expectSamePasses(numberedStart(number), numberedRule(number), false, "edge " + std::to_string(number));
    }
}

TEST(ReassignmentCompare, FewLargeWirecenters) {
    std::mt19937_64 rng(99);
    for (int i = 0; i < 4; ++i) {
        Start s;
        wctest::CellLayout layout = wctest::wirecenterLayout(2000);
        layout.onCorners = i % 2 == 1;
        s.cells = wctest::generateCells(layout, rng());
        wctest::TestRun t;
        t.run.cells = s.cells;
        t.run.effectiveDistanceLimit = 6000 + 4000 * i;
        t.run.lineLimit = 2000;
        wc::runDivisiveMethod(t.run, wc::RunSettings{});
        s.cells = t.run.cells;
        s.clusters = t.run.clusters;
        s.limit = t.run.effectiveDistanceLimit;
        // Halving the line limit after clustering leaves clusters to relieve.
        s.lineLimit = i < 2 ? 2000 : 1000;
        expectSamePasses(s, i % 2 == 0 ? RecentringRule::First : RecentringRule::Second, false,
                         "large " + std::to_string(i));
    }
}

// Towns in open country: squares of the cells' extent that hold many cells, which the
// nearest-centre repair cuts into smaller boxes, beside squares of one or two cells.
TEST(ReassignmentCompare, TownsInOpenCountry) {
    std::mt19937_64 rng(808);
    for (int i = 0; i < 12; ++i) {
        std::uniform_int_distribution<int> pick(0, 99);
        std::set<std::pair<int, int>> taken;
        std::vector<wctest::FeetLocation> locations;
        auto place = [&](int column, int row) {
            if (!taken.insert({column, row}).second) return;
            locations.push_back({column * 100 + 50, row * 100 + 50, 1 + pick(rng) % 30});
        };
        for (int town = 0; town < 2 + i % 3; ++town) {
            const int column = pick(rng) * 3, row = pick(rng) * 3, side = 8 + pick(rng) % 10;
            for (int c = 0; c < side; ++c) {
                for (int r = 0; r < side; ++r) place(column + c, row + r);
            }
        }
        for (int k = 0; k < 150; ++k) {
            // One draw a statement: the order of a call's arguments is the compiler's.
            const int column = pick(rng) * 3;
            const int offset = pick(rng) % 3;
            place(column + offset, pick(rng) * 3);
        }
        wctest::TestRun t;
        t.run.cells = wctest::makeCells(locations);
        t.run.effectiveDistanceLimit = 2000 + 1500 * (i % 4);
        t.run.lineLimit = 300 + 200 * (i % 3);
        wc::runDivisiveMethod(t.run, wc::RunSettings{});
        Start s;
        s.cells = t.run.cells;
        s.clusters = t.run.clusters;
        s.limit = t.run.effectiveDistanceLimit;
        // A lower line limit after clustering leaves towns' clusters to relieve.
        s.lineLimit = i % 2 == 0 ? t.run.lineLimit : t.run.lineLimit * 2 / 3;
        expectSamePasses(s, i % 2 == 0 ? RecentringRule::First : RecentringRule::Second, false,
                         "towns " + std::to_string(i));
    }
}

// Clusters of the agglomerative method, whose first reassignment often runs all its
// passes with the same clusters relieved again and again: what the passes keep from one
// to the next (the centres' grid, the relief's gatherings) is used hundreds of times.
TEST(ReassignmentCompare, AgglomerativeClustersThroughEveryPass) {
    for (wcgen::Shape shape : {wcgen::Shape::urban, wcgen::Shape::suburban}) {
        wctest::TempFolder folder;
        wcgen::WirecenterRecipe recipe{.seed = 7, .shape = shape, .targetCells = 400, .code = "CMP00002"};
        wcgen::writeWirecenter(folder.path(), recipe);
        wctest::TestRun base(folder.path());
        base.run.code = "CMP00002";
        wc::buildRaster(base.run, wc::RunSettings{});
        wc::runAgglomerativeMethod(base.run, wc::RunSettings{});
        Start s;
        s.cells = base.run.cells;
        s.clusters = base.run.clusters;
        s.limit = base.run.effectiveDistanceLimit;
        s.lineLimit = base.run.lineLimit;
        SCOPED_TRACE(wcgen::shapeName(shape));
        expectSamePasses(s, RecentringRule::First, false, "agglomerative");
    }
}

}  // namespace

namespace {

// The whole chain, divisive method and both reassignments, on generated wirecenters
// brought through the raster stage as a run sees them.
TEST(ClusteringCompare, GeneratedWirecentersFromDivisionToTheSecondReassignment) {
    for (wcgen::Shape shape : {wcgen::Shape::urban, wcgen::Shape::suburban, wcgen::Shape::rural}) {
        wctest::TempFolder folder;
        wcgen::WirecenterRecipe recipe{.seed = 11, .shape = shape, .targetCells = 700, .code = "CMP00001"};
        wcgen::writeWirecenter(folder.path(), recipe);
        wctest::TestRun base(folder.path());
        base.run.code = "CMP00001";
        wc::buildRaster(base.run, wc::RunSettings{});

        wctest::TestRun fast, literal;
        wc::RunSettings settings;
        for (wctest::TestRun* t : {&fast, &literal}) {
            t->run.cells = base.run.cells;
            t->run.effectiveDistanceLimit = base.run.effectiveDistanceLimit;
            t->run.lineLimit = base.run.lineLimit;
        }
        wc::runDivisiveMethod(fast.run, settings);
        wcref::runDivisiveMethodLiteral(literal.run, settings);
        for (wctest::TestRun* t : {&fast, &literal}) {
            t->run.currentNoise = wc::computeNoise(t->run.cells, t->run.clusters);
        }
        wc::runReassignmentPasses(fast.run, settings, RecentringRule::First, "1: ");
        wcref::runReassignmentPassesLiteral(literal.run, settings, RecentringRule::First, "1: ");
        wc::runReassignmentPasses(fast.run, settings, RecentringRule::Second, "2: ");
        wcref::runReassignmentPassesLiteral(literal.run, settings, RecentringRule::Second, "2: ");
        SCOPED_TRACE(wcgen::shapeName(shape));
        EXPECT_TRUE(wctest::sameOutcome(fast, literal));
        EXPECT_GT(fast.run.clusterCount(), 3);
    }
}

}  // namespace
