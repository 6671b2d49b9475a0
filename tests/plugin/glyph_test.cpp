// Glyph outputs: centroid and area of a ring, and the normalised geometry of
// every region in its outline's bounding box.
#include "plugin/glyph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "host/property.h"
#include "tests/support/trees.h"

using namespace orv;

namespace {
// Corners run counter-clockwise with y pointing up, so the signed area is +1. The clockwise cases
// are derived from this ring with reversed().
std::vector<Coord> unitSquare() { return {{0, 0}, {1, 0}, {1, 1}, {0, 1}}; }
std::vector<Coord> moved(std::vector<Coord> ring, float dx, float dy) {
  for (Coord& p : ring) p += Coord(dx, dy, 0);
  return ring;
}
// Reverse iterators are not Coords, so the braces pick the iterator-range constructor. Walking the
// same corners backwards flips the sign of the area and leaves the centroid where it was.
std::vector<Coord> reversed(std::vector<Coord> ring) { return {ring.rbegin(), ring.rend()}; }
// Starts the ring at its former corner k, which must not exceed the ring's size. The closed
// outline stays the same, so neither area nor centroid may change.
std::vector<Coord> rotated(std::vector<Coord> ring, size_t k) {
  std::rotate(ring.begin(), ring.begin() + k, ring.end());
  return ring;
}
}  // namespace

TEST(Centroid, AreaAndCentroidOfRings) {
  struct Case {
    const char* what;
    std::vector<Coord> ring;
    double area;
    Coord centre;
  };
  // Expected values can be checked by hand. The right triangle has area 4 * 4 / 2 = 8 and the mean
  // of its corners is (8/3, 4/3). The L is three unit squares with centres (0.5, 0.5), (1.5, 0.5)
  // and (0.5, 1.5), whose mean is 2.5 / 3 = 5/6 on both axes.
  const Case cases[] = {
      {"unit square counter-clockwise", unitSquare(), 1, {0.5f, 0.5f, 0}},
      {"unit square clockwise", reversed(unitSquare()), -1, {0.5f, 0.5f, 0}},
      {"moved by (10, 10)", moved(unitSquare(), 10, 10), 1, {10.5f, 10.5f, 0}},
      {"moved, clockwise, starting elsewhere",
       rotated(reversed(moved(unitSquare(), 10, 10)), 2),
       -1,
       {10.5f, 10.5f, 0}},
      {"right triangle", {{0, 0}, {4, 0}, {4, 4}}, 8, {8.f / 3, 4.f / 3, 0}},
      {"L shape", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 3, {5.f / 6, 5.f / 6, 0}},
  };
  for (const Case& c : cases) {
    // 99 matches none of the expected areas, so a call that leaves its output argument unset fails
    // the next check.
    double area = 99;
    Coord got = centroid(c.ring, area);
    EXPECT_DOUBLE_EQ(area, c.area) << c.what;
    // The tolerance is about one float step at 10.5, where neighbouring floats lie 2^-20, roughly
    // 9.5e-7, apart. The moved squares therefore leave almost no room for rounding error.
    EXPECT_NEAR(got.x, c.centre.x, 1e-6) << c.what;
    EXPECT_NEAR(got.y, c.centre.y, 1e-6) << c.what;
    EXPECT_EQ(got.z, 0.f) << c.what;
  }
}

// Covers no point, one point, a segment and three collinear points. A caller has to look at the
// area before it uses the centre, because the centre is not a finite position here.
TEST(Centroid, ZeroAreaRingsGiveZeroAndNoFiniteCentre) {
  const std::vector<Coord> rings[] = {{}, {{1, 1}}, {{0, 0}, {3, 3}}, {{0, 0}, {1, 1}, {2, 2}}};
  for (const auto& ring : rings) {
    double area = 99;
    Coord got = centroid(ring, area);
    EXPECT_EQ(area, 0.0) << ring.size() << " points";
    // Passes as soon as one of the two coordinates is infinite or not a number; they need not both
    // be.
    EXPECT_FALSE(std::isfinite(got.x) && std::isfinite(got.y)) << ring.size() << " points";
  }
}

