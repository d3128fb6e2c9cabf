// The plot's coordinate system for one wirecenter. The customer locations fill a square
// of side S (their larger extent) with a margin of a tenth of S all round; the user scale
// runs downwards, so a point is drawn at (x, plotTop - y) and north is up.
#pragma once

#include <cstdint>

#include "run/raster_grid.h"

namespace wc {

// The plot geometry of a wirecenter, set when plotting starts.
struct PlotGeometry {
    double span = 0;      // S
    int32_t plotTop = 0;  // minY + S
    double left = 0;      // minX - 0.1 S
    int32_t top = 0;      // -0.1 S, rounded
    double size = 0;      // 1.2 S, the side of the square scale

    double right() const { return left + size; }
    double bottom() const { return top + size; }
};

// Side of the scale drawn for a wirecenter whose locations all lie on one point (S = 0):
// a scale of zero size would draw nothing, so the point sits in the middle of a square of
// a few raster cells instead.
inline constexpr double kSinglePointPlotSide = 2000;

// The geometry from the bounds of the customer locations.
PlotGeometry plotGeometry(const RasterGrid& grid);

struct PlotPoint {
    double x = 0, y = 0;
    bool operator==(const PlotPoint&) const = default;
};

// Where a point in feet is drawn.
inline PlotPoint plotPoint(const PlotGeometry& geometry, int32_t x, int32_t y) {
    return {static_cast<double>(x), static_cast<double>(geometry.plotTop) - y};
}

}  // namespace wc
