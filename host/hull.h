// orvane-core convex hull of a point set in the plane.
//
// convexHull(points, hull): Andrew's monotone chain over the x and y of
// `points` (z is ignored).
//  - `hull` receives indices into `points`: the corners of the convex hull,
//    counter-clockwise (y up), starting at the lowest point (least y, then
//    least x). Points on a hull side between two corners, and repeated
//    points, are dropped; of coincident corners one index is kept.
//  - Degenerate sets: no point gives no index; all points coincident give
//    one index; all points on one line give its two end points (lowest first).
//  - Orientation tests are cross products formed in double precision from the
//    float coordinates. O(n log n); `hull` is cleared first.
#ifndef ORV_HULL_H
#define ORV_HULL_H

#include <vector>

#include "host/geometry.h"

namespace orv {

void convexHull(const std::vector<Coord>& points, std::vector<unsigned>& hull);

}  // namespace orv

#endif
