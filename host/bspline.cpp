#include "host/bspline.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace orv {

namespace {
struct Point3d {
  double x, y, z;
};

// Samples K curves over control polygons of one length: the knots, the span
// of each parameter and every blending weight depend only on that length,
// the degree and the parameter, so they are computed once for all K. Each
// curve's arithmetic is that of a curve sampled alone.
template <size_t K>
void sampleCurves(const std::array<const std::vector<Coord>*, K>& controls,
                  const std::array<std::vector<Coord>*, K>& curves, unsigned degree, unsigned count) {
  for (std::vector<Coord>* curve : curves) curve->clear();
  const size_t n = controls[0]->size();
  if (n == 0 || count == 0) return;
  const size_t p = std::min<size_t>(degree, n - 1);
  // Knots u[0 .. n + p]: p + 1 zeros, n - p - 1 inner knots, p + 1 ones.
  const size_t spans = n - p;
  std::vector<double> u(n + p + 1);
  for (size_t k = 0; k < u.size(); ++k)
    u[k] = k <= p ? 0.0 : k >= n ? 1.0 : double(k - p) / double(spans);
  std::vector<Point3d> points(K * (p + 1));
  for (std::vector<Coord>* curve : curves) curve->reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    if (i + 1 == count && i > 0) {
      for (size_t c = 0; c < K; ++c) curves[c]->push_back(controls[c]->back());
      continue;
    }
    const double t = count == 1 ? 0.0 : double(i) / double(count - 1);
    // The knot span [u[s], u[s + 1]) holding t, p <= s <= n - 1.
    size_t s = std::min(n - 1, p + size_t(t * double(spans)));
    while (s > p && t < u[s]) --s;
    while (s < n - 1 && t >= u[s + 1]) ++s;
    for (size_t c = 0; c < K; ++c)
      for (size_t j = 0; j <= p; ++j) {
        const Coord& q = (*controls[c])[s - p + j];
        points[c * (p + 1) + j] = {q.x, q.y, q.z};
      }
    for (size_t r = 1; r <= p; ++r)
      for (size_t j = p; j >= r; --j) {
        const double lo = u[s - p + j], hi = u[s + 1 + j - r];
        const double a = (t - lo) / (hi - lo);
        for (size_t c = 0; c < K; ++c) {
          Point3d* d = &points[c * (p + 1)];
          d[j] = {(1 - a) * d[j - 1].x + a * d[j].x, (1 - a) * d[j - 1].y + a * d[j].y,
                  (1 - a) * d[j - 1].z + a * d[j].z};
        }
      }
    for (size_t c = 0; c < K; ++c) {
      const Point3d& d = points[c * (p + 1) + p];
      curves[c]->push_back(Coord(float(d.x), float(d.y), float(d.z)));
    }
  }
}
}  // namespace

void computeOpenUniformBsplinePoints(const std::vector<Coord>& controlPoints, std::vector<Coord>& curvePoints,
                                     unsigned degree, unsigned count) {
  sampleCurves<1>({&controlPoints}, {&curvePoints}, degree, count);
}

void computeOpenUniformBsplinePoints(const std::vector<Coord>& controlPointsA, const std::vector<Coord>& controlPointsB,
                                     std::vector<Coord>& curvePointsA, std::vector<Coord>& curvePointsB,
                                     unsigned degree, unsigned count) {
  assert(controlPointsA.size() == controlPointsB.size());
  sampleCurves<2>({&controlPointsA, &controlPointsB}, {&curvePointsA, &curvePointsB}, degree, count);
}

}  // namespace orv
