#include "tests/support/map_check.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>

#include "host/plugin.h"
#include "host/property.h"
#include "polygons/contours.h"
#include "tests/support/flush_tap.h"

namespace map_check {

using orv::Coord;
using orv::CoordVectorProperty;
using orv::DoubleProperty;
using orv::DoubleVectorProperty;
using orv::Graph;
using orv::IntegerProperty;
using orv::LayoutProperty;
using orv::node;
using orv::Size;
using orv::SizeProperty;

namespace {

constexpr double kAreaTolerance = 1e-3;
constexpr size_t kMaxLines = 40;

// Appends a problem, keeping the list readable when a check fails everywhere.
void report(Problems& out, const std::string& line) {
  if (out.size() < kMaxLines)
    out.push_back(line);
  else if (out.size() == kMaxLines)
    out.push_back("... (further problems not listed)");
}

std::string at(const orv::Coord& p) {
  std::ostringstream s;
  s << "(" << p.x << ", " << p.y << ")";
  return s.str();
}

std::string nodeName(orv::node n) { return "node " + std::to_string(n.id); }

double cross(const orv::Coord& o, const orv::Coord& a, const orv::Coord& b) {
  return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

bool within(const orv::Coord& a, const orv::Coord& b, const orv::Coord& p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// Whether segments ab and cd share any point (crossing, touching, overlapping).
bool touch(const orv::Coord& a, const orv::Coord& b, const orv::Coord& c, const orv::Coord& d) {
  double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  return (d1 == 0 && within(c, d, a)) || (d2 == 0 && within(c, d, b)) || (d3 == 0 && within(a, b, c)) ||
         (d4 == 0 && within(a, b, d));
}

struct Segment {
  orv::Coord a, b;
  unsigned id;
  float minX() const { return std::min(a.x, b.x); }
  float maxX() const { return std::max(a.x, b.x); }
};

// Calls f(s, t) for every pair of segments whose bounding boxes overlap.
template <typename F>
void forOverlappingPairs(std::vector<Segment>& segs, F&& f) {
  std::sort(segs.begin(), segs.end(), [](const Segment& s, const Segment& t) { return s.minX() < t.minX(); });
  for (size_t i = 0; i < segs.size(); ++i) {
    const Segment& s = segs[i];
    for (size_t j = i + 1; j < segs.size() && segs[j].minX() <= s.maxX(); ++j) {
      const Segment& t = segs[j];
      if (std::max(s.a.y, s.b.y) < std::min(t.a.y, t.b.y) || std::max(t.a.y, t.b.y) < std::min(s.a.y, s.b.y))
        continue;
      if (!f(s, t)) return;
    }
  }
}

struct Box {
  float x0, y0, x1, y1;
};
Box boxOf(const Ring& r) {
  Box b{r[0].x, r[0].y, r[0].x, r[0].y};
  for (const orv::Coord& p : r) {
    b.x0 = std::min(b.x0, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x);
    b.y1 = std::max(b.y1, p.y);
  }
  return b;
}

struct CoordBox {
  Coord min, max;
  explicit CoordBox(const std::vector<Coord>& ring) : min(ring[0]), max(ring[0]) {
    for (const Coord& p : ring) {
      min = minCoord(min, p);
      max = maxCoord(max, p);
    }
  }
};

// Where points lie against one ring, in time proportional to the edges in
// the point's row: the ring's edges bucketed by the rows of y they span.
class RingIndex {
 public:
  enum Where { Outside, OnBoundary, Inside };

  explicit RingIndex(const std::vector<Coord>& ring) : ring_(ring), box_(ring) {
    const size_t n = ring.size();
    rows_.resize(std::max<size_t>(1, n));
    height_ = std::max(double(box_.max.y) - box_.min.y, 1e-30);
    eps_ = 1e-6 * std::max(double(box_.max.x) - box_.min.x, height_);
    for (size_t i = 0; i < n; ++i) {
      const Coord &a = ring[i], &b = ring[(i + 1) % n];
      for (size_t r = row(std::min(a.y, b.y) - eps_); r <= row(std::max(a.y, b.y) + eps_); ++r)
        rows_[r].push_back(unsigned(i));
    }
  }

  Where locate(const Coord& p) const {
    if (p.y < box_.min.y - eps_ || p.y > box_.max.y + eps_) return Outside;
    bool inside = false;
    const size_t n = ring_.size();
    for (unsigned i : rows_[row(p.y)]) {
      const Coord &u = ring_[i], &v = ring_[(i + 1) % n];
      if (distanceToSegment(u, v, p) <= eps_) return OnBoundary;
      if ((u.y > p.y) != (v.y > p.y)) {
        const double x = (double(v.x) - u.x) * (double(p.y) - u.y) / (double(v.y) - u.y) + u.x;
        if (p.x < x) inside = !inside;
      }
    }
    return inside ? Inside : Outside;
  }

 private:
  size_t row(double y) const {
    const double r = (y - box_.min.y) / height_ * double(rows_.size());
    return size_t(std::clamp(r, 0.0, double(rows_.size() - 1)));
  }
  static double distanceToSegment(const Coord& a, const Coord& b, const Coord& p) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(double(a.x) + t * dx - p.x, double(a.y) + t * dy - p.y);
  }

  const std::vector<Coord>& ring_;
  CoordBox box_;
  double height_, eps_;
  std::vector<std::vector<unsigned>> rows_;
};

// A ring's area and centroid in double (exact products of floats), with the
// error bounds of the plugin's shoelace sums: each single-precision cross
// term is within 2^-23 of its products' magnitudes, each coordinate sum
// within 2^-24 of itself.
struct Shoelace {
  double area = 0, x = 0, y = 0;  // signed area and centroid
  double areaError = 0;
  explicit Shoelace(const std::vector<Coord>& ring) {
    double sx = 0, sy = 0;
    for (size_t k = 0; k < ring.size(); ++k) {
      const Coord &a = ring[k], &b = ring[(k + 1) % ring.size()];
      const double cross = double(a.x) * b.y - double(b.x) * a.y;
      const double crossError = std::ldexp(std::fabs(double(a.x) * b.y) + std::fabs(double(b.x) * a.y), -23);
      const double ax = double(a.x) + b.x, ay = double(a.y) + b.y;
      area += cross;
      areaError += crossError;
      sx += ax * cross;
      sy += ay * cross;
      sumError_[0] += std::fabs(ax) * crossError + std::ldexp(std::fabs(ax * cross), -23);
      sumError_[1] += std::fabs(ay) * crossError + std::ldexp(std::fabs(ay * cross), -23);
    }
    area /= 2;
    areaError /= 2;
    x = sx / (6 * area);
    y = sy / (6 * area);
  }
  // The error bounds of the plugin's centroid coordinates: that of their
  // sums over 6 x area, plus the rounding to float.
  double errorX() const { return centroidError(x, sumError_[0]); }
  double errorY() const { return centroidError(y, sumError_[1]); }

 private:
  double centroidError(double v, double sumError) const {
    const double margin = std::fabs(area) - areaError;
    if (margin <= 0) return HUGE_VAL;
    return (sumError / 6 + std::fabs(v) * areaError) / margin + std::ldexp(std::fabs(v), -23);
  }
  double sumError_[2] = {0, 0};
};

bool sameArea(double want, double got) { return std::fabs(want - got) <= kAreaTolerance * std::fabs(want); }

}  // namespace

double signedArea(const Ring& ring) {
  double s = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const orv::Coord& a = ring[i];
    const orv::Coord& b = ring[(i + 1) % ring.size()];
    s += double(a.x) * b.y - double(b.x) * a.y;
  }
  return s / 2;
}

bool strictlyInside(const Ring& ring, const orv::Coord& p) {
  if (ring.size() < 3) return false;
  Box b = boxOf(ring);
  const double eps = 1e-6 * std::max(double(b.x1) - b.x0, double(b.y1) - b.y0);
  bool c = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const orv::Coord& u = ring[i];
    const orv::Coord& v = ring[j];
    double len = std::hypot(double(v.x) - u.x, double(v.y) - u.y);
    if (std::fabs(cross(u, v, p)) <= eps * std::max(len, 1e-30) && within(u, v, p)) return false;
    if ((u.y > p.y) != (v.y > p.y)) {
      double x = (double(v.x) - u.x) * (double(p.y) - u.y) / (double(v.y) - u.y) + u.x;
      if (p.x < x) c = !c;
    }
  }
  return c;
}

