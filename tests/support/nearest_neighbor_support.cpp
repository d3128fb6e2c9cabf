/*
 * Draws cell tables square by square in raster order, either with one chance for the whole grid or
 * with a chance that falls off from the centre. The grid version takes the caller's generator and
 * advances it, so successive calls give different tables; the wirecenter version seeds its own and
 * repeats for equal arguments.
 */
#include "support/nearest_neighbor_support.h"

#include <cmath>

namespace wctest {

wc::CellTable gridCells(const GridLayout& layout, std::mt19937& random) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<int> lines(layout.minLines, layout.maxLines);
    std::uniform_int_distribution<int> shift(-layout.jitter, layout.jitter);
    wc::CellTable cells;
    for (int row = 1; row <= layout.rows; ++row) {
        for (int column = 1; column <= layout.columns; ++column) {
            if (chance(random) >= layout.fill) continue;
            wc::RasterCell cell;
            // Shifts the raster to lie around 0: 10 columns of 2640 feet run from -13200 to 10560.
            cell.x = (column - 1) * layout.step - layout.columns * layout.step / 2;
            cell.y = (row - 1) * layout.step - layout.rows * layout.step / 2;
            if (layout.jitter > 0) {
                cell.x += shift(random);
                cell.y += shift(random);
            }
            cell.lines = lines(random);
            cell.gridIndex = column + layout.columns * (row - 1);
            cells.push_back(cell);
        }
    }
    return cells;
}

wc::CellTable wirecenterCells(int target, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<int> offset(-400, 400);
    // A raster of 1000-foot cells, sized so that about `target` of them hold lines when
    // the chance of holding lines is exp(-(r / R)^2) with R half the half-side.
    const double side = 2.0 * std::sqrt(static_cast<double>(target) / 0.75);
    const int columns = static_cast<int>(std::ceil(side));
    const double half = columns / 2.0;
    const double scale = 0.48 * half;
    wc::CellTable cells;
    for (int row = 1; row <= columns; ++row) {
        for (int column = 1; column <= columns; ++column) {
            const double dx = column - half, dy = row - half;
            const double density = std::exp(-(dx * dx + dy * dy) / (scale * scale));
            if (chance(random) >= density) continue;
            wc::RasterCell cell;
            // Offsets of at most 400 feet on a 1000-foot raster leave neighbouring columns at
            // least 200 feet apart, so cells keep their raster order.
            cell.x = static_cast<int>(dx * 1000) + offset(random);
            cell.y = static_cast<int>(dy * 1000) + offset(random);
            // The distribution starts at 0 and has a mean of 40 * density, so the 1 added below
            // keeps every cell populated: about 41 lines on average at density 1 and 5 at 0.1.
            std::geometric_distribution<int> lines(1.0 / (1.0 + 40.0 * density));
            cell.lines = 1 + lines(random);
            cell.gridIndex = column + columns * (row - 1);
            cells.push_back(cell);
        }
    }
    return cells;
}

}  // namespace wctest
