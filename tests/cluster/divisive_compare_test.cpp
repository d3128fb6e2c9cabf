// The engine's divisive method against its plain transcription on many generated cell
// tables: regular grids where distances tie everywhere, scattered cells, tight and loose
// line and distance limits, negative distance limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "cluster/divisive.h"
#include "reference/divisive_literal.h"
#include "support/cluster_support.h"
#include "support/stage_compare.h"
#include "support/test_support.h"

namespace {

using wctest::CellLayout;

struct Case {
    CellLayout layout;
    int32_t limit;
    int32_t lineLimit;
    std::string fill;
    int outliers = 0;  // cells moved far off to the east, each farther than the last
};

Case randomCase(std::mt19937_64& rng, int maxSide) {
    std::uniform_int_distribution<int> side(1, maxSide);
    std::uniform_int_distribution<int> pick(0, 99);
    Case c;
    c.layout.columns = side(rng);
    c.layout.rows = side(rng);
    c.layout.rasterLength = pick(rng) < 50 ? 100 : 37 + pick(rng) * 7;
    c.layout.fill = 0.2 + pick(rng) / 125.0;
    c.layout.onCorners = pick(rng) < 50;
    c.layout.minLines = 1;
    c.layout.maxLines = pick(rng) < 30 ? 1 : 1 + pick(rng);
    c.layout.hotSpots = pick(rng) % 3;
    c.layout.hotLines = pick(rng) * 3;
    const int32_t span = (c.layout.columns + c.layout.rows) * c.layout.rasterLength;
    switch (pick(rng) % 5) {
        case 0: c.limit = -1 - pick(rng); break;
        case 1: {
            // One draw a statement: the order of two in one expression is the compiler's.
            const int squares = pick(rng) % 5;
            c.limit = squares * c.layout.rasterLength + pick(rng) % 3 - 1;
            break;
        }
        case 2: c.limit = span / (2 + pick(rng) % 6); break;
        default: c.limit = span / 4 + pick(rng) * span / 100; break;
    }
    c.lineLimit = pick(rng) < 30 ? 20 + pick(rng) : 50 + pick(rng) * 20;
    // Besides the usual ones, caps that no cell can reach or that every cell passes: a
    // negative fraction, a huge one and one that overflows to infinity.
    const char* fills[] = {"50", "50", "33", "100", "10", "0", "abc", "75.5", "150", "-5", "1E+40", "1E+999"};
    c.fill = fills[pick(rng) % 12];
    return c;
}

void expectSame(const Case& c, uint64_t seed) {
    wctest::TestRun fast, literal;
    wc::RunSettings settings;
    settings.line_limit_fill = c.fill;
    wc::CellTable cells = wctest::generateCells(c.layout, seed);
    for (int k = 0; k < c.outliers && k < cells.size(); ++k) {
        cells[cells.size() - k].x += 200000000 + 1000 * k;
    }
    for (wctest::TestRun* t : {&fast, &literal}) {
        t->run.cells = cells;
        t->run.effectiveDistanceLimit = c.limit;
        t->run.lineLimit = c.lineLimit;
    }
    wc::runDivisiveMethod(fast.run, settings);
    wcref::runDivisiveMethodLiteral(literal.run, settings);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", cells " + std::to_string(fast.run.cellCount()) +
                 ", limit " + std::to_string(c.limit) + ", line limit " +
                 std::to_string(c.lineLimit) + ", fill " + c.fill);
    ASSERT_TRUE(wctest::sameOutcome(fast, literal));
}

TEST(DivisiveCompare, ManySmallTables) {
    std::mt19937_64 rng(20261222);
    for (int i = 0; i < 600; ++i) {
        const uint64_t seed = rng();
        expectSame(randomCase(rng, 14), seed);
    }
}

// Tables large enough that the searches' tree has several levels, so that whole subtrees
// are ruled out by their bounds while ties sit on both sides of a split.
TEST(DivisiveCompare, MidSizeTables) {
    std::mt19937_64 rng(20261225);
    for (int i = 0; i < 40; ++i) {
        const uint64_t seed = rng();
        expectSame(randomCase(rng, 40), seed);
    }
}

// A line limit of 0 with an infinite fraction makes the fill cap NaN, which no sum of
// lines exceeds: every cell fits it.
TEST(DivisiveCompare, FillCapNotANumber) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20; ++i) {
        const uint64_t seed = rng();
        Case c = randomCase(rng, 14);
        c.lineLimit = 0;
        c.fill = "1E+999";
        expectSame(c, seed);
    }
}