void checkRing(const Ring& ring, const std::string& where, Problems& out) {
  const size_t n = ring.size();
  if (n < 3) {
    report(out, where + ": " + std::to_string(n) + " points, not a ring");
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    const orv::Coord &p = ring[i], &q = ring[(i + 1) % n], &r = ring[(i + 2) % n];
    if ((p - q).norm() <= 1e-5) report(out, where + ": repeated point " + at(p));
    // Two sides meeting at q that fold back onto each other.
    double dot = (double(p.x) - q.x) * (double(r.x) - q.x) + (double(p.y) - q.y) * (double(r.y) - q.y);
    if (n > 2 && cross(q, p, r) == 0 && dot > 0) report(out, where + ": not simple, folds back at " + at(q));
  }
  if (signedArea(ring) > 0)
    report(out, where + ": counter-clockwise (area " + std::to_string(signedArea(ring)) + ")");
  std::vector<Segment> segs;
  segs.reserve(n);
  for (size_t i = 0; i < n; ++i) segs.push_back({ring[i], ring[(i + 1) % n], unsigned(i)});
  forOverlappingPairs(segs, [&](const Segment& s, const Segment& t) {
    size_t gap = std::max(s.id, t.id) - std::min(s.id, t.id);
    if (gap == 1 || gap == n - 1) return true;  // sides that share a corner
    if (touch(s.a, s.b, t.a, t.b)) {
      report(out, where + ": not simple, sides at " + at(s.a) + " and " + at(t.a) + " meet");
      return false;
    }
    return true;
  });
}

