// Label paths on whole maps and on regions of awkward shape: every region
// large enough gets a label that lies inside it, with sound sizes.
#include "labels/labelize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/property.h"
#include "polygons/contours.h"
#include "tests/support/trees.h"

using namespace orv;

namespace {

// The distance from p to the nearest side of `polygon`, in double.
double outlineDistance(const std::vector<Coord>& polygon, const Coord& p) {
  double nearest = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Coord& u = polygon[i];
    const Coord& v = polygon[(i + 1) % polygon.size()];
    const double dx = double(v.x) - u.x, dy = double(v.y) - u.y, px = double(p.x) - u.x,
                 py = double(p.y) - u.y, length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
    nearest = std::min(nearest, std::hypot(px - t * dx, py - t * dy));
  }
  return nearest;
}

// What is wrong with the label of a region `polygon`, or "" when nothing is.
// A point closer to the outline than a millionth of the region's extent is
// on it, as a map's reader and its validator see it.
std::string labelProblem(const std::vector<Coord>& polygon, const std::vector<Coord>& path,
                         const std::vector<double>& sizes) {
  std::ostringstream out;
  if (path.size() < 2) out << "a label path of " << path.size() << " points; ";
  if (sizes.size() != path.size()) out << sizes.size() << " sizes for " << path.size() << " points; ";
  double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (const Coord& p : polygon) {
    x0 = std::min(x0, double(p.x));
    x1 = std::max(x1, double(p.x));
    y0 = std::min(y0, double(p.y));
    y1 = std::max(y1, double(p.y));
  }
  const double extent = std::max(x1 - x0, y1 - y0);
  for (const Coord& p : path)
    if (!isInside(polygon, p))
      out << "point (" << p.x << ", " << p.y << ") outside; ";
    else if (outlineDistance(polygon, p) <= 1e-6 * extent)
      out << "point (" << p.x << ", " << p.y << ") on the outline; ";
  for (double s : sizes)
    if (!(s > 0) || !std::isfinite(s) || s != sizes.front()) out << "size " << s << "; ";
  return out.str();
}

struct MapCase {
  const char* name;
  unsigned leaves;
  bool weighted;
};

class LabelledMap : public ::testing::TestWithParam<MapCase> {};

}  // namespace

TEST_P(LabelledMap, EveryRegionOfSixPointsOrMoreCarriesALabelInsideIt) {
  const MapCase& c = GetParam();
  std::unique_ptr<Graph> g(testing_trees::randomTree(c.leaves, 20240 + c.leaves, c.weighted));
  const std::vector<node> treeNodes = g->nodes();
  std::string out, err;
  ASSERT_TRUE(testing_trees::runTessarea(g.get(), nullptr, &out, &err));
  EXPECT_EQ(err.find("CAAAAAAA"), std::string::npos);
  EXPECT_EQ(err.find("Bad root"), std::string::npos);

  auto* polygons = g->getProperty<CoordVectorProperty>("viewPolygonCoords");
  auto* paths = g->getProperty<CoordVectorProperty>("viewLabelPaths");
  auto* sizes = g->getProperty<DoubleVectorProperty>("viewLabelPathsSize");
  unsigned labelled = 0, problems = 0;
  for (node n : treeNodes) {
    const std::vector<Coord>& polygon = polygons->getNodeValue(n);
    if (polygon.size() < 6) {
      EXPECT_FALSE(paths->hasNodeValue(n)) << "node " << n.id;
      continue;
    }
    ++labelled;
    std::string problem = labelProblem(polygon, paths->getNodeValue(n), sizes->getNodeValue(n));
    if (!problem.empty() && ++problems <= 5) ADD_FAILURE() << "node " << n.id << ": " << problem;
  }
  EXPECT_EQ(problems, 0u) << "of " << labelled << " regions";
  EXPECT_GT(labelled, 0u);
}