namespace {
// An input graph with a tree subgraph of one node per region, as the
// pipeline leaves them for the glyph stage.
struct Glyphs {
  // Must stay declared before tree: members are initialised in declaration order, and tree's
  // initialiser calls into this graph.
  std::unique_ptr<Graph> input{newGraph()};
  Graph* tree = input->addSubGraph("tree");
  CoordVectorProperty* coords(const char* name) { return input->getLocalProperty<CoordVectorProperty>(name); }
  DoubleVectorProperty* doubles(const char* name) {
    return input->getLocalProperty<DoubleVectorProperty>(name);
  }
  // Adds the node through the tree but stores its data in properties local to the input graph,
  // where the tests also look for the outputs. Flags go with triangle points one to one, so three
  // points take three flags. A test that needs the two outlines to differ overwrites one of them
  // afterwards.
  node region(const std::vector<Coord>& outline, const std::vector<Coord>& triangles = {},
              const std::vector<bool>& flags = {}) {
    node n = tree->addNode();
    coords("viewPolygonCoords")->setNodeValue(n, outline);
    coords("viewPolygonCoords2")->setNodeValue(n, outline);
    coords("viewTriangles")->setNodeValue(n, triangles);
    input->getLocalProperty<BooleanVectorProperty>("viewTrianglesBorder")->setNodeValue(n, flags);
    return n;
  }
};

// Coordinate outputs, kept apart from the double ones below because the two accessors return
// differently typed properties. A new output has to be added here for the short-outline test to
// cover it.
const char* const kOutputs[] = {"viewPolygonCoordsNormalized", "viewPolygonCoords2Normalized",
                                "viewBorderPolygon",           "viewBorderPolygonNormalized",
                                "viewBorderPolygonCenterLine", "viewBorderPolygonCenterLineNormalized",
                                "viewLabelPathsNormalized"};
const char* const kDoubleOutputs[] = {"viewBorderPolygonTexCoords", "viewBorderPolygonCenterLineSizes",
                                      "viewBorderPolygonCenterLineSizesNormalized",
                                      "viewLabelPathsSizeNormalized"};
}  // namespace

// The box spans x 2..6 and y 4..8, so its centre is (4, 6) and its side 4. Corner (2, 4) becomes
// ((2 - 4) / 4, (4 - 6) / 4) = (-0.5, -0.5), and the label path at y = 6 lands on y = 0.
TEST(GlyphData, SquareNormalisesOntoTheUnitFrame) {
  Glyphs s;
  node n = s.region({{2, 4}, {6, 4}, {6, 8}, {2, 8}});
  s.coords("viewLabelPaths")->setNodeValue(n, {{2, 6}, {4, 6}, {6, 6}});
  // Sizes are not divided by the box side as positions are: with the divisor 6, the value 2 gives
  // 1/3 and 6 gives 1, while the side of this box is 4.
  s.doubles("viewLabelPathsSize")->setNodeValue(n, {2, 6});
  prepareGlyphData(s.tree);
  const std::vector<Coord> corners = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  EXPECT_EQ(s.coords("viewPolygonCoordsNormalized")->getNodeValue(n), corners);
  EXPECT_EQ(s.coords("viewPolygonCoords2Normalized")->getNodeValue(n), corners);
  const std::vector<Coord> path = {{-0.5f, 0}, {0, 0}, {0.5f, 0}};
  EXPECT_EQ(s.coords("viewLabelPathsNormalized")->getNodeValue(n), path);
  // Sizes over (larger maximum 8) - (smaller minimum 2) = 6.
  const auto& sizes = s.doubles("viewLabelPathsSizeNormalized")->getNodeValue(n);
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_DOUBLE_EQ(sizes[0], 1.0 / 3);
  EXPECT_DOUBLE_EQ(sizes[1], 1.0);
  // Nothing is written on the tree itself.
  EXPECT_FALSE(s.tree->existLocalProperty("viewPolygonCoordsNormalized"));
}