Problems checkRegions(const orv::Graph* tree, const RegionCheck& check) {
  Problems out;
  orv::node root = tree->sourceNode();
  for (orv::node n : tree->nodes()) checkRing(check.polygons->getNodeValue(n), nodeName(n), out);
  for (orv::node n : tree->nodes()) {
    std::vector<orv::node> kids = tree->outNodes(n);
    if (kids.empty()) continue;
    const Ring* fill = &check.polygons->getNodeValue(n);
    if (check.parentFill && !check.parentFill->getNodeValue(n).empty())
      fill = &check.parentFill->getNodeValue(n);
    double sum = 0;
    for (orv::node c : kids) sum += std::fabs(signedArea(check.polygons->getNodeValue(c)));
    double want = std::fabs(signedArea(*fill));
    if (!sameArea(want, sum))
      report(out, nodeName(n) + ": children's areas add up to " + std::to_string(sum) + ", not " +
                      std::to_string(want));
    // Siblings whose boxes overlap: no corner of one strictly inside another.
    std::vector<std::pair<Box, orv::node>> boxes;
    for (orv::node c : kids)
      if (check.polygons->getNodeValue(c).size() >= 3)
        boxes.push_back({boxOf(check.polygons->getNodeValue(c)), c});
    std::sort(boxes.begin(), boxes.end(),
              [](const auto& a, const auto& b) { return a.first.x0 < b.first.x0; });
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = i + 1; j < boxes.size() && boxes[j].first.x0 <= boxes[i].first.x1; ++j) {
        const Box &a = boxes[i].first, &b = boxes[j].first;
        if (a.y1 < b.y0 || b.y1 < a.y0) continue;
        for (int side = 0; side < 2; ++side) {
          orv::node p = side ? boxes[j].second : boxes[i].second;
          orv::node q = side ? boxes[i].second : boxes[j].second;
          const Ring& qr = check.polygons->getNodeValue(q);
          for (const orv::Coord& v : check.polygons->getNodeValue(p))
            if (strictlyInside(qr, v)) {
              report(out, "siblings " + nodeName(p) + " and " + nodeName(q) + " overlap at " + at(v));
              break;
            }
        }
      }
  }
  if (check.leafPositions && root.isValid()) {
    const Ring& rootRing = check.polygons->getNodeValue(root);
    for (orv::node n : tree->nodes())
      if (tree->outdeg(n) == 0 && n != root &&
          !strictlyInside(rootRing, check.leafPositions->getNodeValue(n)))
        report(out,
               nodeName(n) + ": leaf at " + at(check.leafPositions->getNodeValue(n)) + " outside the root");
  }
  return out;
}

