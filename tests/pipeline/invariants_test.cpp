// The finished map, as a user sees it, on random trees from 20 to 50,000
// leaves, with and without weights: one run per tree, then every invariant
// of the outputs together.
//
//  - the run: true, the input tree intact, no dummy leaf left, standard
//    output exactly the stage lines in order;
//  - the grid: still a planar straight-line mesh with distinct positions;
//  - regions (the map validator): simple clockwise rings, children filling
//    their parent's ring (areas add up, siblings disjoint), bands between
//    ring and outline, label paths inside their region; and here, every
//    point of a child inside or on its parent's ring;
//  - labels: a path on every region of six points or more, one positive
//    size for all its points;
//  - glyph data: viewLayout and viewSize frame the outline's box, "areas" the
//    magnitude of its signed area, "centroid" within its box, both up to the
//    rounding of their single-precision sums; every normalised coordinate of
//    outline, ring, band, centre line and label within [-0.5, 0.5], the
//    outline touching all four sides.
//
// The trees are testing_trees::kMapCases; the largest makes about 104,000
// cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <regex>
#include <sstream>

#include "host/dataset.h"
#include "host/property.h"
#include "polygons/contours.h"
#include "tests/pipeline/finished_run.h"
#include "tests/support/grid_check.h"
#include "tests/support/map_check.h"
#include "tests/support/trees.h"

using namespace orv;
using map_check::Problems;

