// The outline of raster squares: the rings of their union, with the pieces that touch only
// at a corner kept apart, so that every ring passes each corner once.
#include <gtest/gtest.h>

#include <set>

#include "export/cell_outline.h"

namespace {

using Cells = std::vector<std::pair<int32_t, int32_t>>;

// Every ring passes each of its corners once, outer rings turn anticlockwise, holes
// clockwise, and the rings' areas add up to the squares'.
void expectSoundOutline(const Cells& cells, const std::vector<wc::CellPolygon>& polygons) {
    int64_t twiceArea = 0;
    for (const auto& polygon : polygons) {
        std::vector<const wc::CornerRing*> rings{&polygon.outer};
        for (const auto& hole : polygon.holes) rings.push_back(&hole);
        EXPECT_GT(wc::twiceSignedArea(polygon.outer), 0);
        for (const auto* ring : rings) {
            std::set<std::pair<int64_t, int64_t>> corners;
            for (const auto& p : *ring) EXPECT_TRUE(corners.insert({p.i, p.j}).second);
            if (ring != &polygon.outer) {
                EXPECT_LT(wc::twiceSignedArea(*ring), 0);
            }
            twiceArea += wc::twiceSignedArea(*ring);
        }
    }
    std::set<std::pair<int32_t, int32_t>> distinct(cells.begin(), cells.end());
    EXPECT_EQ(twiceArea, 2 * static_cast<int64_t>(distinct.size()));
}

struct Shape {
    const char* name;
    Cells cells;
    std::size_t polygons;
    std::vector<std::size_t> holes;     // per polygon
    std::vector<std::size_t> corners;   // of each polygon's outer ring
};

TEST(CellOutline, ShapesGiveTheirRings) {
    const std::vector<Shape> shapes = {
        {"one square", {{3, 4}}, 1, {0}, {4}},
        {"a row of three (straight corners left out)", {{1, 1}, {2, 1}, {3, 1}}, 1, {0}, {4}},
        {"an L", {{1, 1}, {2, 1}, {1, 2}}, 1, {0}, {6}},
        {"a ring of eight around a hole",
         {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}, 1, {1}, {4}},
        {"two squares touching at a corner", {{1, 1}, {2, 2}}, 2, {0, 0}, {4, 4}},
        // A C whose tips touch diagonally: the hole meets the outside at one corner, and
        // is a ring of its own.
        {"a C closed at a corner",
         {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}}, 1, {1}, {6}},
        {"repeated squares", {{5, 5}, {5, 5}}, 1, {0}, {4}},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const auto polygons = wc::outlineOfCells(shape.cells);
        ASSERT_EQ(polygons.size(), shape.polygons);
        for (std::size_t k = 0; k < polygons.size(); ++k) {
            EXPECT_EQ(polygons[k].holes.size(), shape.holes[k]);
            EXPECT_EQ(polygons[k].outer.size(), shape.corners[k]);
        }
        expectSoundOutline(shape.cells, polygons);
    }
}

TEST(CellOutline, RandomPatchesAreSound) {
    // Checkerboard-like patches force corner contacts everywhere.
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 200; ++round) {
        Cells cells;
        const int side = 2 + round % 9;
        for (int c = 1; c <= side; ++c)
            for (int r = 1; r <= side; ++r)
                if (next() % 100 < 55) cells.emplace_back(c, r);
        if (cells.empty()) continue;
        SCOPED_TRACE(round);
        expectSoundOutline(cells, wc::outlineOfCells(cells));
    }
}

}  // namespace
