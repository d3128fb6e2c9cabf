#include "support/nearest_neighbor_support.h"

#include <cmath>

namespace wctest {

wc::CellTable gridCells(const GridSpec& spec, std::mt19937& random) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<int> lines(spec.minLines, spec.maxLines);
    std::uniform_int_distribution<int> shift(-spec.jitter, spec.jitter);
    wc::CellTable cells;
    for (int row = 1; row <= spec.rows; ++row) {
        for (int column = 1; column <= spec.columns; ++column) {
            if (chance(random) >= spec.fill) continue;
            wc::RasterCell cell;
            cell.x = (column - 1) * spec.step - spec.columns * spec.step / 2;
            cell.y = (row - 1) * spec.step - spec.rows * spec.step / 2;
            if (spec.jitter > 0) {
                cell.x += shift(random);
                cell.y += shift(random);
            }
            cell.lines = lines(random);
            cell.gridIndex = column + spec.columns * (row - 1);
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
            cell.x = static_cast<int>(dx * 1000) + offset(random);
            cell.y = static_cast<int>(dy * 1000) + offset(random);
            std::geometric_distribution<int> lines(1.0 / (1.0 + 40.0 * density));
            cell.lines = 1 + lines(random);
            cell.gridIndex = column + columns * (row - 1);
            cells.push_back(cell);
        }
    }
    return cells;
}

}  // namespace wctest