Problems checkBands(orv::Graph* g, const orv::Graph* tree) {
  Problems out;
  auto* outlines = g->getLocalProperty<orv::CoordVectorProperty>("viewPolygonCoords");
  auto* rings = g->getLocalProperty<orv::CoordVectorProperty>("viewPolygonCoords2");
  auto* triangles = g->getLocalProperty<orv::CoordVectorProperty>("viewTriangles");
  auto* flags = g->getLocalProperty<orv::BooleanVectorProperty>("viewTrianglesBorder");
  for (orv::node n : tree->nodes()) {
    const Ring& tri = triangles->getNodeValue(n);
    if (flags->getNodeValue(n).size() != tri.size())
      report(out, nodeName(n) + ": " + std::to_string(flags->getNodeValue(n).size()) + " flags for " +
                      std::to_string(tri.size()) + " triangle points");
    if (tri.size() % 3 != 0) report(out, nodeName(n) + ": triangle points not a multiple of 3");
    const Ring& outline = outlines->getNodeValue(n);
    const Ring& ring = rings->getNodeValue(n);
    if (tree->outdeg(n) == 0 || ring.empty()) continue;
    if (outline.size() < 3) {
      report(out, nodeName(n) + ": a ring but no outline");
      continue;
    }
    for (const orv::Coord& p : ring)
      if (!orv::isInside(outline, p)) {
        report(out, nodeName(n) + ": ring point " + at(p) + " outside the outline");
        break;
      }
    double band = 0;
    for (size_t t = 0; t + 2 < tri.size(); t += 3) {
      Ring one{tri[t], tri[t + 1], tri[t + 2]};
      band += std::fabs(signedArea(one));
      orv::Coord c = (tri[t] + tri[t + 1] + tri[t + 2]) / 3.f;
      if (!strictlyInside(outline, c) || strictlyInside(ring, c)) {
        report(out, nodeName(n) + ": band triangle at " + at(c) + " not between ring and outline");
        break;
      }
    }
    double want = std::fabs(signedArea(outline)) - std::fabs(signedArea(ring));
    if (std::fabs(band - want) > kAreaTolerance * std::fabs(signedArea(outline)))
      report(out, nodeName(n) + ": band triangles cover " + std::to_string(band) + ", the band is " +
                      std::to_string(want));
  }
  return out;
}

Problems checkLabelPaths(orv::Graph* g, const orv::Graph* tree) {
  Problems out;
  auto* outlines = g->getLocalProperty<orv::CoordVectorProperty>("viewPolygonCoords");
  auto* paths = g->getLocalProperty<orv::CoordVectorProperty>("viewLabelPaths");
  auto* sizes = g->getLocalProperty<orv::DoubleVectorProperty>("viewLabelPathsSize");
  for (orv::node n : tree->nodes()) {
    const Ring& path = paths->getNodeValue(n);
    if (path.empty()) continue;
    if (sizes->getNodeValue(n).size() != path.size())
      report(out, nodeName(n) + ": " + std::to_string(sizes->getNodeValue(n).size()) + " label sizes for " +
                      std::to_string(path.size()) + " points");
    for (const orv::Coord& p : path)
      if (!strictlyInside(outlines->getNodeValue(n), p)) {
        report(out, nodeName(n) + ": label path point " + at(p) + " outside the region");
        break;
      }
  }
  return out;
}

Problems checkNesting(const Graph* tree, const CoordVectorProperty* outlines,
                      const CoordVectorProperty* rings) {
  Problems p;
  for (node n : tree->nodes()) {
    if (tree->outdeg(n) == 0) continue;
    const std::vector<Coord>& fill =
        rings->getNodeValue(n).empty() ? outlines->getNodeValue(n) : rings->getNodeValue(n);
    if (fill.size() < 3) continue;  // reported by the region check
    const RingIndex index(fill);
    for (node c : tree->outNodes(n))
      for (const Coord& q : outlines->getNodeValue(c))
        if (index.locate(q) == RingIndex::Outside) {
          report(p, "node " + std::to_string(c.id) + ": point " + at(q) + " outside its parent " +
                        std::to_string(n.id));
          break;
        }
  }
  return p;
}

Problems checkLabelSizes(Graph* g, const Graph* tree) {
  auto* outlines = g->getLocalProperty<CoordVectorProperty>("viewPolygonCoords");
  auto* paths = g->getProperty<CoordVectorProperty>("viewLabelPaths");
  auto* sizes = g->getProperty<DoubleVectorProperty>("viewLabelPathsSize");
  Problems p;
  for (node n : tree->nodes()) {
    const size_t points = outlines->getNodeValue(n).size();
    const std::string name = "node " + std::to_string(n.id);
    if (points < 6) {
      if (paths->hasNodeValue(n)) report(p, name + ": a label for an outline of " + std::to_string(points));
      continue;
    }
    const size_t length = paths->getNodeValue(n).size();
    if (length < 2) report(p, name + ": a label path of " + std::to_string(length) + " points");
    for (double s : sizes->getNodeValue(n))
      if (!(s > 0) || !std::isfinite(s) || s != sizes->getNodeValue(n).front()) {
        report(p, name + ": label size " + std::to_string(s));
        break;
      }
  }
  return p;
}

