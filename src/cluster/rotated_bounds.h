// The four extremes of a set of cells in the coordinates turned by 45 degrees. The
// rectilinear distance |dx| + |dy| equals max(|du|, |dv|) with u = x + y and v = x - y, so
// the largest distance from a set of cells to a point, which every distance-limit test of
// the clustering methods asks for, is found from these extremes without visiting the cells.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "run/raster_grid.h"

namespace wc {

struct RotatedBounds {
    int64_t minU = std::numeric_limits<int64_t>::max();
    int64_t maxU = std::numeric_limits<int64_t>::min();
    int64_t minV = std::numeric_limits<int64_t>::max();
    int64_t maxV = std::numeric_limits<int64_t>::min();

    void add(const RasterCell& cell) {
        int64_t u = static_cast<int64_t>(cell.x) + cell.y;
        int64_t v = static_cast<int64_t>(cell.x) - cell.y;
        minU = std::min(minU, u);
        maxU = std::max(maxU, u);
        minV = std::min(minV, v);
        maxV = std::max(maxV, v);
    }
    void add(const RotatedBounds& other) {
        minU = std::min(minU, other.minU);
        maxU = std::max(maxU, other.maxU);
        minV = std::min(minV, other.minV);
        maxV = std::max(maxV, other.maxV);
    }
    bool empty() const { return minU > maxU; }
    // The largest distance from a member to the point; the set must not be empty.
    int64_t farthestFrom(int64_t x, int64_t y) const {
        int64_t u = x + y;
        int64_t v = x - y;
        return std::max(std::max(maxU - u, u - minU), std::max(maxV - v, v - minV));
    }
    // The largest distance between two members.
    int64_t diameter() const { return std::max(maxU - minU, maxV - minV); }
};

}  // namespace wc
