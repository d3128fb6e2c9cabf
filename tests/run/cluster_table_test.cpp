// The rules every clustering and optimisation stage shares: distance, centre, noise,
// compaction and the report of the initial clusters.
#include <gtest/gtest.h>

#include "app/run_driver.h"
#include "run/cluster_table.h"
#include "support/test_support.h"

namespace {

using wctest::makeCells;

TEST(ClusterTable, NoiseIsLinesTimesRectilinearDistanceToTheStoredCentre) {
    wc::CellTable cells = makeCells({{100, 50, 3}, {-20, 0, 10}, {700, 700, 4}, {700, 700, 9}});
    cells[1].cluster = 1;
    cells[2].cluster = 1;
    cells[3].cluster = 2;
    cells[4].cluster = 2;
    wc::ClusterTable clusters(2);
    clusters[1].noise = 99;  // whatever a method left is recomputed
    clusters[2].x = 700;
    clusters[2].y = 700;
    EXPECT_EQ(wc::computeNoise(cells, clusters), 650);
    EXPECT_EQ(clusters[1].noise, 650);
    EXPECT_EQ(clusters[2].noise, 0);  // every cell on the centre
}

TEST(ClusterTable, TotalNoiseBeyond32BitsIsKeptAndReportedInFull) {
    wc::CellTable cells = makeCells({{1000000, 0, 3000}});
    cells[1].cluster = 1;
    wc::ClusterTable clusters(1);
    const int64_t total = wc::computeNoise(cells, clusters);
    EXPECT_EQ(total, 3000000000LL);
    wctest::TestRun t;
    wc::reportInitialClusters(t.view, 1, total);
    EXPECT_EQ(t.view.log, (std::vector<std::string>{"Initial clusters:  1 ",
                                                     "Beginning noise:  3000000000 "}));
}

TEST(ClusterTable, CentreRoundsHalvesToEven) {
    struct Case {
        int x1, x2;  // two cells of one line each: the mean is (x1 + x2) / 2
        int32_t want;
    };
    for (Case c : {Case{12, 13, 12}, Case{13, 14, 14}, Case{-2, -3, -2}, Case{-3, -4, -4},
                   Case{10, 13, 12}}) {
        wc::CellTable cells = makeCells({{c.x1, c.x1, 1}, {c.x2, c.x2, 1}});
        for (wc::RasterCell& cell : cells) cell.cluster = 1;
        wc::Centre centre = wc::lineWeightedCentre(cells, 1);
        EXPECT_EQ(centre.x, c.want) << c.x1 << " and " << c.x2;
        EXPECT_EQ(centre.y, c.want) << c.x1 << " and " << c.x2;
    }
    // Sums of x times lines far beyond 32 bits stay exact.
    wc::CellTable far = makeCells({{40000000, -40000000, 900}, {40000001, -40000001, 100}});
    for (wc::RasterCell& cell : far) cell.cluster = 1;
    EXPECT_EQ(wc::lineWeightedCentre(far, 1), (wc::Centre{40000000, -40000000}));
}

TEST(ClusterTable, CompactionDropsEmptiedClustersAndRelabelsTheCells) {
    wc::CellTable cells = makeCells({{0, 0, 5}, {10, 0, 3}, {20, 0, 4}});
    cells[1].cluster = 1;
    cells[2].cluster = 3;
    cells[3].cluster = 3;
    wc::ClusterTable clusters(3);
    clusters[1].lines = 5;
    clusters[1].x = 1;
    clusters[2].lines = 0;
    clusters[3] = {15, 2, 1, 2, 3, 4, 7, 40, 2, "text"};
    const wc::Cluster third = clusters[3];
    const wc::Cluster first = clusters[1];

    EXPECT_EQ(wc::compactClusters(cells, clusters), 2);
    ASSERT_EQ(clusters.size(), 2);
    EXPECT_EQ(clusters[1], first);
    EXPECT_EQ(clusters[2], third);  // moved whole, text included
    EXPECT_EQ(cells[1].cluster, 1);
    EXPECT_EQ(cells[2].cluster, 2);
    EXPECT_EQ(cells[3].cluster, 2);

    // Nothing empty: nothing changes.
    const wc::CellTable cellsBefore = cells;
    const wc::ClusterTable clustersBefore = clusters;
    EXPECT_EQ(wc::compactClusters(cells, clusters), 2);
    EXPECT_EQ(cells, cellsBefore);
    EXPECT_EQ(clusters, clustersBefore);
}

}  // namespace
