// Generated cell tables for the nearest-neighbour tests and benchmark: regular rasters
// (whose rectilinear distances tie everywhere) and wirecenter-like tables with a dense
// core and a thinning fringe.
#pragma once

#include <cstdint>
#include <random>

#include "run/raster_grid.h"

namespace wctest {

// Cells of a columns x rows raster of side `step` feet, in raster order, each raster
// position populated with chance `fill`, lines drawn evenly from [minLines, maxLines].
// With `jitter` > 0 every position moves by up to that many feet each way, which breaks
// most ties.
struct GridLayout {
    int columns = 10, rows = 10;
    int step = 2640;
    double fill = 0.7;
    int minLines = 1, maxLines = 100;
    int jitter = 0;
};
wc::CellTable gridCells(const GridLayout& layout, std::mt19937& random);

// About `target` populated cells of a wirecenter: a square raster whose population falls
// off from the centre, with more lines per cell near the centre, in raster order.
wc::CellTable wirecenterCells(int target, uint32_t seed);

}  // namespace wctest
