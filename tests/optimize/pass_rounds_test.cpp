// The watch for rounds of reassignment passes, on made-up states: a round closes only
// when the cells' clusters and the cluster table come back with the total.
#include <gtest/gtest.h>

#include "optimize/pass_rounds.h"
#include "support/test_support.h"

namespace {

// A state after a pass: cell 1's cluster, cluster 1's centre along x, and the total.
struct Step {
    int32_t cluster;
    int32_t x;
    int64_t total;
};

// What the watch answers after each step, passes numbered from 1.
std::vector<int> roundsClosed(const std::vector<Step>& steps) {
    wctest::TestRun t;
    t.run.cells = wctest::makeCells({{0, 0, 1}, {10, 0, 1}});
    t.run.clusters.resize(2);
    wc::PassRounds rounds;
    std::vector<int> closed;
    for (std::size_t p = 0; p < steps.size(); ++p) {
        t.run.cells[1].cluster = steps[p].cluster;
        t.run.clusters[1].x = steps[p].x;
        closed.push_back(rounds.closedRound(t.run, static_cast<int>(p) + 1, steps[p].total));
    }
    return closed;
}

TEST(PassRounds, ClosesARoundOnlyWhenTheWholeStateComesBack) {
    const Step a{1, 0, 10}, b{1, 5, 20}, c{2, 0, 30};
    const Step aCentreMoved{1, 5, 10}, aCellMoved{2, 0, 10};
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<int> closed;
    };
    const Case cases[] = {
        {"two states in turn", {a, b, a, b, a}, {0, 0, 0, 0, 2}},
        {"three states in turn", {a, b, c, a, b, c, a}, {0, 0, 0, 0, 0, 0, 3}},
        {"the total back with a centre elsewhere", {a, b, aCentreMoved, b, a, b}, {0, 0, 0, 0, 0, 0}},
        {"the total back with a cell elsewhere", {a, b, aCellMoved, b, a, b}, {0, 0, 0, 0, 0, 0}},
        {"the kept state back after a false return", {a, b, aCentreMoved, b, a, b, aCentreMoved},
         {0, 0, 0, 0, 0, 0, 4}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(roundsClosed(k.steps), k.closed);
    }
}

}  // namespace
