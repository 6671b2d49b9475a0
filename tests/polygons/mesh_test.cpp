// Hull closure and grid triangulation on hand-built grids.
#include "polygons/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>

#include "polygons/contours.h"
#include "tests/polygons/handgrid.h"
#include "tests/support/map_check.h"

using namespace orv;

TEST(Triangulate, AlreadyTriangularFacesGetNothing) {
  HandGrid h;
  node root = h.treeNode();
  h.cell(root, 0, 0);
  h.embed();
  const unsigned edges = h.ml.grid->numberOfEdges();
  EXPECT_EQ(triangulateGrid(h.ml.grid, h.l, StageLog()), h.g->edgeCapacity());
  EXPECT_EQ(h.ml.grid->numberOfEdges(), edges);
}

TEST(Triangulate, AQuadrilateralGetsTheDiagonalAwayFromItsLowestNode) {
  // The diamond n (lowest id), n1, x, n2 inside a frame of four outer nodes;
  // n is fanned first and joins n1 to n2, never itself to x.
  HandGrid h;
  node n = h.site(0, -1), n1 = h.site(1, 0), x = h.site(0, 1), n2 = h.site(-1, 0);
  std::vector<node> diamond{n, n1, x, n2};
  std::vector<node> frame = h.corners({{0, -3}, {3, 0}, {0, 3}, {-3, 0}});
  h.joinRing(diamond);
  h.joinRing(frame);
  for (int i = 0; i < 4; ++i) h.join(diamond[i], frame[i]);
  h.embed();
  const unsigned before = h.g->edgeCapacity();
  EXPECT_EQ(triangulateGrid(h.ml.grid, h.l, StageLog()), before) << "diagonals are told by their ids";
  EXPECT_GE(getEdge(h.ml.grid, n1, n2).id, before);
  EXPECT_FALSE(getEdge(h.ml.grid, n, x).isValid());
  h.embed();
  map_check::FaceCount f = map_check::innerFaces(h.ml.grid, h.l);
  EXPECT_EQ(f.others, 0u) << "the frame's quadrilaterals are split too";
  EXPECT_EQ(f.triangles, 10u);
  EXPECT_TRUE(map_check::crossingEdges(h.ml.grid, h.l).empty());
}

TEST(Triangulate, TheSineIsRoundedToFloatBeforeTheThreshold) {
  // Only n is inside; its face towards n1 and n2 is closed by a far node x.
  // With n1 at (1, 0) and n2 at unit distance, the sine is n2's y.
  struct Case {
    float sine;
    bool diagonal;
  };
  const Case cases[] = {{0.01f, false}, {std::nextafter(0.01f, 1.f), true}};
  for (const Case& c : cases) {
    ASSERT_EQ(double(c.sine), c.diagonal ? 0.010000000707805157 : 0.009999999776482582);
    HandGrid h;
    float cx = float(std::sqrt(1.0 - double(c.sine) * c.sine));
    node n = h.site(0, 0), n1 = h.site(1, 0), n2 = h.site(cx, c.sine);
    ASSERT_EQ((h.pos(n2) - h.pos(n)).norm(), 1.f);
    node x = h.site(2, 0.02f), n3 = h.site(-1, 1), n4 = h.site(-1, -1);
    for (node m : {n1, n2, n3, n4}) h.join(n, m);
    h.join(n1, x);
    h.join(x, n2);
    h.join(n2, n3);
    h.join(n3, n4);
    h.join(n4, n1);
    h.embed();
    triangulateGrid(h.ml.grid, h.l, StageLog());
    EXPECT_EQ(getEdge(h.ml.grid, n1, n2).isValid(), c.diagonal) << c.sine;
    EXPECT_EQ(h.ml.grid->numberOfEdges(), c.diagonal ? 10u : 9u) << "only n is ever fanned";
  }
}

TEST(Triangulate, NoDiagonalOverAnotherCornerOfTheFace) {
  // n's neighbours n1 and n2 face each other across a dart-shaped face whose
  // reflex corner x reaches towards n; x is joined to z beyond the line from
  // n1 to n2. The turn at n passes the angle test, but the diagonal n1-n2
  // would cross x-z.
  HandGrid h;
  node n = h.site(0, 0), x = h.site(0.6f, 0.6f);
  node n1 = h.site(2, 0), n2 = h.site(0, 2), n3 = h.site(-2, 0), n4 = h.site(0, -2), z = h.site(2.5f, 2.5f);
  for (node m : {n1, n2, n3, n4}) h.join(n, m);
  h.join(n2, n3);
  h.join(n3, n4);
  h.join(n4, n1);
  h.join(n1, x);
  h.join(x, n2);
  h.join(n1, z);
  h.join(z, n2);
  h.join(x, z);
  h.embed();
  triangulateGrid(h.ml.grid, h.l, StageLog());
  h.embed();
  EXPECT_FALSE(getEdge(h.ml.grid, n1, n2).isValid());
  EXPECT_TRUE(map_check::crossingEdges(h.ml.grid, h.l).empty());
  EXPECT_EQ(map_check::innerFaces(h.ml.grid, h.l).others, 1u) << "the dart-shaped face stays as it is";
}

TEST(CloseGridHull, SidesRunThroughTheContourNodesOnThem) {
  // A square a, b, c, d whose top side c-d is open: the grid goes from c
  // down to an inner node e and up to d, and e has a spur up to f in the
  // middle of the top side. The hull is the square; its top side must be
  // closed through f (c-f, f-d), not by the chord c-d over f.
  HandGrid h;
  node a = h.site(0, 0), b = h.site(2, 0), c = h.site(2, 2), f = h.site(1, 2), d = h.site(0, 2);
  node e = h.site(1, 1);
  h.join(a, b);
  h.join(b, c);
  h.join(c, e);
  h.join(e, d);
  h.join(d, a);
  h.join(e, f);
  h.embed();
  StringProperty* labels = h.g->getLocalProperty<StringProperty>("viewLabel");
  std::ostringstream stages, notes;
  closeGridHull(h.ml.grid, h.l, labels, StageLog{&stages, &notes});
  EXPECT_TRUE(getEdge(h.ml.grid, c, f).isValid());
  EXPECT_TRUE(getEdge(h.ml.grid, f, d).isValid());
  EXPECT_FALSE(getEdge(h.ml.grid, c, d).isValid());
  EXPECT_EQ(h.ml.grid->numberOfEdges(), 8u) << "sides already joined get no second edge";
  EXPECT_TRUE(map_check::crossingEdges(h.ml.grid, h.l).empty());
  // The corners carry their hull index, 0 to 3 in some order; nodes on a
  // side or inside carry none.
  std::set<std::string> corners;
  for (node m : {a, b, c, d}) corners.insert(labels->getNodeValue(m));
  EXPECT_EQ(corners, (std::set<std::string>{"0", "1", "2", "3"}));
  EXPECT_EQ(labels->getNodeValue(f), "");
  EXPECT_EQ(labels->getNodeValue(e), "");
  EXPECT_EQ(notes.str(), "convexhull..ok ...");
  EXPECT_EQ(stages.str(), "");
}
