// Raster indices of positions and the lookup of a populated cell by its raster index.
#include "run/raster_grid.h"

#include "common/numbers.h"
#include "common/run_error.h"

namespace wc {

// Sizes a raster over given bounds and prepares the map from raster indices to numbers. The added
// 1 gives a position on the upper bound its own cell: 0 to 1000 feet at side 500 makes 3 columns.
// The side must be positive, as it divides.
RasterGrid sizedGrid(const RasterGrid& bounds, int32_t rasterLength) {
    RasterGrid grid = bounds;
    grid.rasterLength = rasterLength;
    int64_t columns = (static_cast<int64_t>(bounds.maxX) - bounds.minX) / rasterLength + 1;
    int64_t rows = (static_cast<int64_t>(bounds.maxY) - bounds.minY) / rasterLength + 1;
    // Both factors are below 2^32, so their product is exact in 64 bits.
    if (columns > INT32_MAX || rows > INT32_MAX || columns * rows > INT32_MAX) {
        throw RunError(ErrorKind::Overflow,
                       "the raster of " + trimmedNumberText(rasterLength) + "-foot cells over " +
                           "the locations would have " + std::to_string(columns) +
                           " columns and " + std::to_string(rows) +
                           " rows, more cells than a 32-bit cell number holds");
    }
    grid.columns = static_cast<int32_t>(columns);
    grid.rows = static_cast<int32_t>(rows);
    grid.cellTotal = static_cast<int32_t>(columns * rows);
    return grid;
}

void RasterIndexMap::reset(int32_t cellTotal, std::size_t entries) {
    dense_ = static_cast<std::size_t>(cellTotal) <= kDenseCellsPerEntry * entries + kDenseCells;
    if (dense_) {
        table_.assign(static_cast<std::size_t>(cellTotal) + 1, kNone);
        return;
    }
    // Doubling keeps the capacity a power of two, as the mask needs, and twice the entries leaves
    // free places that end a probe: 100 entries get 256.
    std::size_t capacity = 16;
    while (capacity < 2 * entries) capacity *= 2;
    mask_ = capacity - 1;
    keys_.assign(capacity, 0);
    // Old values may stay, since a zero key marks the place free.
    values_.resize(capacity);
}

}  // namespace wc
