// The divisive method on small hand-made cell tables whose working is shown beside each
// case. Every case runs the engine's method and the plain transcription and expects the
// same from both.
#include <gtest/gtest.h>

#include "cluster/divisive.h"
#include "common/text_line.h"
#include "reference/divisive_literal.h"
#include "support/stage_compare.h"
#include "support/test_support.h"

namespace {

using wctest::FeetLocation;

struct Setup {
    std::vector<FeetLocation> cells;
    int32_t limit = 17000;
    int32_t lineLimit = 2000;
    std::string fill = "50";
};

// The clusters as (cell numbers of each cluster) and the status blocks shown.
struct Result {
    std::vector<std::vector<int>> members;
    std::vector<wc::Centre> centres;
    std::vector<int32_t> lines;
    int splits = 0;
    float fraction = 0;
};

Result divide(const Setup& s) {
    wctest::TestRun fast, literal;
    wc::RunSettings settings;
    settings.line_limit_fill = s.fill;
    for (wctest::TestRun* t : {&fast, &literal}) {
        t->run.cells = wctest::makeCells(s.cells);
        t->run.effectiveDistanceLimit = s.limit;
        t->run.lineLimit = s.lineLimit;
    }
    wc::runDivisiveMethod(fast.run, settings);
    wcref::runDivisiveMethodLiteral(literal.run, settings);
    EXPECT_TRUE(wctest::sameOutcome(fast, literal));

    const wc::WirecenterRun& run = fast.run;
    EXPECT_EQ(fast.view.log, std::vector<std::string>{"Clustering, using Divisive method."});
    Result r;
    r.members.resize(static_cast<std::size_t>(run.clusterCount()));
    for (int g = 1; g <= run.cellCount(); ++g) {
        r.members[static_cast<std::size_t>(run.cells[g].cluster - 1)].push_back(g);
    }
    for (const wc::Cluster& c : run.clusters) {
        r.centres.push_back({c.x, c.y});
        r.lines.push_back(c.lines);
        EXPECT_EQ(c.cellCount, static_cast<int>(r.members[r.centres.size() - 1].size()));
    }
    for (std::size_t i = 0; i < fast.view.statusHistory.size(); ++i) {
        EXPECT_EQ(fast.view.statusHistory[i],
                  std::vector<std::string>{wc::textLine("Clusters: ", static_cast<int>(i) + 2)});
    }
    r.splits = static_cast<int>(fast.view.statusHistory.size());
    r.fraction = run.lineFillFraction;
    return r;
}

using Members = std::vector<std::vector<int>>;

TEST(Divisive, OneCellIsOneCluster) {
    Result r = divide({{{300, -200, 7}}});
    EXPECT_EQ(r.members, (Members{{1}}));
    EXPECT_EQ(r.centres, (std::vector<wc::Centre>{{300, -200}}));
    EXPECT_EQ(r.splits, 0);
}

TEST(Divisive, NoSplitWhenTheWholeFitsTheCapAndTheLimit) {
    // Centre (100, 0); the farthest cell is 100 away, 30 lines are under the cap of 1000.
    Result r = divide({{{0, 0, 10}, {100, 0, 10}, {200, 0, 10}}, 100});
    EXPECT_EQ(r.members, (Members{{1, 2, 3}}));
    EXPECT_EQ(r.centres, (std::vector<wc::Centre>{{100, 0}}));
    EXPECT_EQ(r.splits, 0);
    // One foot less of limit: the farthest cell is seeded.
    EXPECT_GE(divide({{{0, 0, 10}, {100, 0, 10}, {200, 0, 10}}, 99}).splits, 1);
}

TEST(Divisive, NegativeLimitLeavesEveryCellAClusterOfItsOwn) {
    std::vector<FeetLocation> cells;
    for (int i = 0; i < 12; ++i) cells.push_back({(i % 4) * 500, (i / 4) * 500, 1 + i % 3});
    Result r = divide({cells, -1});
    EXPECT_EQ(r.members.size(), 12u);
    EXPECT_EQ(r.splits, 11);
    for (const std::vector<int>& m : r.members) EXPECT_EQ(m.size(), 1u);
}

TEST(Divisive, TiesForSeedAndCandidateGoToTheLowerCell) {
    // Line limit 3 and Line Fill 100: a cap of 3, and no two clusters can merge.
    // The whole is centred at (194, 0): cell 3 is farthest and seeds cluster 2. The rest
    // is centred at (160, 0); cells 4 and 5 both gain 760 by joining, cell 4 is taken and
    // cluster 2 is full. Cell 5 seeds cluster 3; cells 1 and 2 are equally far from
    // their centre (0, 0) and cell 1 seeds cluster 4.
    Result r = divide({{{0, -100, 10}, {0, 100, 10}, {1000, 0, 1}, {960, 30, 2}, {960, -30, 2}},
                       80, 3, "100"});
    EXPECT_EQ(r.members, (Members{{2}, {3, 4}, {5}, {1}}));
    EXPECT_EQ(r.centres, (std::vector<wc::Centre>{{0, 100}, {973, 20}, {960, -30}, {0, -100}}));
    EXPECT_EQ(r.splits, 3);
}

TEST(Divisive, CandidateAsCloseToTheRemainderAsToTheClusterIsNotChosen) {
    // Cells S, C, W, R. The whole is centred at (136, 45): S is farthest and seeds
    // cluster 2. The rest is centred at (150, 50), as far from C as S is (100 each), so C
    // does not join S; C then seeds a cluster of its own and R a third.
    Result r = divide({{{0, 0, 1}, {100, 0, 1}, {150, 50, 8}, {200, 100, 1}}, 1000, 4, "50"});
    EXPECT_EQ(r.splits, 3);
    // The merge step then joins C and R to S (3 lines, within the line limit of 4).
    EXPECT_EQ(r.members, (Members{{3}, {1, 2, 4}}));
    EXPECT_EQ(r.centres, (std::vector<wc::Centre>{{150, 50}, {100, 33}}));
}

TEST(Divisive, CellRejectedByTheCentreTestStaysOutWhenTheNextClusterIsSeeded) {
    // Cell 6 seeds cluster 2 and cell 2 joins it; cell 5 would move the centre to (56, 9),
    // 23 feet from cell 6, beyond the limit of 21: rejected. Nothing else joins, and cell
    // 1 seeds cluster 3. Cell 5 is 10 feet from it and 21 from the remainder's centre, but
    // its mark is still false, so cluster 3 gets nothing; cell 5 seeds cluster 4 and cell
    // 3 cluster 5, leaving cell 4 as the remainder. The merge step joins cell 1 to it.
    // Had the marks been reset at the seed, cell 5 would have joined cell 1.
    Result r = divide({{{50, 20, 3}, {60, 10, 3}, {10, 10, 5}, {30, 10, 5}, {50, 10, 4}, {70, 0, 1}},
                       21, 9, "100"});
    EXPECT_EQ(r.splits, 4);
    EXPECT_EQ(r.members, (Members{{1, 4}, {2, 6}, {5}, {3}}));
    EXPECT_EQ(r.centres, (std::vector<wc::Centre>{{38, 14}, {62, 8}, {50, 10}, {10, 10}}));
}

TEST(Divisive, MergeNeedsOneClusterUnderTwentyLines) {
    struct Case {
        int linesA, linesB;
        size_t clusters;
    };
    // A cap of 30 splits them; the merge step takes them up to the full line limit of 60.
    for (Case c : {Case{15, 30, 1}, Case{20, 20, 2}, Case{19, 20, 1}, Case{30, 21, 2}}) {
        Result r = divide({{{0, 0, c.linesA}, {500, 0, c.linesB}}, 1000, 60, "50"});
        EXPECT_EQ(r.members.size(), c.clusters) << c.linesA << " and " << c.linesB;
        EXPECT_EQ(r.splits, 1);
    }
    Result merged = divide({{{0, 0, 15}, {500, 0, 30}}, 1000, 60, "50"});
    EXPECT_EQ(merged.centres, (std::vector<wc::Centre>{{333, 0}}));  // 333.33 rounded
    EXPECT_EQ(merged.lines, (std::vector<int32_t>{45}));
}

TEST(Divisive, MergeTestsTheTrialXUnroundedAndTheTrialYRounded) {
    // The union's centre is 333.33 feet from the 15-line cell: along x that is beyond a
    // limit of 333, along y it is rounded to 333 and within it.
    EXPECT_EQ(divide({{{0, 0, 15}, {500, 0, 30}}, 333, 60, "50"}).members.size(), 2u);
    EXPECT_EQ(divide({{{0, 0, 15}, {0, 500, 30}}, 333, 60, "50"}).members.size(), 1u);
}

TEST(Divisive, FillCapBoundsGrowingWhileTheMergeGoesUpToTheLineLimit) {
    // Default settings: a cap of 1000 lines. 990 + 15 would pass it, so B is split off
    // and cannot join A; the merge step puts them together in 1005 lines.
    Result r = divide({{{0, 0, 990}, {100, 0, 15}}});
    EXPECT_EQ(r.splits, 1);
    EXPECT_EQ(r.lines, (std::vector<int32_t>{1005}));
    EXPECT_EQ(r.fraction, 0.5f);
    // Without the merge (both at least 20 lines) the cap holds: 980 + 21 > 1000.
    EXPECT_EQ(divide({{{0, 0, 980}, {100, 0, 21}}}).lines, (std::vector<int32_t>{980, 21}));
    // 980 + 20 is exactly the cap: B joins as it grows (no split needed: one cluster).
    EXPECT_EQ(divide({{{0, 0, 980}, {100, 0, 20}}}).lines, (std::vector<int32_t>{1000}));
}

TEST(Divisive, LineFillIsReadBySingleFractionAndNumericScan) {
    // "33" of 2000: a cap of 660.0000262; the two cells fit exactly.
    Result r = divide({{{0, 0, 600}, {100, 0, 60}, {5000, 0, 25}}, 1000, 2000, "33"});
    EXPECT_EQ(r.fraction, 0.33f);
    EXPECT_EQ(r.lines, (std::vector<int32_t>{660, 25}));
    // Not a number: a cap of 0, every cell split off alone.
    Result none = divide({{{0, 0, 30}, {100, 0, 30}, {200, 0, 30}}, 1000, 2000, "abc"});
    EXPECT_EQ(none.fraction, 0.0f);
    EXPECT_EQ(none.splits, 2);
    EXPECT_EQ(none.members.size(), 3u);
}

}  // namespace
