// orvane-core B-spline curves.
//
// computeOpenUniformBsplinePoints(controlPoints, curvePoints, degree, count):
// samples the B-spline of the given degree over `controlPoints` on an open
// uniform knot vector (degree + 1 knots at 0 and at 1, the others evenly
// spaced between), so the curve starts at the first control point and ends at
// the last.
//  - `curvePoints` is cleared and receives `count` points, at the parameters
//    t = i / (count - 1), i = 0 .. count - 1 (one point: t = 0); the first and
//    last equal the first and last control points exactly.
//  - With fewer control points than degree + 1 the degree drops to the
//    number of control points - 1 (one control point: every curve point is
//    that point). No control point, or count 0: no curve point.
//  - Evaluated by de Boor's algorithm in double precision, rounded to float;
//    all three coordinates are interpolated. O(count * degree^2).
//
// The overload with two control polygons of the same length samples both
// curves, each exactly as a call of its own would; the curves share their
// knots and blending weights, which are computed once.
#ifndef ORV_BSPLINE_H
#define ORV_BSPLINE_H

#include <vector>

#include "host/geometry.h"

namespace orv {

void computeOpenUniformBsplinePoints(const std::vector<Coord>& controlPoints, std::vector<Coord>& curvePoints,
                                     unsigned degree = 3, unsigned count = 100);
void computeOpenUniformBsplinePoints(const std::vector<Coord>& controlPointsA,
                                     const std::vector<Coord>& controlPointsB,
                                     std::vector<Coord>& curvePointsA, std::vector<Coord>& curvePointsB,
                                     unsigned degree = 3, unsigned count = 100);

}  // namespace orv

#endif
