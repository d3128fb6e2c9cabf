// The raster index of a position within the bounds, as the raster stage's passes take it
// (quotients by the cell side without division), against cellIndexOf's 64-bit division.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "run/raster_grid.h"

namespace {

// Quotients at the places a product by the side's inverse would first go wrong: around
// each multiple of the side, at the ends of the 32-bit range, for sides small and large,
// powers of two and their neighbours, and 1, which has no 64-bit inverse.
TEST(CellIndexWithinBounds, QuotientsAreExactForEverySideAndDividend) {
    std::vector<uint32_t> sides = {1, 2, 3, 5, 7, 10, 137, 250, 500, 641, 1000, 6700417,
                                   2147483647u, 2147483646u, 1000000007u, 46341u};
    for (int k = 2; k < 31; ++k) {
        for (int d = -1; d <= 1; ++d) sides.push_back((uint32_t{1} << k) + static_cast<uint32_t>(d));
    }
    std::mt19937 rng(18);
    for (const uint32_t side : sides) {
        wc::RasterGrid grid;
        grid.rasterLength = static_cast<int32_t>(side);
        const wc::CellIndexWithinBounds indexOf(grid);
        std::vector<uint32_t> dividends = {0, 1, UINT32_MAX, UINT32_MAX - 1, UINT32_MAX - side,
                                           UINT32_MAX / side * side, UINT32_MAX / side * side - 1};
        for (uint32_t m : {1u, 2u, 3u, 1000u, UINT32_MAX / side}) {
            const uint64_t at = static_cast<uint64_t>(m) * side;
            for (int64_t d = -2; d <= 2; ++d) {
                const int64_t n = static_cast<int64_t>(at) + d;
                if (n >= 0 && n <= UINT32_MAX) dividends.push_back(static_cast<uint32_t>(n));
            }
        }
        for (int i = 0; i < 2000; ++i) dividends.push_back(static_cast<uint32_t>(rng()));
        for (const uint32_t n : dividends) {
            ASSERT_EQ(indexOf.quotient(n), n / side) << n << " / " << side;
        }
    }
}

// Whole indices over grids of every extent, up to the full 32-bit range of positions.
TEST(CellIndexWithinBounds, SameAsCellIndexOfWithinTheBounds) {
    std::mt19937 rng(7);
    struct Bounds {
        int32_t minX, maxX, minY, maxY, side;
    };
    std::vector<Bounds> grids = {
        {0, 0, 0, 0, 1},
        {-5, 5, -5, 5, 1},
        {-1000000, 2000000, -300000, 400000, 500},
        {INT32_MIN, INT32_MAX, 0, 0, INT32_MAX},
        {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, 2147483646},
        {INT32_MIN + 7, INT32_MAX - 3, -40000, 40000, 1999999999},
    };
    for (int i = 0; i < 30; ++i) {
        const int32_t a = static_cast<int32_t>(rng()), b = static_cast<int32_t>(rng());
        const int32_t c = static_cast<int32_t>(rng() % 200000), e = static_cast<int32_t>(rng() % 200000);
        grids.push_back({std::min(a, b), std::max(a, b), -c, e,
                         static_cast<int32_t>(rng() % 2000000000 + 300000)});
    }
    for (const Bounds& b : grids) {
        wc::RasterGrid bounds;
        bounds.minX = b.minX;
        bounds.maxX = b.maxX;
        bounds.minY = b.minY;
        bounds.maxY = b.maxY;
        const wc::RasterGrid grid = wc::sizedGrid(bounds, b.side);
        const wc::CellIndexWithinBounds indexOf(grid);
        std::uniform_int_distribution<int64_t> xs(b.minX, b.maxX), ys(b.minY, b.maxY);
        for (int i = 0; i < 500; ++i) {
            const auto x = static_cast<int32_t>(i == 0 ? b.maxX : i == 1 ? b.minX : xs(rng));
            const auto y = static_cast<int32_t>(i == 0 ? b.maxY : i == 1 ? b.minY : ys(rng));
            ASSERT_EQ(static_cast<int64_t>(indexOf(x, y)), wc::cellIndexOf(grid, x, y))
                << x << ", " << y << " in the grid of side " << b.side;
        }
    }
}

}  // namespace
