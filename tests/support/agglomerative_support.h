// Generated cell tables for the clustering tests and benchmarks: cells on a regular grid
// (rectilinear distances tie everywhere there), with or without a jitter, and wirecenters
// of towns and open country on a raster.
#pragma once

#include <cstdint>

#include "run/raster_grid.h"

namespace wctest {

struct GridCellsOptions {
    int count = 20;       // populated cells
    int side = 8;         // grid points per row and column (side * side >= count)
    int spacing = 100;    // feet between grid points
    int jitter = 0;       // each cell moved by up to this many feet in x and y
    int maxLines = 10;    // lines per cell, 1 to maxLines
    int heavyPercent = 0; // this share of the cells has up to heavyLines lines instead
    int heavyLines = 100;
};

// `count` distinct grid points in raster order, chosen by the seed.
wc::CellTable gridCells(uint32_t seed, const GridCellsOptions& options);

// About `count` populated cells of a wirecenter on a raster of `rasterLength` feet: a few
// towns of dense cells with many lines and scattered cells between them, in raster order.
wc::CellTable wirecenterCells(uint32_t seed, int count, int rasterLength = 500);

}  // namespace wctest
