// Positions in whole feet around a wirecenter's centre: the projection of a longitude and
// latitude onto that flat grid, and the one distance every stage measures with. Kept here,
// below the run state, because the input layer projects records too.
#pragma once

#include <cstdint>

#include "common/numbers.h"

namespace wc {

// Feet in 360 degrees of latitude.
inline constexpr double kFeetPer360Lat = 131265038.0373669;
inline constexpr double kPi = 3.14159265358979;
inline constexpr double kFeetPerMetre = 3.28083989501312;

struct Projection {
    double CenX = 0, CenY = 0;
    double lonFeet = 0;
};

// The projection around a centre; lonFeet as the angle 2 * pi * CenY / 360 in that order.
Projection makeProjection(double CenX, double CenY);

struct ProjectedPoint {
    int32_t x = 0, y = 0;
};

// Whole feet east and north of the centre, ties to even; an overflow error out of range.
// Inline: reading a location file projects every record.
inline ProjectedPoint projectLocation(const Projection& projection, double Lon, double Lat) {
    ProjectedPoint point;
    point.x = roundTo<int32_t>((Lon - projection.CenX) * projection.lonFeet / 360);
    point.y = roundTo<int32_t>((Lat - projection.CenY) * kFeetPer360Lat / 360);
    return point;
}

// The inverse: the longitude and latitude of a position in feet (not rounded), so that a
// whole-foot position taken back through projectLocation gives itself.
struct GeoPoint {
    double Lon = 0, Lat = 0;
};
GeoPoint unprojectLocation(const Projection& projection, double x, double y);

// The one distance: |dx| + |dy| between two points, whole feet. Held in 64 bits, so that
// any two positions of the projection's 32-bit range have their exact distance.
inline int64_t rectilinearDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int64_t dx = static_cast<int64_t>(x1) - x2;
    const int64_t dy = static_cast<int64_t>(y1) - y2;
    return (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
}

}  // namespace wc
