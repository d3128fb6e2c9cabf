// Generated cell tables for the clustering and reassignment tests and benchmarks: raster
// squares filled with lines, the cells numbered in raster order as the raster stage
// numbers them. Regular layouts put every cell on its square's corner so that
// rectilinear distances tie everywhere; others place each cell somewhere in its square.
#pragma once

#include <cstdint>

#include "run/raster_grid.h"

namespace wctest {

struct CellLayout {
    int columns = 10;
    int rows = 10;
    int32_t rasterLength = 500;
    double fill = 1.0;      // share of raster squares that hold lines
    bool onCorners = true;  // every cell on its square's corner (ties everywhere)
    int minLines = 1;
    int maxLines = 10;
    // Dense spots: squares near one of them hold up to hotLines more lines.
    int hotSpots = 0;
    int hotLines = 0;
    double hotRadius = 3;  // in squares
};

// At least one cell: a layout that would fill none gets its first square.
wc::CellTable generateCells(const CellLayout& layout, uint64_t seed);

// A layout of about `cells` populated squares shaped like a wirecenter: a few towns of
// many lines per square in a thinly settled country of one to a few lines per square.
CellLayout wirecenterLayout(int cells);

}  // namespace wctest