INSTANTIATE_TEST_SUITE_P(Trees, LabelledMap,
                         ::testing::Values(MapCase{"leaves20", 20, false}, MapCase{"leaves500", 500, true},
                                           MapCase{"leaves5000", 5000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

std::vector<Coord> onCircle(unsigned n, float cx, float cy, float r, double phase) {
  std::vector<Coord> ring;
  for (unsigned i = 0; i < n; ++i) {
    double t = phase - 2 * std::acos(-1.0) * i / n;  // clockwise
    ring.emplace_back(float(cx + r * std::cos(t)), float(cy + r * std::sin(t)), 0);
  }
  return ring;
}

// The outline of [0, w] x [0, h], clockwise, a point at every unit.
std::vector<Coord> rectangle(int w, int h) {
  std::vector<Coord> ring;
  for (int y = 0; y < h; ++y) ring.emplace_back(0.f, float(y), 0);
  for (int x = 0; x < w; ++x) ring.emplace_back(float(x), float(h), 0);
  for (int y = h; y > 0; --y) ring.emplace_back(float(w), float(y), 0);
  for (int x = w; x > 0; --x) ring.emplace_back(float(x), 0.f, 0);
  return ring;
}

struct ShapeCase {
  const char* name;
  std::function<std::vector<Coord>()> polygon;
  bool mustHaveLabel;
};

}  // namespace

// Regions of degenerate shape: the process goes on (no inconsistency exit is
// reached), and a label, when there is one, is sound.
TEST(RegionLabeller, DegenerateShapes) {
  const ShapeCase cases[] = {
      {"six points on a circle", [] { return onCircle(6, 3, -4, 10, 0.5); }, true},
      {"forty points on a circle", [] { return onCircle(40, 100, 50, 0.5f, 0); }, true},
      {"thin sliver",
       [] {
         return std::vector<Coord>{{0, 0, 0},   {25, 0.2f, 0},  {50, 0.25f, 0},  {75, 0.2f, 0},
                                   {100, 0, 0}, {75, -0.2f, 0}, {50, -0.25f, 0}, {25, -0.2f, 0}};
       },
       true},
      {"six collinear-ish points",
       [] {
         return std::vector<Coord>{{0, 0, 0},       {10, 0.001f, 0}, {20, 0, 0},
                                   {30, 0.001f, 0}, {40, 0, 0},      {20, -0.0005f, 0}};
       },
       false},
      {"six points on a line",
       [] {
         return std::vector<Coord>{{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}, {5, 5, 0}};
       },
       false},
      {"six points at two places",
       [] {
         return std::vector<Coord>{{0, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}};
       },
       false},
      {"six copies of one point", [] { return std::vector<Coord>(6, Coord(2, 2, 0)); }, false},
  };
  RegionLabeller labeller;
  for (const ShapeCase& c : cases) {
    const std::vector<Coord> polygon = c.polygon();
    std::vector<Coord> path;
    std::vector<double> sizes;
    testing::internal::CaptureStderr();
    const bool labelled = labeller.fit(polygon, 3, path, sizes);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(labelled || !c.mustHaveLabel) << c.name;
    if (labelled) {
      EXPECT_EQ(labelProblem(polygon, path, sizes), "") << c.name;
    } else {
      EXPECT_TRUE(path.empty() && sizes.empty()) << c.name;
    }
  }
}

namespace {

// A strip `length` long and one unit wide along the direction `angle`, its two
// long sides sampled every 3 units half a step apart: every Delaunay triangle
// spans the strip with a base three times its height, so that every Voronoi
// vertex of its points lies outside it.
std::vector<Coord> staggeredStrip(int length, double angle) {
  std::vector<std::pair<double, double>> at;
  for (int x = 0; x <= length; x += 3) at.emplace_back(x, 0);
  for (int x = length - length % 3 + 1; x > 0; x -= 3) at.emplace_back(x + 0.5, 1);
  std::vector<Coord> ring;
  for (const auto& [x, y] : at)
    ring.emplace_back(float(x * std::cos(angle) - y * std::sin(angle)),
                      float(x * std::sin(angle) + y * std::cos(angle)), 0);
  return ring;
}

// staggeredStrip(length, 0) bent around the origin: x becomes the angle
// x / radius, y the distance radius + y.
std::vector<Coord> bentStrip(int length, double radius) {
  std::vector<Coord> ring = staggeredStrip(length, 0);
  for (Coord& p : ring) {
    const double t = p.x / radius, r = radius + p.y;
    p = Coord(float(r * std::cos(t)), float(r * std::sin(t)), 0);
  }
  return ring;
}

double pathLength(const std::vector<Coord>& path) {
  double length = 0;
  for (size_t i = 1; i < path.size(); ++i) length += double((path[i] - path[i - 1]).norm());
  return length;
}

}  // namespace

// Thin regions whose points lie far apart along them have no Voronoi vertex
// inside (the rim leaves of a star's fitted map, a unit wide, are such): each
// still gets a label inside it, along most of its length, no higher than the
// region is wide, and straight where the region is.
TEST(RegionLabeller, ThinRegionsWithFewPointsGetALabelAlongThem) {
  const struct {
    const char* name;
    std::vector<Coord> polygon;
    double length;          // of the region, about
    size_t mostPathPoints;  // the label path's
  } cases[] = {
      {"a staggered strip", staggeredStrip(12, 0), 12, 2},
      {"the strip turned by 30 degrees", staggeredStrip(12, 0.5236), 12, 2},
      {"the strip turned by 90 degrees, longer", staggeredStrip(40, 1.5708), 40, 2},
      {"the strip bent along a circle", bentStrip(24, 30), 24, 6},
      {"a rim leaf of a fitted star",
       {{17.558193f, 472.42105f, 0},
        {17.902355f, 473.1712f, 0},
        {18.256811f, 474.03427f, 0},
        {18.38283f, 472.55252f, 0},
        {18.512331f, 470.96628f, 0},
        {18.316587f, 467.71545f, 0},
        {18.030212f, 463.60135f, 0},
        {17.73427f, 462.5413f, 0},
        {17.487698f, 462.13898f, 0},
        {17.307457f, 464.5836f, 0},
        {17.09306f, 467.49203f, 0},
        {17.330832f, 470.0921f, 0}},
       12,
       3},
      {"another rim leaf",
       {{-203.30098f, -305.07242f, 0},
        {-202.75542f, -303.96515f, 0},
        {-202.74573f, -306.25235f, 0},
        {-202.83936f, -308.68176f, 0},
        {-203.32487f, -313.28137f, 0},
        {-203.7399f, -315.12082f, 0},
        {-204.17125f, -315.74982f, 0},
        {-204.28885f, -314.16397f, 0},
        {-204.39883f, -312.79855f, 0},
        {-204.06528f, -311.50266f, 0},
        {-203.73495f, -308.77695f, 0}},
       12,
       3},
  };
  RegionLabeller labeller;
  for (const auto& c : cases) {
    std::vector<Coord> path;
    std::vector<double> sizes;
    std::ostringstream notes;
    if (!labeller.fit(c.polygon, 6, path, sizes, notes)) {
      ADD_FAILURE() << c.name << ": no label";
      continue;
    }
    EXPECT_EQ(labelProblem(c.polygon, path, sizes), "") << c.name;
    EXPECT_LE(path.size(), c.mostPathPoints) << c.name;
    EXPECT_GT(pathLength(path), c.length / 2) << c.name;
    EXPECT_LT(sizes.front(), 0.5) << c.name;  // half the region's width
  }
}

// Regions of fitted maps whose best label once ended on their outline (a
// box's end is the midpoint of a chord of a medial circle, and such a circle
// may reach over a side): the label keeps off it.
TEST(RegionLabeller, LabelsKeepOffTheOutline) {
  const struct {
    const char* name;
    std::vector<Coord> polygon;
    double txtSize;
  } cases[] = {
      {"a leaf of 40,000 installed files, its box's end on a side",
       {{-545.9138f, 351.24875f, 0},  {-545.4807f, 351.01035f, 0},  {-545.10815f, 350.73618f, 0},
        {-544.78046f, 350.35876f, 0}, {-544.4493f, 349.92047f, 0},  {-544.0869f, 349.4937f, 0},
        {-543.6959f, 349.1229f, 0},   {-543.2636f, 348.80957f, 0},  {-542.77625f, 348.47162f, 0},
        {-542.0242f, 348.04068f, 0},  {-542.3354f, 347.33313f, 0},  {-542.4647f, 346.66656f, 0},
        {-543.209f, 346.26416f, 0},   {-544.01355f, 345.7313f, 0},  {-543.8662f, 344.70538f, 0},
        {-543.68463f, 343.7935f, 0},  {-542.914f, 343.35483f, 0},   {-542.1595f, 342.8945f, 0},
        {-542.0066f, 342.03152f, 0},  {-541.88715f, 340.99655f, 0}, {-542.69226f, 340.48563f, 0},
        {-543.5486f, 340.10995f, 0},  {-544.124f, 340.5266f, 0},    {-544.4895f, 340.82068f, 0},
        {-544.8075f, 341.13083f, 0},  {-545.0962f, 341.53714f, 0},  {-545.39703f, 341.9942f, 0},
        {-545.73126f, 342.4178f, 0},  {-546.0962f, 342.7745f, 0},   {-546.4824f, 343.06207f, 0},
        {-546.88666f, 343.37366f, 0}, {-547.4325f, 343.88464f, 0},  {-547.5918f, 344.78726f, 0},
        {-547.76385f, 345.77853f, 0}, {-546.9255f, 346.1127f, 0},   {-546.1767f, 346.54184f, 0},
        {-546.33417f, 347.51166f, 0}, {-546.4847f, 348.36032f, 0},  {-547.28485f, 348.8041f, 0},
        {-548.0195f, 349.25314f, 0},  {-548.05975f, 350.00003f, 0}, {-548.0517f, 350.7388f, 0},
        {-547.40234f, 351.13553f, 0}, {-546.5835f, 351.5359f, 0}},
       24},
  };
  RegionLabeller labeller;
  for (const auto& c : cases) {
    std::vector<Coord> path;
    std::vector<double> sizes;
    std::ostringstream notes;
    if (!labeller.fit(c.polygon, c.txtSize, path, sizes, notes)) {
      ADD_FAILURE() << c.name << ": no label";
      continue;
    }
    EXPECT_EQ(labelProblem(c.polygon, path, sizes), "") << c.name;
  }
}

namespace {

// Runs the label stage on g, a tree whose regions are `polygons`, with a log
// of its own; returns what it wrote to the log's notes. Nothing may reach
// its stage stream, standard output or standard error.
std::string labelizeTree(Graph* g, CoordVectorProperty* polygons) {
  LabelStage io;
  io.tree = g;
  io.polygons = polygons;
  io.labels = g->getProperty<StringProperty>("viewLabel");
  io.paths = g->getProperty<CoordVectorProperty>("viewLabelPaths");
  io.sizes = g->getProperty<DoubleVectorProperty>("viewLabelPathsSize");
  std::ostringstream stages, notes;
  StageLog log;
  log.stages = &stages;
  log.notes = &notes;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  labelRegions(io, log);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(stages.str(), "");
  return notes.str();
}

}  // namespace

// The label stage on a hand-made state: which nodes it labels and how it sizes
// their text.
TEST(Labelize, LabelsRegionsOfSixPointsOrMoreAndCountsAnEmptyLabelAsOneCharacter) {
  std::unique_ptr<Graph> g(newGraph());
  node root = g->addNode(), five = g->addNode(), unnamed = g->addNode(), named = g->addNode();
  g->addEdge(root, five);
  g->addEdge(root, unnamed);
  g->addEdge(root, named);
  auto* labels = g->getProperty<StringProperty>("viewLabel");
  labels->setNodeValue(root, "the root");
  labels->setNodeValue(named, "x");
  auto* polygons = g->getLocalProperty<CoordVectorProperty>("viewPolygonCoords");
  const std::vector<Coord> wide = rectangle(40, 10);
  polygons->setNodeValue(root, wide);
  polygons->setNodeValue(five, onCircle(5, 0, 0, 10, 0));
  polygons->setNodeValue(unnamed, wide);
  polygons->setNodeValue(named, wide);
  auto* paths = g->getProperty<CoordVectorProperty>("viewLabelPaths");
  const std::vector<Coord> earlier{{1, 2, 0}};
  paths->setNodeValue(five, earlier);

  const std::string err = labelizeTree(g.get(), polygons);
  EXPECT_EQ(std::count(err.begin(), err.end(), 'e'), 1) << err;

  auto* sizes = g->getProperty<DoubleVectorProperty>("viewLabelPathsSize");
  EXPECT_EQ(paths->getNodeValue(five), earlier);  // skipped, left as it was
  EXPECT_FALSE(sizes->hasNodeValue(five));
  for (node n : {root, unnamed, named})
    EXPECT_EQ(labelProblem(wide, paths->getNodeValue(n), sizes->getNodeValue(n)), "") << n.id;
  EXPECT_EQ(paths->getNodeValue(unnamed), paths->getNodeValue(named));
  EXPECT_EQ(sizes->getNodeValue(unnamed), sizes->getNodeValue(named));
  // Along the middle of the strip: eight characters must fit in its length,
  // one is as high as the strip allows.
  EXPECT_LT(sizes->getNodeValue(root)[0], sizes->getNodeValue(named)[0]);
  // The run is straight: its two ends remain.
  EXPECT_EQ(paths->getNodeValue(named).size(), 2u);
  for (const Coord& p : paths->getNodeValue(named)) EXPECT_NEAR(p.y, 5, 1e-3);
}

// PolygonIndex must give isInside's answer for every point (and insideBy that
// of a plain distance to every side), above all where the
// crossing rule is delicate: points at a vertex's height, on sides, on
// horizontal sides, on vertices, and points without a finite position.
TEST(PolygonIndex, AgreesWithIsInsideEverywhere) {
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  std::vector<std::vector<Coord>> polygons = {
      {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}},                                              // square
      {{0, 0, 0}, {6, 0, 0}, {6, 5, 0}, {3, 2, 0}, {0, 5, 0}},                                   // notch
      {{0, 0, 0}, {2, 1, 0}, {4, 0, 0}, {3, 2, 0}, {4, 4, 0}, {2, 3, 0}, {0, 4, 0}, {1, 2, 0}},  // star
      {{0.5f, 0.25f, 0}, {3.75f, 0.25f, 0}, {3.75f, 0.25f, 0}, {2, 3.5f, 0}},  // repeated vertex
      {{0, 0, 0}, {4, nan, 0}, {4, 4, 0}, {0, 4, 0}},                          // a vertex without y
      {{0, 0, 0}, {4, 0, 0}, {4, inf, 0}},                                     // an infinite vertex
      {{0, 0, 0}, {4, 0, 0}, {4, 0, 0}, {0, 0, 0}},                            // no height
      {{0, 0, 0}, {4, 4, 0}},                                                  // too few points
  };
  // A comb: many long teeth, so that every band holds many sides.
  std::vector<Coord> comb{{0, 0, 0}};
  for (int t = 0; t < 30; ++t)
    comb.insert(comb.end(), {{t * 0.2f, 5, 0}, {t * 0.2f + 0.1f, 5, 0}, {t * 0.2f + 0.1f, 0.5f, 0}});
  comb.emplace_back(6, 0, 0);
  polygons.push_back(comb);
  // A wavy ring of 200 points on a quarter-unit grid (vertices at the points'
  // heights), beyond the size that isInside answers alone.
  std::vector<Coord> wavy;
  for (int k = 0; k < 200; ++k) {
    const double a = 2 * 3.14159265358979 * k / 200, r = 2.5 + (k % 5) * 0.25;
    wavy.emplace_back(std::round(float(3 + r * std::cos(a)) * 4) / 4,
                      std::round(float(2.5 + r * std::sin(a)) * 4) / 4, 0);
  }
  polygons.push_back(wavy);
  std::vector<Coord> points;
  for (float y = -1; y <= 6; y += 0.25f)
    for (float x = -1; x <= 7; x += 0.25f) points.emplace_back(x, y, 0);
  points.insert(points.end(),
                {{nan, 1, 0}, {1, nan, 0}, {inf, 1, 0}, {-inf, 2, 0}, {1, inf, 0}, {1, -inf, 0}});
  PolygonIndex index;
  testing::internal::CaptureStdout();  // isInside's note on too few points
  for (size_t k = 0; k < polygons.size(); ++k) {
    index.build(polygons[k]);
    for (size_t i = 0; i < points.size(); ++i) {
      const bool inside = isInside(polygons[k], points[i]);
      EXPECT_EQ(index.inside(points[i]), inside)
          << "polygon " << k << ", point (" << points[i].x << ", " << points[i].y << ")";
      // Margins within a band and across many of the wavy ring's.
      for (double margin : {0.1, 0.3})
        EXPECT_EQ(index.insideBy(points[i], margin),
                  inside && !(outlineDistance(polygons[k], points[i]) <= margin))
            << "polygon " << k << ", point (" << points[i].x << ", " << points[i].y << "), margin " << margin;
    }
  }
  testing::internal::GetCapturedStdout();
}

// The label stage fits regions on every thread; what it writes (labels, sizes, the
// "e" marks and the notes of degenerate regions) must be what one labeller
// going through the nodes in turn gives, in that order.
TEST(Labelize, WritesWhatOneLabellerGivesInNodeOrder) {
  const std::vector<std::vector<Coord>> shapes = {
      rectangle(40, 10),
      onCircle(5, 0, 0, 10, 0),               // too few points: an "e"
      std::vector<Coord>(6, Coord(2, 2, 0)),  // no medial graph: notes
      onCircle(40, 100, 50, 7.5f, 0.3),
      rectangle(3, 30),
      {{0, 0, 0},
       {25, 0.2f, 0},
       {50, 0.25f, 0},
       {75, 0.2f, 0},
       {100, 0, 0},
       {75, -0.2f, 0},
       {50, -0.25f, 0},
       {25, -0.2f, 0}},
  };
  std::unique_ptr<Graph> g(newGraph());
  auto* labels = g->getProperty<StringProperty>("viewLabel");
  auto* polygons = g->getLocalProperty<CoordVectorProperty>("viewPolygonCoords");
  const node root = g->addNode();
  for (unsigned i = 0; i < 300; ++i) g->addEdge(root, g->addNode());
  for (node n : g->nodes()) {
    polygons->setNodeValue(n, shapes[(n.id * 7) % shapes.size()]);
    labels->setNodeValue(n, std::string(n.id % 13, 'x'));
  }

  std::ostringstream wantErr;
  std::vector<std::vector<Coord>> wantPaths(g->numberOfNodes());
  std::vector<std::vector<double>> wantSizes(g->numberOfNodes());
  RegionLabeller labeller;
  for (node n : g->nodes()) {
    const std::vector<Coord>& polygon = polygons->getNodeValue(n);
    if (polygon.size() < 6) {
      wantErr << "e";
      continue;
    }
    labeller.fit(polygon, double(std::max<size_t>(1, labels->getNodeValue(n).size())), wantPaths[n.id],
                 wantSizes[n.id], wantErr);
  }

  EXPECT_EQ(labelizeTree(g.get(), polygons), wantErr.str());
  ASSERT_NE(wantErr.str().find("Bad root"), std::string::npos);  // the notes are part of the check
  auto* paths = g->getProperty<CoordVectorProperty>("viewLabelPaths");
  auto* sizes = g->getProperty<DoubleVectorProperty>("viewLabelPathsSize");
  for (node n : g->nodes()) {
    EXPECT_EQ(paths->getNodeValue(n), wantPaths[n.id]) << n.id;
    EXPECT_EQ(sizes->getNodeValue(n), wantSizes[n.id]) << n.id;
  }
}
