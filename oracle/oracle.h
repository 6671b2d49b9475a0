// The oracle: the vertices of a Gosper curve (flowsnake) in curve order.
//
// What it promises:
//  1. createCurve(order, result) overwrites result with exactly 7^order + 1
//     points: the curve's start first, then every vertex in the order the
//     curve passes through it, its end last. Whatever result held before is
//     replaced.
//  2. The ends lie opposite each other about the origin (the last point is
//     the negated first), the first step has length 2 before the final linear
//     map, and after it consecutive points are about 3.47 to 3.99 apart: the
//     map takes the x axis to the lattice's short step (length sqrt 3) and
//     the y axis to the first step (length 2), so it is not a similarity.
//  3. Vertices are computed in double-precision complex numbers and rounded
//     to float only at the unit segments; two float positions within the
//     tolerance of VecLess are one vertex. Rescaling and the linear map are
//     in float.
//  4. Deterministic and stateless: equal orders give equal sequences.
// REQUIRES: order >= 1 (order 0 has no sixth point for the linear map).
// Cost: up to order 8 (5,764,802 points, the largest the pipeline asks for)
// the vertices are listed straight from the recursion, O(7^order) with no
// look-up, into the result alone; above it the working graph is built, two
// position-index look-ups per unit segment and about 60 bytes per point.
#ifndef TESSAREA_ORACLE_H
#define TESSAREA_ORACLE_H

#include <complex>
#include <utility>
#include <vector>

#include "host/geometry.h"
#include "host/positionmap.h"

namespace orv {

// (cos theta, sin theta) in double precision.
std::complex<double> expIThetaCPP(double theta);

class GosperCurve {
 public:
  static void createCurve(unsigned order, std::vector<Vec2f>& result);
  // createCurve's last step, in float: scales the walked vertices so that
  // the first step has length 2, then applies the linear map of promise 2.
  // REQUIRES: at least 6 points.
  static void rescaleAndMap(std::vector<Vec2f>& curve);

  // The working object of one createCurve call, bound to its output. Its
  // working graph is a plain path structure: vertices numbered from 0 in
  // creation order, each listing its segments in the order they were drawn.
  explicit GosperCurve(std::vector<Vec2f>& oracle) : oracle(oracle) {}

  // Draws the curve of the given order from x to y into the working graph:
  // one edge per unit segment, directed the way it was drawn. A segment
  // drawn backwards (y to x) is what mirrors a sub-curve.
  void createCurveCPP(std::complex<double>& x, std::complex<double>& y, unsigned order);
  // Walks the working graph from vertex n, writing each vertex position to
  // the oracle in walk order; the oracle is resized to the vertex count.
  void curveReindexing(unsigned n);

 private:
  // The vertex at p, made (numbered next) when no vertex matches p.
  unsigned vertexAt(const Vec2f& p);

  // Each vertex by number (node id = number, the entry's index): its
  // position, and its number found by position.
  MapVecNode mapN;
  std::vector<std::pair<unsigned, unsigned>> segments;  // unit segments, drawn order
  std::vector<Vec2f>& oracle;
};

}  // namespace orv

#endif