Problems checkGlyphFrame(Graph* g, const Graph* tree) {
  auto coords = [&](const char* name) { return g->getLocalProperty<CoordVectorProperty>(name); };
  auto* outlines = coords("viewPolygonCoords");
  auto* rings = coords("viewPolygonCoords2");
  auto* layout = g->getLocalProperty<LayoutProperty>("viewLayout");
  auto* size = g->getLocalProperty<SizeProperty>("viewSize");
  auto* shape = g->getLocalProperty<IntegerProperty>("viewShape");
  auto* width = g->getLocalProperty<DoubleProperty>("viewBorderWidth");
  auto* areas = g->getProperty<DoubleProperty>("areas");
  auto* centroids = g->getProperty<LayoutProperty>("centroid");
  // The normalised outputs that must lie in the unit square around 0, all
  // being inside the outline's box; the first is the outline itself.
  CoordVectorProperty* normalised[] = {
      coords("viewPolygonCoordsNormalized"), coords("viewPolygonCoords2Normalized"),
      coords("viewBorderPolygonNormalized"), coords("viewBorderPolygonCenterLineNormalized"),
      coords("viewLabelPathsNormalized")};
  Problems p;
  for (node n : tree->nodes()) {
    const std::vector<Coord>& outline = outlines->getNodeValue(n);
    const std::string name = "node " + std::to_string(n.id);
    if (shape->getNodeValue(n) != 50 || width->getNodeValue(n) != 1.0)
      report(p, name + ": shape or border width");
    if (outline.size() < 3) {
      report(p, name + ": an outline of " + std::to_string(outline.size()) + " points");
      continue;
    }
    const CoordBox box(outline);
    if (layout->getNodeValue(n) != (box.min + box.max) * 0.5f ||
        size->getNodeValue(n) != Size(box.max.x - box.min.x, box.max.y - box.min.y, 1))
      report(p, name + ": viewLayout and viewSize do not frame the outline's box");

    const Shoelace exact(outline);
    if (!(std::fabs(areas->getNodeValue(n) - std::fabs(exact.area)) <= exact.areaError))
      report(p, name + ": areas " + std::to_string(areas->getNodeValue(n)) + ", the outline's is " +
                    std::to_string(std::fabs(exact.area)));
    // Far from the origin the single-precision cross terms leave a small
    // region's centroid well off its exact place; it must stay within that
    // error of its box.
    const Coord c = centroids->getNodeValue(n);
    const double dx = exact.errorX(), dy = exact.errorY();
    if (!(c.x >= box.min.x - dx && c.x <= box.max.x + dx && c.y >= box.min.y - dy && c.y <= box.max.y + dy))
      report(p, name + ": centroid " + at(c) + " outside the outline's box by more than its rounding allows");

    if (rings->getNodeValue(n).size() < 3) {
      for (CoordVectorProperty* prop : normalised)
        if (prop->hasNodeValue(n)) report(p, name + ": " + prop->getName() + " without a ring");
      continue;
    }
    const std::vector<Coord>& unit = normalised[0]->getNodeValue(n);
    if (unit.size() != outline.size()) report(p, name + ": normalised outline of another length");
    for (CoordVectorProperty* prop : normalised)
      for (const Coord& q : prop->getNodeValue(n))
        if (!(q.x >= -0.5f && q.x <= 0.5f && q.y >= -0.5f && q.y <= 0.5f && q.z == 0)) {
          report(p, name + ": " + prop->getName() + " point " + at(q) + " outside the unit square");
          break;
        }
    if (!unit.empty()) {
      const CoordBox frame(unit);
      if (frame.min != Coord(-0.5f, -0.5f, 0) || frame.max != Coord(0.5f, 0.5f, 0))
        report(p, name + ": normalised outline spans " + at(frame.min) + " to " + at(frame.max));
    }
  }
  return p;
}

Problems checkFinishedMap(orv::Graph* g, const orv::Graph* tree) {
  if (!tree) tree = treeOf(g);
  RegionCheck check;
  check.polygons = g->getLocalProperty<orv::CoordVectorProperty>("viewPolygonCoords");
  check.parentFill = g->getLocalProperty<orv::CoordVectorProperty>("viewPolygonCoords2");
  Problems out = checkRegions(tree, check);
  for (const Problems& more : {checkNesting(tree, check.polygons, check.parentFill), checkBands(g, tree),
                               checkLabelPaths(g, tree), checkLabelSizes(g, tree), checkGlyphFrame(g, tree)})
    for (const std::string& line : more) report(out, line);
  return out;
}

