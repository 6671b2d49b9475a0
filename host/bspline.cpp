#include "host/bspline.h"

#include <algorithm>

namespace orv {

namespace {
struct Point3d {
  double x, y, z;
};
}  // namespace

void computeOpenUniformBsplinePoints(const std::vector<Coord>& controlPoints, std::vector<Coord>& curvePoints,
                                     unsigned degree, unsigned count) {
  curvePoints.clear();
  const size_t n = controlPoints.size();
  if (n == 0 || count == 0) return;
  const size_t p = std::min<size_t>(degree, n - 1);
  // Knots u[0 .. n + p]: p + 1 zeros, n - p - 1 inner knots, p + 1 ones.
  const size_t spans = n - p;
  std::vector<double> u(n + p + 1);
  for (size_t k = 0; k < u.size(); ++k)
    u[k] = k <= p ? 0.0 : k >= n ? 1.0 : double(k - p) / double(spans);
  std::vector<Point3d> d(p + 1);
  curvePoints.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    if (i + 1 == count && i > 0) {
      curvePoints.push_back(controlPoints.back());
      continue;
    }
    const double t = count == 1 ? 0.0 : double(i) / double(count - 1);
    // The knot span [u[s], u[s + 1]) holding t, p <= s <= n - 1.
    size_t s = std::min(n - 1, p + size_t(t * double(spans)));
    while (s > p && t < u[s]) --s;
    while (s < n - 1 && t >= u[s + 1]) ++s;
    for (size_t j = 0; j <= p; ++j) {
      const Coord& c = controlPoints[s - p + j];
      d[j] = {c.x, c.y, c.z};
    }
    for (size_t r = 1; r <= p; ++r)
      for (size_t j = p; j >= r; --j) {
        const double lo = u[s - p + j], hi = u[s + 1 + j - r];
        const double a = (t - lo) / (hi - lo);
        d[j] = {(1 - a) * d[j - 1].x + a * d[j].x, (1 - a) * d[j - 1].y + a * d[j].y,
                (1 - a) * d[j - 1].z + a * d[j].z};
      }
    curvePoints.push_back(Coord(float(d[p].x), float(d[p].y), float(d[p].z)));
  }
}

}  // namespace orv
