// The reassignment passes, the choice of the full optimisation, the second reassignment's
// recentring rule and the line-limit count, on small hand-made wirecenters. The passes
// run in the engine's form and in the plain transcription, which must agree.
#include <gtest/gtest.h>

#include "common/run_error.h"
#include "optimize/reassignment.h"
#include "optimize/second_reassignment.h"
#include "reference/reassignment_literal.h"
#include "support/stage_compare.h"
#include "support/test_support.h"

namespace {

using wc::Centre;
using wc::RecentringRule;
using wctest::FeetLocation;

struct State {
    std::vector<FeetLocation> cells;
    std::vector<int> clusterOf;  // by cell
    std::vector<Centre> centres;  // by cluster
    int32_t limit = 1000;
    int32_t lineLimit = 2000;
};

void load(wc::WirecenterRun& run, const State& s) {
    run.cells = wctest::makeCells(s.cells);
    run.clusters.resize(static_cast<int>(s.centres.size()));
    for (int k = 1; k <= run.clusters.size(); ++k) {
        run.clusters[k].x = s.centres[static_cast<std::size_t>(k - 1)].x;
        run.clusters[k].y = s.centres[static_cast<std::size_t>(k - 1)].y;
    }
    for (int g = 1; g <= run.cells.size(); ++g) {
        wc::RasterCell& cell = run.cells[g];
        cell.cluster = s.clusterOf[static_cast<std::size_t>(g - 1)];
        run.clusters[cell.cluster].lines += cell.lines;
        ++run.clusters[cell.cluster].cellCount;
    }
    run.effectiveDistanceLimit = s.limit;
    run.lineLimit = s.lineLimit;
    run.currentNoise = wc::computeNoise(run.cells, run.clusters);
    run.beginningNoise = run.currentNoise;
}

// Both forms side by side: one pass, or the whole loop.
struct Pair {
    wctest::TestRun fast, literal;
    explicit Pair(const State& s) {
        load(fast.run, s);
        load(literal.run, s);
    }
    void expectSame() {
        EXPECT_TRUE(wctest::sameOutcome(fast, literal));
    }
    int64_t pass(RecentringRule rule = RecentringRule::First) {
        wc::RunSettings settings;
        const int64_t a = wc::reassignmentPass(fast.run, settings, rule);
        EXPECT_EQ(a, wcref::reassignmentPassLiteral(literal.run, settings, rule));
        expectSame();
        return a;
    }
    int passes(RecentringRule rule, const std::string& label) {
        wc::RunSettings settings;
        const int a = wc::runReassignmentPasses(fast.run, settings, rule, label);
        EXPECT_EQ(a, wcref::runReassignmentPassesLiteral(literal.run, settings, rule, label));
        expectSame();
        return a;
    }
    const wc::WirecenterRun& run() const { return fast.run; }
};

TEST(Reassignment, StopsAfterOnePassWhenTheNoiseRepeats) {
    // Every centre is already its cells' centre and every cell is nearest to its own.
    Pair p({{{0, 0, 1}, {100, 0, 1}, {5000, 0, 2}, {5000, 300, 2}}, {1, 1, 2, 2},
            {{50, 0}, {5000, 150}}});
    EXPECT_EQ(p.passes(RecentringRule::First, "Noise after first reassignment: "), 1);
    EXPECT_EQ(p.fast.view.log,
              (std::vector<std::string>{"Reassignment passes:  1 ",
                                        "Noise after first reassignment:  700 "}));
}

TEST(Reassignment, CellEquallyCloseToTwoCentresGoesToTheLowerCluster) {
    Pair p({{{0, 0, 1}, {100, 0, 1}, {50, 0, 1}}, {1, 2, 2}, {{0, 0}, {100, 0}}});
    p.pass();
    EXPECT_EQ(p.run().cells[3].cluster, 1);
    EXPECT_EQ(p.run().clusters[1].lines, 2);
}

TEST(Reassignment, ClusterThatGetsNoCellIsRemovedAndTheLaterOnesMoveDown) {
    // Cluster 2's centre is far from every cell: its one cell goes to cluster 3, which
    // becomes cluster 2.
    Pair p({{{0, 0, 1}, {100, 0, 3}, {110, 0, 1}}, {1, 2, 3}, {{0, 0}, {9000, 9000}, {100, 0}}});
    p.pass();
    ASSERT_EQ(p.run().clusterCount(), 2);
    EXPECT_EQ(p.run().cells[2].cluster, 2);
    EXPECT_EQ(p.run().cells[3].cluster, 2);
    EXPECT_EQ(p.run().clusters[2].lines, 4);
    EXPECT_EQ(p.run().clusters[2].x, 102);
}

TEST(Reassignment, CellAtTheLargestDistanceFromEveryCentreKeepsItsClusterUncounted) {
    // The third cell lies 2147483647 feet from both centres: no centre is strictly nearer
    // than that, so it keeps cluster 2 in every pass without counting in its lines, while
    // its distance keeps cluster 2 from taking a new centre.
    Pair p({{{0, 0, 1}, {1, -1, 1}, {-1073741824, -1073741823, 1}}, {1, 2, 2},
            {{0, 0}, {1, -1}}, 1000, 100});
    EXPECT_EQ(p.passes(RecentringRule::First, "Noise after first reassignment: "), 2);
    EXPECT_EQ(p.run().cells[3].cluster, 2);
    EXPECT_EQ(p.run().clusters[2].lines, 1);
}

TEST(Reassignment, CellAtTheLargestDistanceMayKeepTheNumberOfADroppedCluster) {
    // The third cell lies 2147483647 feet from both centres; the second cell goes to
    // cluster 1, so cluster 2 counts no cell and is dropped, and the third cell keeps the
    // number of a cluster that is no more, which no step may count it in. The line limit
    // leaves cluster 1 to be relieved in the pass after.
    Pair p({{{0, 0, 1}, {1, -1, 1}, {-1073741824, -1073741823, 1}}, {1, 2, 2},
            {{0, 0}, {1000, -1000}}, 1000, 1});
    p.pass();
    ASSERT_EQ(p.run().clusterCount(), 1);
    EXPECT_EQ(p.run().cells[3].cluster, 2);
    p.pass();
}

TEST(Reassignment, SingleCellClusterAboveTheLimitIsLeftAlone) {
    Pair p({{{0, 0, 50}, {300, 0, 1}}, {1, 2}, {{0, 0}, {300, 0}}, 1000, 10});
    p.pass();
    EXPECT_EQ(p.run().clusters[1].lines, 50);
    EXPECT_EQ(p.run().cells[1].cluster, 1);
}

TEST(Reassignment, ReliefMovesACellOnlyWithinReachLimitAndRoom) {
    // Line limit 10. Cluster 1 holds A (8 lines, on its centre) and B (4 lines, 100 feet
    // away): 12 lines. Cluster 2 holds C; its centre is 150 feet from B, 1.5 times B's
    // present distance. B may move there when C's lines plus 4 stay below 10.
    struct Case {
        const char* what;
        int cLines;
        int cX;
        int32_t limit;
        bool moves;
    };
    for (Case c : {Case{"room and reach", 5, 250, 1000, true},
                   Case{"would reach the line limit", 6, 250, 1000, false},
                   Case{"beyond 1.5 times", 5, 251, 1000, false},
                   Case{"beyond the distance limit", 5, 250, 149, false},
                   Case{"at the distance limit", 5, 250, 150, true}}) {
        Pair p({{{0, 0, 8}, {100, 0, 4}, {c.cX, 0, c.cLines}}, {1, 1, 2}, {{0, 0}, {c.cX, 0}},
                c.limit, 10});
        p.pass();
        EXPECT_EQ(p.run().cells[2].cluster, c.moves ? 2 : 1) << c.what;
        EXPECT_EQ(p.run().clusters[1].lines, c.moves ? 8 : 12) << c.what;
    }
}

TEST(Reassignment, NewCentreThatPutsACellAtTheLimitIsRefused) {
    for (int32_t limit : {100, 101}) {
        Pair p({{{0, 0, 1}, {200, 0, 1}}, {1, 1}, {{0, 0}}, limit});
        p.pass();
        EXPECT_EQ(p.run().clusters[1].x, limit == 100 ? 0 : 100) << limit;
        EXPECT_EQ(p.run().clusters[1].noise, 200);
    }
}

TEST(Reassignment, StopsAfterAThousandPassesWhenTheNoiseNeverRepeats) {
    // A small wirecenter whose passes cycle between assignments of different noise.
    Pair p({{{50, 20, 2}, {20, 0, 3}, {10, 20, 1}, {0, 20, 1}, {0, 0, 2}},
            {1, 2, 2, 1, 2},
            {{20, 10}, {40, 20}},
            51,
            6});
    EXPECT_EQ(p.passes(RecentringRule::First, "Noise after first reassignment: "), 1000);
    EXPECT_EQ(p.fast.view.log.front(), "Reassignment passes:  1000 ");
}

TEST(Reassignment, SecondRuleKeepsTheOldCentreWhenTheNewOneRaisesTheNoise) {
    // About (10, 0), the median, the noise is 100; about the line-weighted centre (37, 0)
    // it is 127. The first rule moves the centre, the second keeps it.
    const State raised{{{0, 0, 1}, {10, 0, 1}, {100, 0, 1}}, {1, 1, 1}, {{10, 0}}};
    Pair first(raised);
    first.pass(RecentringRule::First);
    EXPECT_EQ(first.run().clusters[1].x, 37);
    EXPECT_EQ(first.run().clusters[1].noise, 127);
    Pair second(raised);
    second.pass(RecentringRule::Second);
    EXPECT_EQ(second.run().clusters[1].x, 10);
    EXPECT_EQ(second.run().clusters[1].noise, 100);
    // Equal noise (10 about (0, 0) and about (5, 0)): the new centre is taken.
    Pair equal({{{0, 0, 1}, {10, 0, 1}}, {1, 1}, {{0, 0}}});
    equal.pass(RecentringRule::Second);
    EXPECT_EQ(equal.run().clusters[1].x, 5);
}

TEST(Reassignment, SecondReassignmentLogsItsOwnLabel) {
    wctest::TestRun t;
    load(t.run, {{{0, 0, 1}, {10, 0, 1}, {100, 0, 1}}, {1, 1, 1}, {{10, 0}}});
    wc::runSecondReassignment(t.run, wc::RunSettings{});
    EXPECT_EQ(t.view.log, (std::vector<std::string>{"Reassignment passes:  1 ",
                                                     "Noise after 2nd reassignment:  100 "}));
}

TEST(Reassignment, ClustersAboveTheLineLimitAreCountedStrictly) {
    wctest::TestRun t;
    load(t.run, {{{0, 0, 10}, {5000, 0, 11}, {9000, 0, 3}}, {1, 2, 3}, {{0, 0}, {5000, 0}, {9000, 0}},
                 1000, 10});
    EXPECT_EQ(wc::countClustersAboveLineLimit(t.run), 1);
    t.run.lineLimit = 11;
    EXPECT_EQ(wc::countClustersAboveLineLimit(t.run), 0);
    EXPECT_EQ(t.view.log, (std::vector<std::string>{"Clusters above linelimit:  1 ",
                                                     "Clusters above linelimit:  0 "}));
}

TEST(Reassignment, FullOptimizationChoice) {
    struct Case {
        const char* what;
        int cells;
        bool fullopt, reassign, autoSelect;
        const char* maxPopCells;
        bool chosen;
    };
    for (Case c : {Case{"auto, at the bound", 1000, false, false, true, "1000", true},
                   Case{"auto, one above", 1001, false, false, true, "1000", false},
                   Case{"auto, fraction", 1000, false, false, true, "999.5", false},
                   Case{"simple reassignment", 10, false, true, false, "1000", false},
                   Case{"full optimization", 3000, true, false, false, "1000", true}}) {
        wctest::TestRun t;
        t.run.cells.resize(c.cells);
        wc::RunSettings settings;
        settings.use_fullopt = c.fullopt;
        settings.use_reassign = c.reassign;
        settings.use_auto = c.autoSelect;
        settings.max_pop_cells = c.maxPopCells;
        EXPECT_EQ(wc::selectFullOptimization(t.run, settings), c.chosen) << c.what;
    }
    // Max pop cells is read strictly, whatever the choice.
    for (const char* text : {"", "abc", "10x"}) {
        wctest::TestRun t;
        wc::RunSettings settings;
        settings.use_auto = false;
        settings.use_reassign = true;
        settings.max_pop_cells = text;
        try {
            wc::selectFullOptimization(t.run, settings);
            ADD_FAILURE() << "\"" << text << "\" was taken";
        } catch (const wc::RunError& e) {
            EXPECT_EQ(e.kind(), wc::ErrorKind::TypeMismatch) << text;
        }
    }
}

}  // namespace
