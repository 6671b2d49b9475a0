#include "labels/polygonindex.h"

#include <algorithm>
#include <cmath>

#include "polygons/contours.h"

namespace orv {

unsigned PolygonIndex::bandOf(double y) const {
  // Monotone in y, so a side's bands run from its lowest end's to its highest's.
  // The conversion truncates, which is the floor from 0 on.
  const double b = (y - lo_) * scale_;
  return b <= 0 ? 0 : b >= bands_ - 1 ? bands_ - 1 : unsigned(b);
}

void PolygonIndex::build(const std::vector<Coord>& polygon) {
  polygon_ = &polygon;
  const size_t m = polygon.size();
  plain_ = m <= kPlainSides ||
           std::any_of(polygon.begin(), polygon.end(), [](const Coord& v) { return !std::isfinite(v.y); });
  if (plain_) return;
  auto [low, high] = std::minmax_element(polygon.begin(), polygon.end(),
                                         [](const Coord& a, const Coord& b) { return a.y < b.y; });
  lo_ = low->y;
  hi_ = high->y;
  // Each side's lowest and highest end. Sides without height cross no
  // horizontal line, but insideBy measures them too.
  ends_.clear();
  for (size_t i = 0; i < m; ++i) {
    const float yi = polygon[i].y, yj = polygon[i ? i - 1 : m - 1].y;
    ends_.push_back({unsigned(i), std::min(yi, yj), std::max(yi, yj), 0, 0});
  }
  for (bands_ = unsigned(std::max<size_t>(1, m));; bands_ /= 2) {
    scale_ = hi_ > lo_ ? bands_ / (double(hi_) - lo_) : 0;
    size_t entries = 0;
    for (Side& side : ends_) {
      side.firstBand = bandOf(side.low);
      side.lastBand = bandOf(side.high);
      entries += side.lastBand - side.firstBand + 1;
    }
    if (entries <= 4 * m + 64 || bands_ == 1) break;
  }
  first_.assign(size_t(bands_) + 1, 0);
  for (const Side& side : ends_)
    for (unsigned b = side.firstBand; b <= side.lastBand; ++b) ++first_[b + 1];
  for (unsigned b = 0; b < bands_; ++b) first_[b + 1] += first_[b];
  sides_.resize(first_[bands_]);
  fill_.assign(first_.begin(), first_.end() - 1);
  for (const Side& side : ends_)
    for (unsigned b = side.firstBand; b <= side.lastBand; ++b) sides_[fill_[b]++] = side.index;
}

bool PolygonIndex::inside(const Coord& p) const {
  if (plain_) return isInside(*polygon_, p);
  // No side holds a y outside [lo, hi) (nor one that is not a number).
  if (!(p.y >= lo_ && p.y < hi_)) return false;
  const std::vector<Coord>& vec = *polygon_;
  const unsigned b = bandOf(p.y);
  bool c = false;
  for (unsigned k = first_[b]; k < first_[b + 1]; ++k) {
    const size_t i = sides_[k], j = i ? i - 1 : vec.size() - 1;
    if ((vec[i].y > p.y) != (vec[j].y > p.y)) {
      float x = (vec[j].x - vec[i].x) * (p.y - vec[i].y) / (vec[j].y - vec[i].y) + vec[i].x;
      if (p.x < x) c = !c;
    }
  }
  return c;
}

namespace {

// The distance from p to the side from u to v, in double.
double sideDistance(const Coord& u, const Coord& v, const Coord& p) {
  const double dx = double(v.x) - u.x, dy = double(v.y) - u.y;
  const double px = double(p.x) - u.x, py = double(p.y) - u.y;
  const double length2 = dx * dx + dy * dy;
  const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
  return std::hypot(px - t * dx, py - t * dy);
}

}  // namespace

bool PolygonIndex::insideBy(const Coord& p, double margin) const {
  if (!inside(p)) return false;
  // Within a few float steps of a side, inside()'s float crossings may fall
  // either way.
  const float most = std::max(std::fabs(p.x), std::fabs(p.y));
  margin = std::max(margin, 4 * double(std::nextafter(most, INFINITY) - most));
  const std::vector<Coord>& vec = *polygon_;
  const size_t m = vec.size();
  auto clear = [&](size_t i) { return !(sideDistance(vec[i ? i - 1 : m - 1], vec[i], p) <= margin); };
  if (plain_ || bands_ == 1) {
    for (size_t i = 0; i < m; ++i)
      if (!clear(i)) return false;
    return true;
  }
  // A side within the margin of p holds a y within it of p.y, so it is kept
  // in one of these bands.
  const unsigned low = bandOf(double(p.y) - margin), high = bandOf(double(p.y) + margin);
  for (unsigned b = low; b <= high; ++b)
    for (unsigned k = first_[b]; k < first_[b + 1]; ++k)
      if (!clear(sides_[k])) return false;
  return true;
}

}  // namespace orv
