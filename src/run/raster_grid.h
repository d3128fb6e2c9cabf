// The raster of a wirecenter and its populated cells. Locations are projected from
// degrees to whole feet around the location file's centre (common/geometry.h); a square
// raster of side rasterLength is laid over their bounds; the populated cells, numbered
// from 1 in raster order, are what every clustering and optimisation stage works on.
#pragma once

#include <cstdint>

#include "common/geometry.h"
#include "common/numbers.h"
#include "common/table.h"

namespace wc {

struct RasterGrid {
    int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    int32_t rasterLength = 0;
    int32_t columns = 0, rows = 0;
    int32_t cellTotal = 0;
};

// The raster of the given cell side over the bounds (minX, maxX, minY, maxY of `bounds`):
// columns, rows and cellTotal; an overflow error when the cells do not fit 32 bits.
RasterGrid sizedGrid(const RasterGrid& bounds, int32_t rasterLength);

// Index of a position in the full raster, 1 to cellTotal (column + columns * (row - 1)).
// Inline: every pass over the locations asks it of each one.
inline int32_t cellIndexOf(const RasterGrid& grid, int32_t x, int32_t y) {
    const int64_t column = (static_cast<int64_t>(x) - grid.minX) / grid.rasterLength + 1;
    const int64_t row = (static_cast<int64_t>(y) - grid.minY) / grid.rasterLength + 1;
    const int64_t index = column + static_cast<int64_t>(grid.columns) * (row - 1);
    // Out of range only for a position far outside the raster: the overflow error.
    if (index < INT32_MIN || index > INT32_MAX) return checkedInt32(index);
    return static_cast<int32_t>(index);
}

struct RasterCell {
    int32_t x = 0, y = 0;
    int32_t lines = 0;
    int32_t gridIndex = 0;
    int32_t cluster = 0;
    bool operator==(const RasterCell&) const = default;
};

using CellTable = Table1<RasterCell>;

// The populated cell at a raster index, or nullptr; the cells in ascending raster order.
const RasterCell* findCell(const CellTable& cells, int32_t gridIndex);

}  // namespace wc