// The flag of the second corner decides which edge counts as the border. Set, it is the edge from
// the second to the third corner, with middle (4, 2); clear, it is the one from the first to the
// second, with middle (2, 0). In the 4 x 4 box centred on (2, 2) these become (0.5, 0) and (0,
// -0.5).
TEST(GlyphData, TriangleFlagPicksTheEdgeAndTheTextureHalf) {
  struct Case {
    bool flag;
    Coord middle, middleN;  // of the chosen edge, plain and in the frame
    // Two numbers per corner, in corner order: with the flag the corners get (0, 0), (1, 0), (1,
    // 1), without it (0, 0), (1, 1), (0, 1).
    std::vector<double> tex;
  };
  const std::vector<Coord> tri = {{0, 0}, {4, 0}, {4, 4}};
  for (const Case& c : {Case{true, {4, 2, 0}, {0.5f, 0, 0}, {0, 0, 1, 0, 1, 1}},
                        Case{false, {2, 0, 0}, {0, -0.5f, 0}, {0, 0, 1, 1, 0, 1}}}) {
    // A fresh graph per case, so that outputs of the first flag value cannot satisfy the checks of
    // the second.
    Glyphs s;
    node n = s.region({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, tri, {false, c.flag, false});
    prepareGlyphData(s.tree);
    EXPECT_EQ(s.doubles("viewBorderPolygonTexCoords")->getNodeValue(n), c.tex) << c.flag;
    // One control point: the centre line is four copies of it.
    EXPECT_EQ(s.coords("viewBorderPolygonCenterLine")->getNodeValue(n), std::vector<Coord>(4, c.middle));
    EXPECT_EQ(s.coords("viewBorderPolygonCenterLineNormalized")->getNodeValue(n),
              std::vector<Coord>(4, c.middleN));
    // Either edge is 4 long: (4,0)-(4,4) with the flag, (0,0)-(4,0) without.
    const auto& sizes = s.doubles("viewBorderPolygonCenterLineSizes")->getNodeValue(n);
    ASSERT_EQ(sizes.size(), 1u);
    // The size is a third of the edge length, worked out in float and then widened. Writing 4.0 /
    // 3 would fail, since the float result differs from it by far more than the few double steps
    // allowed.
    EXPECT_DOUBLE_EQ(sizes[0], double(4.f / 3.f));
    // In the frame the same edge is 1 long.
    EXPECT_DOUBLE_EQ(s.doubles("viewBorderPolygonCenterLineSizesNormalized")->getNodeValue(n)[0],
                     double(1.f / 3.f));
    EXPECT_EQ(s.coords("viewBorderPolygon")->getNodeValue(n), tri);
    const std::vector<Coord> triN = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}};
    EXPECT_EQ(s.coords("viewBorderPolygonNormalized")->getNodeValue(n), triN);
  }
}

TEST(GlyphData, TheBandHoldsWholeTrianglesWithZeroZ) {
  // A triangle with z set, then two points that make no triangle: the band
  // keeps the three corners with z = 0, plain and through the frame.
  Glyphs s;
  // Five points hold one whole triangle and two left over. The flags of the leftover points are
  // set, yet they must add nothing to the band.
  node n = s.region({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{0, 0, 7}, {4, 0, -1}, {4, 4, 2}, {2, 2, 5}, {1, 1}},
                    {false, true, false, true, true});
  prepareGlyphData(s.tree);
  EXPECT_EQ(s.coords("viewBorderPolygon")->getNodeValue(n), (std::vector<Coord>{{0, 0}, {4, 0}, {4, 4}}));
  const std::vector<Coord> triN = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}};
  EXPECT_EQ(s.coords("viewBorderPolygonNormalized")->getNodeValue(n), triN);
  // Three kept corners with two texture numbers each; five points would have given ten.
  EXPECT_EQ(s.doubles("viewBorderPolygonTexCoords")->getNodeValue(n).size(), 6u);
  EXPECT_EQ(s.coords("viewBorderPolygonCenterLine")->getNodeValue(n).size(), 4u);
}

