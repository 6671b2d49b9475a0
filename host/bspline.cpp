#include "host/bspline.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

namespace orv {

namespace {
struct Point3d {
  double x, y, z;
};

// Samples K curves over control polygons of one length: the knots, the span
// of each parameter and every blending weight depend only on that length,
// the degree and the parameter, so they are computed once for all K. Each
// curve's arithmetic is that of a curve sampled alone.
//
// P is the degree when it is known when compiled (the cubic curves of the
// glyph data), so that de Boor's triangle stays in registers, or 0 for a
// degree p read at run time. Without WithZ every control point's z is +0:
// every blend of them is +0 too (the weights lie in [0, 1]), so z is not
// blended but written +0.
template <size_t K, size_t P, bool WithZ>
void sampleSpans(const std::array<const std::vector<Coord>*, K>& controls,
                 const std::array<std::vector<Coord>*, K>& curves, size_t p, unsigned count) {
  const size_t q = P ? P : p;
  const size_t n = controls[0]->size();
  // Knots u[0 .. n + q]: q + 1 zeros, n - q - 1 inner knots, q + 1 ones.
  const size_t spans = n - q;
  std::vector<double> u(n + q + 1);
  for (size_t k = 0; k < u.size(); ++k) u[k] = k <= q ? 0.0 : k >= n ? 1.0 : double(k - q) / double(spans);
  Point3d fixed[P ? K * (P + 1) : 1];
  std::vector<Point3d> heap(P ? 0 : K * (q + 1));
  Point3d* points = P ? fixed : heap.data();
  for (std::vector<Coord>* curve : curves) curve->reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    if (i + 1 == count && i > 0) {
      for (size_t c = 0; c < K; ++c) curves[c]->push_back(controls[c]->back());
      continue;
    }
    const double t = count == 1 ? 0.0 : double(i) / double(count - 1);
    // The knot span [u[s], u[s + 1]) holding t, q <= s <= n - 1.
    size_t s = std::min(n - 1, q + size_t(t * double(spans)));
    while (s > q && t < u[s]) --s;
    while (s < n - 1 && t >= u[s + 1]) ++s;
    for (size_t c = 0; c < K; ++c)
      for (size_t j = 0; j <= q; ++j) {
        const Coord& v = (*controls[c])[s - q + j];
        points[c * (q + 1) + j] = {v.x, v.y, WithZ ? double(v.z) : 0.0};
      }
    for (size_t r = 1; r <= q; ++r)
      for (size_t j = q; j >= r; --j) {
        const double lo = u[s - q + j], hi = u[s + 1 + j - r];
        const double a = (t - lo) / (hi - lo);
        for (size_t c = 0; c < K; ++c) {
          Point3d* d = &points[c * (q + 1)];
          d[j].x = (1 - a) * d[j - 1].x + a * d[j].x;
          d[j].y = (1 - a) * d[j - 1].y + a * d[j].y;
          if (WithZ) d[j].z = (1 - a) * d[j - 1].z + a * d[j].z;
        }
      }
    for (size_t c = 0; c < K; ++c) {
      const Point3d& d = points[c * (q + 1) + q];
      curves[c]->push_back(Coord(float(d.x), float(d.y), WithZ ? float(d.z) : 0.f));
    }
  }
}

template <size_t K>
void sampleCurves(const std::array<const std::vector<Coord>*, K>& controls,
                  const std::array<std::vector<Coord>*, K>& curves, unsigned degree, unsigned count) {
  for (std::vector<Coord>* curve : curves) curve->clear();
  const size_t n = controls[0]->size();
  if (n == 0 || count == 0) return;
  const size_t p = std::min<size_t>(degree, n - 1);
  const bool withZ = std::any_of(controls.begin(), controls.end(), [](const std::vector<Coord>* c) {
    return std::any_of(c->begin(), c->end(), [](const Coord& v) { return v.z != 0 || std::signbit(v.z); });
  });
  if (p == 3)
    withZ ? sampleSpans<K, 3, true>(controls, curves, p, count)
          : sampleSpans<K, 3, false>(controls, curves, p, count);
  else
    withZ ? sampleSpans<K, 0, true>(controls, curves, p, count)
          : sampleSpans<K, 0, false>(controls, curves, p, count);
}
}  // namespace

void computeOpenUniformBsplinePoints(const std::vector<Coord>& controlPoints, std::vector<Coord>& curvePoints,
                                     unsigned degree, unsigned count) {
  sampleCurves<1>({&controlPoints}, {&curvePoints}, degree, count);
}

void computeOpenUniformBsplinePoints(const std::vector<Coord>& controlPointsA,
                                     const std::vector<Coord>& controlPointsB,
                                     std::vector<Coord>& curvePointsA, std::vector<Coord>& curvePointsB,
                                     unsigned degree, unsigned count) {
  assert(controlPointsA.size() == controlPointsB.size());
  sampleCurves<2>({&controlPointsA, &controlPointsB}, {&curvePointsA, &curvePointsB}, degree, count);
}

}  // namespace orv
