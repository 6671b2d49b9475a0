#include "host/hull.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orv {

namespace {
// Twice the signed area of (o, a, b): positive for a counter-clockwise turn.
double cross(const Coord& o, const Coord& a, const Coord& b) {
  return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}
}  // namespace

void convexHull(const std::vector<Coord>& points, std::vector<unsigned>& hull) {
  hull.clear();
  const size_t n = points.size();
  if (n < 2) {
    if (n == 1) hull.push_back(0);
    return;
  }
  // Sweep upwards: sorted by y, then x. The chain from the lowest to the
  // highest point that turns only left is the right side of the hull; the
  // chain back down is the left side. Together: counter-clockwise.
  std::vector<unsigned> order(n);
  std::iota(order.begin(), order.end(), 0u);
  auto below = [&](unsigned a, unsigned b) {
    const Coord &p = points[a], &q = points[b];
    return p.y < q.y || (p.y == q.y && p.x < q.x);
  };
  // Points given in sweep order (the map's grid hands them over so) need no
  // sort: without NaN the order is a strict weak one, and a stable sort
  // leaves a sorted sequence as it is. With a NaN it is no such order, and
  // the sort decides as it always has.
  const bool inOrder = std::none_of(points.begin(), points.end(),
                                    [](const Coord& p) { return std::isnan(p.x) || std::isnan(p.y); }) &&
                       std::is_sorted(order.begin(), order.end(), below);
  if (!inOrder) std::stable_sort(order.begin(), order.end(), below);
  hull.reserve(n + 1);
  auto push = [&](unsigned i, size_t floor) {
    while (hull.size() > floor && cross(points[hull[hull.size() - 2]], points[hull.back()], points[i]) <= 0)
      hull.pop_back();
    hull.push_back(i);
  };
  hull.push_back(order[0]);
  for (size_t k = 1; k < n; ++k) push(order[k], 1);
  const size_t rightSide = hull.size();
  for (size_t k = n - 1; k-- > 0;) push(order[k], rightSide);
  hull.pop_back();  // the lowest point again
  // Coincident or collinear sets leave a back-and-forth chain: keep its ends.
  if (hull.size() == 2 && points[hull[0]].x == points[hull[1]].x && points[hull[0]].y == points[hull[1]].y)
    hull.pop_back();
}

}  // namespace orv