namespace {

constexpr size_t kMaxProblems = 20;

void report(Problems& out, const std::string& line) {
  if (out.size() < kMaxProblems) out.push_back(line);
  else if (out.size() == kMaxProblems) out.push_back("... (further problems not listed)");
}

std::string at(const Coord& p) {
  std::ostringstream s;
  s.precision(9);
  s << "(" << p.x << ", " << p.y << ")";
  return s.str();
}

std::string lines(const Problems& p) {
  std::string s;
  for (const std::string& l : p) s += "  " + l + "\n";
  return s;
}

struct Box {
  Coord min, max;
  explicit Box(const std::vector<Coord>& ring) : min(ring[0]), max(ring[0]) {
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
  Box box_;
  double height_, eps_;
  std::vector<std::vector<unsigned>> rows_;
};

// The stage lines of a run without clean-up, in order, and nothing else.
Problems stageLines(const std::string& out) {
  const std::regex expected[] = {
      std::regex("Generate Oracle level :[0-9]+ \\.\\.\\. \\[completed\\]"),
      std::regex("Generate layout \\.\\.\\. \\[completed\\]"),
      std::regex("Generate grid \\.\\.\\. \\[completed\\]"),
      std::regex("Compute polygons of leaves : \\[completed\\]"),
      std::regex("Merges polygons recursively : \\[completed\\] : [0-9]+/[0-9]+"),
      std::regex("check polygons : \\[completed\\]"),
      std::regex("compute borders : \\[completed\\] : [0-9]+/[0-9]+"),
      std::regex("triangulate grid : \\[completed\\] : [0-9]+/[0-9]+"),
      std::regex("barycenter layout : \\[completed\\]"),
      std::regex("rebuild leaves nodes : \\[completed\\]"),
      std::regex("recompute centers and sizes : \\[completed\\]"),
      std::regex("delete dummy nodes \\.\\.\\. \\[completed\\]"),
      std::regex("labelize : \\[completed\\]"),
      std::regex("size & centroid : \\[completed\\]"),
  };
  Problems p;
  std::istringstream in(out);
  std::string line;
  size_t k = 0;
  for (; std::getline(in, line); ++k)
    if (k >= std::size(expected) || !std::regex_match(line, expected[k]))
      report(p, "line " + std::to_string(k + 1) + " unexpected: \"" + line + "\"");
  if (k < std::size(expected)) report(p, "only " + std::to_string(k) + " lines");
  if (!out.empty() && out.back() != '\n') report(p, "no line end at the end");
  return p;
}

// Every point of each child's outline inside, or on, what its parent's
// children fill: the parent's ring, or its outline where it has no ring.
Problems nesting(const Graph* tree, const CoordVectorProperty* outlines, const CoordVectorProperty* rings) {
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

// What the map validator's label check leaves open: every region of six
// points or more carries a label path of two points or more, with one size,
// positive and finite, for all its points; a smaller region carries none.
Problems labelSizes(Graph* g, const std::vector<node>& nodes) {
  auto* outlines = g->getLocalProperty<CoordVectorProperty>("viewPolygonCoords");
  auto* paths = g->getProperty<CoordVectorProperty>("viewLabelPaths");
  auto* sizes = g->getProperty<DoubleVectorProperty>("viewLabelPathsSize");
  Problems p;
  for (node n : nodes) {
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

// The glyph frame, areas and centroids of every node of the input tree.
Problems glyphs(Graph* g, const std::vector<node>& nodes) {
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
  for (node n : nodes) {
    const std::vector<Coord>& outline = outlines->getNodeValue(n);
    const std::string name = "node " + std::to_string(n.id);
    if (shape->getNodeValue(n) != 50 || width->getNodeValue(n) != 1.0) report(p, name + ": shape or border width");
    if (outline.size() < 3) {
      report(p, name + ": an outline of " + std::to_string(outline.size()) + " points");
      continue;
    }
    const Box box(outline);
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
      const Box frame(unit);
      if (frame.min != Coord(-0.5f, -0.5f, 0) || frame.max != Coord(0.5f, 0.5f, 0))
        report(p, name + ": normalised outline spans " + at(frame.min) + " to " + at(frame.max));
    }
  }
  return p;
}

class FinishedMap : public ::testing::TestWithParam<testing_trees::MapCase> {};

}  // namespace

TEST_P(FinishedMap, EveryInvariantOfTheOutputsHolds) {
  const testing_trees::MapCase& c = GetParam();
  std::unique_ptr<Graph> g(testing_trees::build(c));
  DataSet params = testing_trees::paramsOf(c);
  const pipeline::FinishedRun run = pipeline::runMap(g.get(), &params);
  ASSERT_TRUE(run.ok);
  const MapLayout& ml = *run.layout;
  ASSERT_NE(ml.tree, nullptr);
  ASSERT_NE(ml.grid, nullptr);

  EXPECT_EQ(ml.tree->nodes(), run.inputNodes) << "the tree lost or kept extra nodes";
  size_t strays = 0;
  for (node n : g->nodes()) strays += !ml.tree->isElement(n) && !ml.grid->isElement(n);
  EXPECT_EQ(strays, 0u) << "nodes of neither the tree nor the grid (dummy leaves left behind)";

  const Problems out = stageLines(run.out);
  EXPECT_TRUE(out.empty()) << "standard output:\n" << lines(out) << run.out;

  grid_check::Options finalGrid;
  finalGrid.bendsAtMidpoints = false;  // the bends are long gone into the mesh
  const std::vector<std::string> grid = grid_check::checkGrid(ml, finalGrid);
  EXPECT_TRUE(grid.empty()) << "the final grid:\n" << lines(grid);

  const Problems map = map_check::checkFinishedMap(g.get(), ml.tree);
  EXPECT_TRUE(map.empty()) << "regions, bands and label paths:\n" << lines(map);
  const Problems nested = nesting(ml.tree, g->getLocalProperty<CoordVectorProperty>("viewPolygonCoords"),
                                  g->getLocalProperty<CoordVectorProperty>("viewPolygonCoords2"));
  EXPECT_TRUE(nested.empty()) << "nesting:\n" << lines(nested);
  const Problems labels = labelSizes(g.get(), run.inputNodes);
  EXPECT_TRUE(labels.empty()) << "labels:\n" << lines(labels);
  const Problems glyphProblems = glyphs(g.get(), run.inputNodes);
  EXPECT_TRUE(glyphProblems.empty()) << "glyph data:\n" << lines(glyphProblems);
}

INSTANTIATE_TEST_SUITE_P(RandomTrees, FinishedMap, ::testing::ValuesIn(testing_trees::kMapCases),
                         [](const auto& info) { return std::string(info.param.name); });
