// The outline of a set of raster squares: the polygons of their union, each an outer ring
// and its holes, in corner coordinates of the raster (corner (i, j) is the south-west
// corner of column i + 1, row j + 1). Squares joined only at a corner belong to different
// polygons, and a hole that touches the outer ring at a corner is a ring of its own, so
// no ring passes a corner twice and every polygon is valid as GIS tools define it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace wc {

struct CornerPoint {
    int64_t i = 0, j = 0;
    bool operator==(const CornerPoint&) const = default;
};

// A closed ring: the first point is not repeated at the end; corners where the outline
// goes straight on are left out. Outer rings run anticlockwise, holes clockwise.
using CornerRing = std::vector<CornerPoint>;

struct CellPolygon {
    CornerRing outer;
    std::vector<CornerRing> holes;
};

// The squares are given by column and row, from 1; repeats are ignored. The polygons come
// in the order of their lowest square (by row, then column).
std::vector<CellPolygon> outlineOfCells(const std::vector<std::pair<int32_t, int32_t>>& cells);

// Twice the signed area of a ring in square corner units (positive anticlockwise).
int64_t twiceSignedArea(const CornerRing& ring);

}  // namespace wc
