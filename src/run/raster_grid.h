// The raster of a wirecenter and its populated cells. Locations are projected from
// degrees to whole feet around the location file's centre (common/geometry.h); a square
// raster of side rasterLength is laid over their bounds; the populated cells, numbered
// from 1 in raster order, are what every clustering and optimisation stage works on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// The same index for positions within the grid's bounds, as the raster stage's passes
// over the locations ask it: there x - minX and y - minY are below 2^32 and the index at
// most cellTotal, which fits 32 bits, so unsigned 32-bit arithmetic gives it exactly. The
// grid's numbers are taken once, for a loop over many positions.
//
// The two quotients by the cell side are taken as the high half of a 64 x 64-bit product
// instead of by division, which takes several times as long and stands on the path to the
// record's cell. For a side d from 1 to 2^32 - 1, M = floor((2^64 - 1) / d) = (2^64 - 1 -
// r) / d with 0 <= r < d, and a 32-bit n = q * d + t (0 <= t < d):
//   M * (n + 1) / 2^64 = q + (t + 1) / d - (n + 1) * (1 + r) / (d * 2^64),
// where the last term lies above 0 and at most (n + 1) / 2^64 <= 1 / d (as n + 1 <= 2^32
// and d < 2^32): the product's high half is q, for every n and d.
class CellIndexWithinBounds {
public:
    explicit CellIndexWithinBounds(const RasterGrid& grid)
        : minX_(static_cast<uint32_t>(grid.minX)), minY_(static_cast<uint32_t>(grid.minY)),
          columns_(static_cast<uint32_t>(grid.columns)),
          inverse_(UINT64_MAX / static_cast<uint32_t>(grid.rasterLength)) {}
    uint32_t operator()(int32_t x, int32_t y) const {
        const uint32_t column = quotient(static_cast<uint32_t>(x) - minX_);
        const uint32_t row = quotient(static_cast<uint32_t>(y) - minY_);
        return column + 1 + columns_ * row;
    }

    // n / side, for every 32-bit n.
    uint32_t quotient(uint32_t n) const {
        __extension__ using Wide = unsigned __int128;
        return static_cast<uint32_t>((static_cast<Wide>(inverse_) * (uint64_t{n} + 1)) >> 64);
    }

private:
    uint32_t minX_, minY_, columns_;
    uint64_t inverse_;  // floor((2^64 - 1) / side)
};

// Numbers kept for some raster cells, found by raster index: a table of every raster cell
// where the raster has not many more cells than there are entries, otherwise an open hash
// table sized for the entries, so that memory grows with the data and not with the extent
// of the raster (one far-off location can make it huge). Its tables are kept by reset.
class RasterIndexMap {
public:
    static constexpr int32_t kNone = -1;

    // Empty, for raster indices 1 to cellTotal and about `entries` entries.
    void reset(int32_t cellTotal, std::size_t entries);

    // The number of a raster index; `value` stored for it first when it has none.
    int32_t findOrAdd(int32_t index, int32_t value) {
        if (dense_) {
            int32_t& slot = table_[static_cast<std::size_t>(index)];
            if (slot == kNone) slot = value;
            return slot;
        }
        std::size_t at = firstPlace(index);
        while (keys_[at] != index) {
            if (keys_[at] == 0) {
                keys_[at] = index;
                values_[at] = value;
                break;
            }
            at = (at + 1) & mask_;
        }
        return values_[at];
    }

    // The number of a raster index, kNone when it has none.
    int32_t find(int32_t index) const {
        if (dense_) {
            if (index < 1 || static_cast<std::size_t>(index) >= table_.size()) return kNone;
            return table_[static_cast<std::size_t>(index)];
        }
        for (std::size_t at = firstPlace(index);; at = (at + 1) & mask_) {
            if (keys_[at] == index) return values_[at];
            if (keys_[at] == 0) return kNone;
        }
    }

    // Whether the numbers stand in a table of every raster cell, by raster index (its
    // entry 0 unused), which can be walked in raster order.
    bool dense() const { return dense_; }
    const std::vector<int32_t>& denseTable() const { return table_; }

private:
    // A table of every cell takes 4 bytes a cell, the hash table 16 bytes an entry or more;
    // so up to 4 cells an entry, and small rasters always, take the table.
    static constexpr std::size_t kDenseCellsPerEntry = 4;
    static constexpr std::size_t kDenseCells = 4096;

    // Fibonacci hashing spreads neighbouring indices over the table. Raster indices start
    // at 1, so the key 0 marks a free place.
    std::size_t firstPlace(int32_t index) const {
        return (static_cast<uint32_t>(index) * 2654435769u) & mask_;
    }

    bool dense_ = true;
    std::vector<int32_t> table_;
    std::size_t mask_ = 0;
    std::vector<int32_t> keys_;
    std::vector<int32_t> values_;
};

struct RasterCell {
    int32_t x = 0, y = 0;
    int32_t lines = 0;
    int32_t gridIndex = 0;
    int32_t cluster = 0;
    bool operator==(const RasterCell&) const = default;
};

using CellTable = Table1<RasterCell>;

}  // namespace wc
