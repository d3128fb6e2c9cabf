/*
 * Gathers locations into a grid of square cells and measures how far locations lie from the centre
 * of their cell. The bounds fix the grid's origin, the sizing loop enlarges the cells until few
 * enough hold lines, and the final sums become line-weighted centres. The spread pass then finds
 * each location's cell with the same index formula as the filling, so the two must stay alike.
 */
#include "reference/raster_literal.h"

#include <cmath>
#include <cstdlib>
#include <map>

namespace wcref {

namespace {

struct Sums {
    double x = 0, y = 0, lines = 0;
};

// The sums are whole numbers, each addition rounded as the record's fields take it.
double add(double sum, double value) { return std::nearbyint(sum + value); }

// Ties go to the even number in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t rounded(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

}  // namespace

RasterLiteral buildRasterLiteral(const wc::LocationTable& table, int32_t rasterSize) {
    RasterLiteral out;
    // Bounds pass.
    wc::RasterGrid bounds;
    bounds.maxX = bounds.maxY = INT32_MIN;
    bounds.minX = bounds.minY = INT32_MAX;
    for (const wc::ProjectedPoint& p : table.points) {
        if (p.x > bounds.maxX) bounds.maxX = p.x;
        if (p.x < bounds.minX) bounds.minX = p.x;
        if (p.y > bounds.maxY) bounds.maxY = p.y;
        if (p.y < bounds.minY) bounds.minY = p.y;
    }

    // Raster sizing.
    int32_t rasterLength = 0;
    std::map<int32_t, Sums> cells;
    int populated = 0;
    do {
        // The length grows by the starting size, 500, 1000, 1500 and so on. The sums are rebuilt
        // each time because a new length changes both the column count and the indexes.
        rasterLength += rasterSize;
        out.grid = bounds;
        out.grid.rasterLength = rasterLength;
        // The extra column takes the point on the far edge: an extent of 1000 at length 500 gives
        // 3 columns, and the point at maxX falls into the third.
        out.grid.columns = (bounds.maxX - bounds.minX) / rasterLength + 1;
        out.grid.rows = (bounds.maxY - bounds.minY) / rasterLength + 1;
        out.grid.cellTotal = out.grid.columns * out.grid.rows;
        cells.clear();
        for (std::size_t i = 0; i < table.size(); ++i) {
            const double lines = table.lines[i];
            const wc::ProjectedPoint p = table.points[i];
            const int32_t column = (p.x - out.grid.minX) / rasterLength + 1;
            const int32_t row = (p.y - out.grid.minY) / rasterLength + 1;
            // Indexes start at 1 and run along a row: with 3 columns, column 2 of row 2 is 2 + 3 *
            // 1 = 5. A first visit creates the entry with zero sums.
            Sums& cell = cells[column + out.grid.columns * (row - 1)];
            cell.y = add(cell.y, lines * p.y);
            cell.x = add(cell.x, lines * p.x);
            cell.lines = add(cell.lines, lines);
        }
        populated = 0;
        for (auto& [index, cell] : cells) {
            if (cell.lines > 0) ++populated;
        }
    } while (populated > 3000);

    // The populated cells in index order: what the compaction leaves of the table.
    std::map<int32_t, wc::RasterCell> byIndex;
    for (const auto& [index, sums] : cells) {
        // Skipping cells without lines also keeps the divisions below from dividing by zero.
        if (!(sums.lines > 0)) continue;
        wc::RasterCell cell;
        cell.x = rounded(sums.x / sums.lines);
        cell.y = rounded(sums.y / sums.lines);
        cell.lines = rounded(sums.lines);
        cell.gridIndex = index;
        byIndex[index] = cell;
        out.cells.push_back(cell);
    }

    // Spread pass; a location whose cell holds no lines has no centroid and is left out.
    out.largestSpread = INT32_MIN;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const wc::ProjectedPoint p = table.points[i];
        const int32_t column = (p.x - out.grid.minX) / rasterLength + 1;
        const int32_t row = (p.y - out.grid.minY) / rasterLength + 1;
        auto found = byIndex.find(column + out.grid.columns * (row - 1));
        if (found == byIndex.end()) continue;
        int64_t d = std::abs(p.x - found->second.x) + std::abs(p.y - found->second.y);
        const double area = table.area[i];
        // An area above 0 widens the spread by the root of the scaled area, rounded: an area of 1
        // adds 104.
        if (area > 0) d += rounded(std::sqrt(area * 1000 * 3.28083989501312 * 3.28083989501312));
        if (d > out.largestSpread) out.largestSpread = d;
    }
    return out;
}

}  // namespace wcref
