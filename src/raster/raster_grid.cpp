/*
 * Projects longitude and latitude to whole feet from a centre, numbers the raster cell around a
 * point, and looks populated cells up by that number.
 */
#include "raster/raster_grid.h"

#include <algorithm>
#include <cmath>

#include "common/numbers.h"

namespace wc {

Projection makeProjection(double CenX, double CenY) {
    Projection p;
    p.CenX = CenX;
    p.CenY = CenY;
    // Longitude shrinks by the cosine of the centre's latitude, applied to every point.
    p.lonFeet = kFeetPer360Lat * std::cos(2 * kPi * CenY / 360);
    return p;
}

ProjectedPoint projectLocation(const Projection& projection, double Lon, double Lat) {
    ProjectedPoint point;
    point.x = roundToInt32((Lon - projection.CenX) * projection.lonFeet / 360);
    point.y = roundToInt32((Lat - projection.CenY) * kFeetPer360Lat / 360);
    return point;
}

int32_t cellIndexOf(const RasterGrid& grid, int32_t x, int32_t y) {
    // Columns and rows count from 1: with 10 columns, column 3 of row 2 gives 13.
    int64_t column = (static_cast<int64_t>(x) - grid.minX) / grid.rasterLength + 1;
    int64_t row = (static_cast<int64_t>(y) - grid.minY) / grid.rasterLength + 1;
    return checkedInt32(column + static_cast<int64_t>(grid.columns) * (row - 1));
}

const RasterCell* findCell(const CellTable& cells, int32_t gridIndex) {
    // The binary search needs cells in ascending gridIndex.
    auto it = std::lower_bound(
        cells.begin(), cells.end(), gridIndex,
        [](const RasterCell& cell, int32_t wanted) { return cell.gridIndex < wanted; });
    if (it == cells.end() || it->gridIndex != gridIndex) return nullptr;
    return &*it;
}

}  // namespace wc
