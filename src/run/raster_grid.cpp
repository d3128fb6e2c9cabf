// Raster indices of positions and the lookup of a populated cell by its raster index.
#include "run/raster_grid.h"

#include <algorithm>

#include "common/numbers.h"

namespace wc {

int32_t cellIndexOf(const RasterGrid& grid, int32_t x, int32_t y) {
    int64_t column = (static_cast<int64_t>(x) - grid.minX) / grid.rasterLength + 1;
    int64_t row = (static_cast<int64_t>(y) - grid.minY) / grid.rasterLength + 1;
    return checkedInt32(column + static_cast<int64_t>(grid.columns) * (row - 1));
}

const RasterCell* findCell(const CellTable& cells, int32_t gridIndex) {
    auto it = std::lower_bound(
        cells.begin(), cells.end(), gridIndex,
        [](const RasterCell& cell, int32_t wanted) { return cell.gridIndex < wanted; });
    if (it == cells.end() || it->gridIndex != gridIndex) return nullptr;
    return &*it;
}

}  // namespace wc