// Full grids of equal cells on the squares' corners: every centre moves in whole steps,
// so differences tie everywhere, and a cell's difference often shifts by exactly the two
// centres' moves together, which is where an answer kept from an earlier search has to
// give way to a lower cell number.
TEST(DivisiveCompare, TiedGridsKeptAcrossMoves) {
    std::mt19937_64 rng(1225);
    for (int i = 0; i < 60; ++i) {
        const uint64_t seed = rng();
        Case c;
        c.layout.columns = 12 + static_cast<int>(rng() % 30);
        c.layout.rows = 12 + static_cast<int>(rng() % 30);
        c.layout.rasterLength = 100;
        c.layout.fill = i % 3 == 0 ? 1.0 : 0.6 + static_cast<double>(rng() % 40) / 100.0;
        c.layout.onCorners = true;
        c.layout.minLines = 1;
        c.layout.maxLines = i % 2 == 0 ? 1 : 3;
        c.limit = 100 * static_cast<int32_t>(2 + rng() % 12);
        c.lineLimit = 20 + static_cast<int32_t>(rng() % 200);
        c.fill = i % 4 == 0 ? "100" : "50";
        expectSame(c, seed);
    }
}

// Cells millions of feet apart, so that the coordinates' span needs every part of the
// tree's sort and the distances run far beyond those of a real wirecenter.
TEST(DivisiveCompare, CellsFarApart) {
    std::mt19937_64 rng(31);
    for (int i = 0; i < 30; ++i) {
        const uint64_t seed = rng();
        Case c = randomCase(rng, 30);
        c.layout.rasterLength = 3000000 + static_cast<int32_t>(rng() % 4000000);
        c.layout.onCorners = i % 2 == 0;
        if (c.limit > 0) c.limit = static_cast<int32_t>(std::min<int64_t>(int64_t{c.limit} * 20000, 2000000000));
        expectSame(c, seed);
    }
}

// Thinly settled country of one or two lines a square, a cap far above what the distance
// limit lets a cluster gather, and cells off the corners: the limit binds first, so the
// chosen cells fail the centre test many times in a row while the centres stay where
// they are, and each repeat of the question must take the next best cell still eligible.
TEST(DivisiveCompare, CentreTestFailsInARow) {
    std::mt19937_64 rng(18);
    for (int i = 0; i < 24; ++i) {
        const uint64_t seed = rng();
        Case c;
        c.layout = wctest::wirecenterLayout(150 + static_cast<int>(rng() % 700));
        c.layout.rasterLength = 97 + static_cast<int32_t>(rng() % 400);
        c.layout.maxLines = 1 + static_cast<int>(rng() % 3);
        c.layout.hotLines = i % 3 == 0 ? 0 : 40;
        c.layout.onCorners = i % 4 == 0;
        const auto squares = static_cast<int32_t>(2 + rng() % 7);
        c.limit = c.layout.rasterLength * squares + static_cast<int32_t>(rng() % 50);
        c.lineLimit = 2000;
        c.fill = i % 2 == 0 ? "50" : "100";
        expectSame(c, seed);
    }
}

// Dense country where a few cells fill the cap long before the distance limit binds, as
// in a town: searches keep only as many cells as the room lets join, and a cluster's last
// question often finds the room below every cell's lines. The least line count of what is
// left rises as the thin cells go, so that bound moves during the run.
TEST(DivisiveCompare, RoomBindsFirst) {
    std::mt19937_64 rng(1226);
    for (int i = 0; i < 10; ++i) {
        const uint64_t seed = rng();
        Case c;
        c.layout = wctest::wirecenterLayout(120 + static_cast<int>(rng() % 200));
        c.layout.fill = 0.3 + static_cast<double>(rng() % 60) / 100.0;
        c.layout.onCorners = i % 3 == 0;
        c.layout.minLines = 1 + static_cast<int>(rng() % 40);
        c.layout.maxLines = c.layout.minLines + static_cast<int>(rng() % 300);
        c.limit = c.layout.rasterLength * static_cast<int32_t>(8 + rng() % 30);
        c.lineLimit = i % 4 == 0 ? 300 + static_cast<int32_t>(rng() % 700) : 2000;
        c.fill = i % 2 == 0 ? "50" : "33";
        expectSame(c, seed);
    }
}

// A cell or two far off the others stretch the range of the plane, so that nearly every
// cell shares one span of coordinates with many others that have left: the farthest
// cell left is picked out among them.
TEST(DivisiveCompare, FarOutliers) {
    std::mt19937_64 rng(1227);
    for (int i = 0; i < 30; ++i) {
        const uint64_t seed = rng();
        Case c = randomCase(rng, 30);
        c.outliers = 1 + i % 3;
        expectSame(c, seed);
    }
}

TEST(DivisiveCompare, FewLargeTables) {
    std::mt19937_64 rng(4242);
    for (int i = 0; i < 4; ++i) {
        const uint64_t seed = rng();
        Case c;
        // A negative limit leaves one cluster per cell, whose merge step the plain
        // transcription takes long over; a smaller table shows the same.
        c.layout = wctest::wirecenterLayout(i == 3 ? 400 : 1500);
        c.layout.onCorners = i % 2 == 0;
        c.limit = i == 3 ? -3 : 4000 + 5000 * i;
        c.lineLimit = 2000;
        c.fill = "50";
        expectSame(c, seed);
    }
}

}  // namespace