TEST(GlyphData, CentreLineHasFourPointsPerTriangle) {
  // Four band triangles along the bottom of a 4 x 1 box, each with its
  // border edge from its first to its second corner.
  std::vector<Coord> tris;
  for (int i = 0; i < 4; ++i) {
    float x = float(i);
    // Triangle i has its first two corners on y = 0, so the middles of the border edges are at x =
    // 0.5, 1.5, 2.5 and 3.5.
    tris.insert(tris.end(), {{x, 0}, {x + 1, 0}, {x + 1, 1}});
  }
  Glyphs s;
  // Twelve clear flags, one per triangle point, select the edge from first to second corner in
  // each triangle, which is the edge on the bottom side.
  node n = s.region({{0, 0}, {4, 0}, {4, 1}, {0, 1}}, tris, std::vector<bool>(12, false));
  prepareGlyphData(s.tree);
  const auto& line = s.coords("viewBorderPolygonCenterLine")->getNodeValue(n);
  ASSERT_EQ(line.size(), 16u);
  // From the first edge's middle to the last one's, along the bottom.
  EXPECT_EQ(line.front(), Coord(0.5f, 0, 0));
  EXPECT_EQ(line.back(), Coord(3.5f, 0, 0));
  // The control points share y = 0, so the points interpolated between them may not leave that
  // line either.
  for (const Coord& p : line) EXPECT_EQ(p.y, 0.f);
  EXPECT_EQ(s.coords("viewBorderPolygonCenterLineNormalized")->getNodeValue(n).size(), 16u);
  EXPECT_EQ(s.doubles("viewBorderPolygonCenterLineSizes")->getNodeValue(n),
            std::vector<double>(4, double(1.f / 3.f)));
  EXPECT_EQ(s.doubles("viewBorderPolygonTexCoords")->getNodeValue(n).size(), 24u);
}

TEST(GlyphData, RegionsWithShortOutlinesKeepTheirOutputs) {
  Glyphs s;
  node noRing = s.region({{0, 0}, {1, 0}, {1, 1}});
  // region() filled both outlines, so this leaves a full first outline beside an empty second one.
  // The other node is short in both, and either condition must be enough to skip a region.
  s.coords("viewPolygonCoords2")->setNodeValue(noRing, {});
  node shortOutline = s.region({{0, 0}, {1, 0}});
  // Something other than an empty value, so that clearing an output shows up as well as writing
  // one. It has to be in place before prepareGlyphData runs.
  const std::vector<Coord> marker = {{42, 42}};
  const std::vector<double> markerD = {42};
  for (node n : {noRing, shortOutline}) {
    for (const char* name : kOutputs) s.coords(name)->setNodeValue(n, marker);
    for (const char* name : kDoubleOutputs) s.doubles(name)->setNodeValue(n, markerD);
  }
  prepareGlyphData(s.tree);
  for (node n : {noRing, shortOutline}) {
    for (const char* name : kOutputs) EXPECT_EQ(s.coords(name)->getNodeValue(n), marker) << name;
    for (const char* name : kDoubleOutputs) EXPECT_EQ(s.doubles(name)->getNodeValue(n), markerD) << name;
  }
}

TEST(GlyphData, OutlinePointsStayInTheSquare) {
  // A star-shaped ring with irregular radii: the frame is its bounding box,
  // so every normalised point lies in [-0.5, 0.5] and each bound is reached.
  testing_trees::Rng rng(11);
  Glyphs s;
  std::vector<Coord> ring;
  for (int i = 0; i < 40; ++i) {
    // Forty steps of 9 degrees keep the angles increasing, so the ring goes round once whatever
    // the radii are. The fixed seed gives the same ring on each run.
    double a = 2 * M_PI * i / 40, r = 1 + 9 * rng.uniform();
    // The centre lies far from the origin, so the points reach the square only if the offset is
    // removed as well as the scale.
    ring.emplace_back(float(100 + r * std::cos(a)), float(-50 + r * std::sin(a)));
  }
  node n = s.region(ring);
  prepareGlyphData(s.tree);
  // Both start outside [-0.5, 0.5] on the wrong side, so the first value replaces them. If the
  // output were empty they would keep these values and the two final checks would fail.
  float lo = 1, hi = -1;
  for (const Coord& p : s.coords("viewPolygonCoordsNormalized")->getNodeValue(n)) {
    for (float v : {p.x, p.y}) {
      EXPECT_GE(v, -0.5f);
      EXPECT_LE(v, 0.5f);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    EXPECT_EQ(p.z, 0.f);
  }
  EXPECT_EQ(lo, -0.5f);
  EXPECT_EQ(hi, 0.5f);
}
