// The projection of the location file's degrees onto whole feet around its centre.
#include "common/geometry.h"

#include <cmath>

#include "common/numbers.h"

namespace wc {

Projection makeProjection(double CenX, double CenY) {
    Projection p;
    p.CenX = CenX;
    p.CenY = CenY;
    p.lonFeet = kFeetPer360Lat * std::cos(2 * kPi * CenY / 360);
    return p;
}

GeoPoint unprojectLocation(const Projection& projection, double x, double y) {
    return {x * 360.0 / projection.lonFeet + projection.CenX,
            y * 360.0 / kFeetPer360Lat + projection.CenY};
}

}  // namespace wc