FaceCount innerFaces(const orv::Graph* g, const orv::LayoutProperty* layout) {
  FaceCount count;
  // Each edge's place in the cyclic order at its source and at its target.
  const unsigned cap = g->edgeCapacity();
  std::vector<unsigned> atSource(cap), atTarget(cap);
  std::vector<std::vector<orv::edge>> adj(g->nodeCapacity());
  for (orv::node n : g->nodes()) {
    adj[n.id] = g->inOutEdges(n);
    for (unsigned i = 0; i < adj[n.id].size(); ++i) {
      orv::edge e = adj[n.id][i];
      (g->source(e) == n ? atSource : atTarget)[e.id] = i;
    }
  }
  // Dart 2e runs from source to target, 2e + 1 back.
  std::vector<char> seen(2 * size_t(cap), 0);
  const size_t bound = 2 * size_t(g->numberOfEdges());
  for (orv::edge e0 : g->edges())
    for (unsigned dir = 0; dir < 2; ++dir) {
      size_t dart = 2 * size_t(e0.id) + dir;
      size_t sides = 0;
      double area = 0;
      while (!seen[dart] && sides <= bound) {
        seen[dart] = 1;
        orv::edge e(unsigned(dart / 2));
        orv::node from = dart % 2 ? g->target(e) : g->source(e);
        orv::node to = g->opposite(e, from);
        const orv::Coord &p = layout->getNodeValue(from), &q = layout->getNodeValue(to);
        area += double(p.x) * q.y - double(q.x) * p.y;
        ++sides;
        const std::vector<orv::edge>& around = adj[to.id];
        unsigned k = g->source(e) == to ? atSource[e.id] : atTarget[e.id];
        orv::edge next = around[(k + 1) % around.size()];
        dart = 2 * size_t(next.id) + (g->source(next) == to ? 0 : 1);
      }
      if (sides == 0) continue;
      if (area > 0)
        ++count.outer;
      else if (sides == 3)
        ++count.triangles;
      else
        ++count.others;
    }
  return count;
}

Problems crossingEdges(const orv::Graph* g, const orv::LayoutProperty* layout, size_t limit) {
  Problems out;
  std::vector<Segment> segs;
  for (orv::edge e : g->edges())
    segs.push_back({layout->getNodeValue(g->source(e)), layout->getNodeValue(g->target(e)), e.id});
  forOverlappingPairs(segs, [&](const Segment& s, const Segment& t) {
    orv::edge a(s.id), b(t.id);
    if (g->source(a) == g->source(b) || g->source(a) == g->target(b) || g->target(a) == g->source(b) ||
        g->target(a) == g->target(b))
      return true;
    if (touch(s.a, s.b, t.a, t.b))
      out.push_back("edges " + std::to_string(a.id) + " " + at(s.a) + "-" + at(s.b) + " and " +
                    std::to_string(b.id) + " " + at(t.a) + "-" + at(t.b) + " cross");
    return out.size() < limit;
  });
  return out;
}

bool runWithProbes(orv::Graph* g, const std::map<std::string, std::function<void()>>& probes,
                   std::string* out, std::string* err, orv::DataSet* params) {
  // A probe runs when a flush ends on its label at the start of a line.
  std::string text;
  std::set<std::string> fired;
  FlushTap outBuf([&](const std::string& chunk) {
    text += chunk;
    size_t lineStart = text.rfind('\n');
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    auto it = probes.find(text.substr(lineStart));
    if (it != probes.end() && fired.insert(it->first).second) it->second();
  });
  std::ostringstream errBuf;
  std::streambuf* oldOut = std::cout.rdbuf(&outBuf);
  std::streambuf* oldErr = std::cerr.rdbuf(errBuf.rdbuf());
  orv::AlgorithmContext ctx(g, params, nullptr);
  std::unique_ptr<orv::Plugin> p(orv::PluginLister::instance()->getPluginObject("Tessarea", &ctx));
  bool ok = p && static_cast<orv::Algorithm*>(p.get())->run();
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  if (out) *out = text;
  if (err) *err = errBuf.str();
  return ok;
}

orv::Graph* treeOf(orv::Graph* g) { return g->subGraphs().size() > 0 ? g->subGraphs()[0] : nullptr; }
orv::Graph* gridOf(orv::Graph* g) { return g->subGraphs().size() > 1 ? g->subGraphs()[1] : nullptr; }

}  // namespace map_check
