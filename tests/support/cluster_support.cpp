/*
 * Fills a raster with cells by chance, square by square, and offers a ready layout sized for a
 * wanted number of cells. Random hot spots raise both the chance that a square is filled and the
 * number of lines it gets. The layout and the seed settle the draws, so the order of the draws is
 * part of the result.
 */
#include "support/cluster_support.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace wctest {

wc::CellTable generateCells(const CellLayout& layout, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> lines(layout.minLines, std::max(layout.minLines, layout.maxLines));

    struct Spot {
        double column, row;
    };
    std::vector<Spot> spots;
    for (int s = 0; s < layout.hotSpots; ++s) {
        spots.push_back({unit(rng) * layout.columns, unit(rng) * layout.rows});
    }

    wc::CellTable cells;
    int index = 0;
    for (int row = 0; row < layout.rows; ++row) {
        for (int column = 0; column < layout.columns; ++column) {
            // Counts empty squares too, so gridIndex names the square and not the place in the
            // table: with 10 columns, column 3 of row 2 is 24.
            ++index;
            double heat = 0;
            for (const Spot& spot : spots) {
                double d = std::hypot(column - spot.column, row - spot.row) / layout.hotRadius;
                // Taking the strongest spot instead of a sum keeps heat at 1 or less, so chance
                // never exceeds 1.
                heat = std::max(heat, std::exp(-d * d));
            }
            double chance = layout.fill + (1.0 - layout.fill) * heat;
            // If no square has been kept by the time the last one is reached, that one is kept
            // whatever the draw, so a raster with at least one square never gives an empty table.
            if (unit(rng) >= chance && !(cells.empty() && index == layout.columns * layout.rows)) {
                continue;
            }
            wc::RasterCell cell;
            cell.gridIndex = index;
            int32_t offX = 0, offY = 0;
            if (!layout.onCorners) {
                offX = static_cast<int32_t>(unit(rng) * layout.rasterLength);
                offY = static_cast<int32_t>(unit(rng) * layout.rasterLength);
            }
            // The grid is centred on 0 like a wirecenter around its centre.
            cell.x = (column - layout.columns / 2) * layout.rasterLength + offX;
            cell.y = (row - layout.rows / 2) * layout.rasterLength + offY;
            // One draw a statement: the order of two in one expression is the compiler's.
            const int base = lines(rng);
            cell.lines = base + static_cast<int>(std::lround(heat * layout.hotLines * unit(rng)));
            cells.push_back(cell);
        }
    }
    return cells;
}

// For 300 cells the side is 32: a fill of 0.22 gives about 225 of the 1024 squares, and the towns
// add to that.
CellLayout wirecenterLayout(int cells) {
    CellLayout layout;
    // About a quarter of the squares of a square raster hold lines away from the towns.
    int side = static_cast<int>(std::ceil(std::sqrt(cells / 0.3)));
    layout.columns = side;
    layout.rows = side;
    layout.rasterLength = 500;
    layout.fill = 0.22;
    layout.onCorners = false;
    layout.minLines = 1;
    layout.maxLines = 4;
    layout.hotSpots = 4;
    layout.hotLines = 120;
    layout.hotRadius = side / 12.0;
    return layout;
}

}  // namespace wctest
