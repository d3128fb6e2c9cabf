#include "output/cost.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/numbers.h"
#include "common/run_error.h"
#include "run/wirecenter_run.h"
#include "support/test_support.h"

namespace {

TEST(EstimateCost, RegressionAtTheTwoWorkedPoints) {
    // u = n = d = 0 leaves the intercept alone.
    EXPECT_DOUBLE_EQ(wc::estimateCost(1, 1, 1), std::exp(3.64475));
    EXPECT_EQ(wc::fixed4(wc::estimateCost(1, 1, 1) / 1), 38.2732);

    // A mean line distance of 3000 feet.
    const double cost = wc::estimateCost(10, 5000, 15000000);
    EXPECT_NEAR(cost, 1483373.6, 0.05);
    EXPECT_EQ(wc::fixed4(cost / 5000), 296.6747);
}

TEST(EstimateCost, RefusesArgumentsWithoutALogarithm) {
    EXPECT_THROW(wc::estimateCost(0, 1, 1), wc::RunError);
    EXPECT_THROW(wc::estimateCost(1, 0, 1), wc::RunError);
    EXPECT_THROW(wc::estimateCost(1, 1, 0), wc::RunError);
}

wc::Cluster clusterOfLines(int32_t lines) {
    wc::Cluster c;
    c.lines = lines;
    return c;
}

TEST(ComputeTotals, LinesDistanceAndCostPerLine) {
    struct Case {
        std::vector<int32_t> lines;
        int64_t noise;
        int32_t rasterLength;
        int64_t expectedDistance;
        // Worked by hand from the regression (the ten terms summed in order).
        double expectedTotalCost;
        double expectedCostPerLine;
    };
    const Case cases[] = {
        {{1}, 0, 5, 2, 64.35233490243073, 64.3523},  // 2.5 rounds to the even 2
        {{1, 2}, 0, 5, 8, 186.52954421212183, 62.1765},  // 7.5 rounds to the even 8
        {{3000, 2000}, 14998750, 500, 16248750, 1181298.6209702254, 236.2597},
        {{1}, 3, 1, 4, 107.76344808962193, 107.7634},  // 3.5 rounds to 4
        // Totals beyond 32 bits stay exact.
        {{2000000000, 2000000000}, 5000000000LL, 500, 1005000000000LL, 209145719885634.47,
         52286.43},
    };
    for (const Case& c : cases) {
        wctest::TestRun t;
        for (int32_t lines : c.lines) t.run.clusters.push_back(clusterOfLines(lines));
        t.run.currentNoise = c.noise;
        t.run.grid.rasterLength = c.rasterLength;
        wc::computeTotals(t.run);
        int64_t total = 0;
        for (int32_t lines : c.lines) total += lines;
        EXPECT_EQ(t.run.totalLines, total);
        EXPECT_EQ(t.run.totalLineDistance, c.expectedDistance) << c.noise;
        EXPECT_DOUBLE_EQ(t.run.estimatedTotalCost, c.expectedTotalCost) << c.noise;
        EXPECT_EQ(t.run.costPerLine, c.expectedCostPerLine) << c.noise;
    }
}

TEST(ComputeTotals, TheWorkedPointThroughTheTotals) {
    // 10 clusters of 500 lines, raster length 500: 5000 x 250 = 1250000 of the 15000000.
    wctest::TestRun t;
    for (int k = 0; k < 10; ++k) t.run.clusters.push_back(clusterOfLines(500));
    t.run.currentNoise = 15000000 - 1250000;
    t.run.grid.rasterLength = 500;
    wc::computeTotals(t.run);
    EXPECT_EQ(t.run.totalLineDistance, 15000000);
    EXPECT_EQ(t.run.costPerLine, 296.6747);
}

TEST(ComputeTotals, ZeroLineDistanceEndsTheRunNamingTheWirecenter) {
    // Raster length 1, one line and no noise: 0.5 rounds to 0, whose logarithm is undefined.
    wctest::TestRun t;
    t.run.code = "ONELINE1";
    t.run.clusters.push_back(clusterOfLines(1));
    t.run.currentNoise = 0;
    t.run.grid.rasterLength = 1;
    try {
        wc::computeTotals(t.run);
        FAIL() << "no error";
    } catch (const wc::RunError& e) {
        EXPECT_NE(e.message().find("ONELINE1"), std::string::npos) << e.what();
        EXPECT_NE(e.message().find("line distance"), std::string::npos) << e.what();
    }
    EXPECT_EQ(t.run.costPerLine, 0);

    // One foot of noise is enough: 1.5 rounds to 2.
    t.run.currentNoise = 1;
    wc::computeTotals(t.run);
    EXPECT_EQ(t.run.totalLineDistance, 2);
    EXPECT_TRUE(std::isfinite(t.run.costPerLine));
}

}  // namespace
