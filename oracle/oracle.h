// The oracle: the vertices of a Gosper curve (flowsnake) in curve order.
//
// createCurve(order, result) overwrites result with 7^order + 1 points, the
// curve's start first and its end last, rescaled so that the first step has
// length 2 and then mapped by the linear transform that takes the x axis to
// the lattice's short step. Consecutive points are about 3.47 to 3.99 apart.
// REQUIRES: order >= 1. Deterministic: equal orders give equal sequences.
#ifndef TESSAREA_ORACLE_H
#define TESSAREA_ORACLE_H

#include <complex>
#include <vector>

#include "host/geometry.h"

namespace orv {

// (cos theta, sin theta) in double precision.
std::complex<double> expIThetaCPP(double theta);

class GosperCurve {
 public:
  static void createCurve(unsigned order, std::vector<Vec2f>& result);
};

}  // namespace orv

#endif
