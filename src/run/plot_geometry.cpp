// The plot's square user scale around a wirecenter's locations.
#include "run/plot_geometry.h"

#include <algorithm>

#include "common/numbers.h"

namespace wc {

PlotGeometry plotGeometry(const RasterGrid& grid) {
    const int64_t width = static_cast<int64_t>(grid.maxX) - grid.minX;
    const int64_t height = static_cast<int64_t>(grid.maxY) - grid.minY;
    const int64_t span = std::max(width, height);

    PlotGeometry g;
    g.span = static_cast<double>(span);
    g.plotTop = checkedInt32(grid.minY + span);
    if (span == 0) {
        // The one point is drawn at (minX, 0); centre the square on it.
        const double half = kSinglePointPlotSide / 2;
        g.left = grid.minX - half;
        g.top = roundTo<int32_t>(-half);
        g.size = kSinglePointPlotSide;
        return g;
    }
    g.left = grid.minX - 0.1 * g.span;
    g.top = roundTo<int32_t>(0 - 0.1 * g.span);
    g.size = 1.2 * g.span;
    return g;
}

}  // namespace wc
