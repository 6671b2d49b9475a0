// Hull closure and grid triangulation on hand-built grids.
#include "polygons/mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "host/parallel.h"
#include "polygons/contours.h"
#include "tests/host/lattice.h"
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

TEST(Triangulate, LeavesALatticeWithBendsEmbeddedAndInTriangles) {
  // Quadrilaterals of a jittered 7 x 7 lattice, every third inner row edge
  // bent by a node near its middle (faces of five and six corners, corners
  // of degree 2; bends on the outer rows would leave faces of contour nodes
  // only, which are never fanned). Every inner face ends a triangle, no two edges cross, the
  // diagonals come with the ids after the grid's, join nodes not joined
  // before, and the grid is embedded: a fresh embedding moves no edge.
  HandGrid h;
  const int k = 7;
  std::vector<node> at;
  for (int y = 0; y < k; ++y)
    for (int x = 0; x < k; ++x) {
      const bool inner = x > 0 && y > 0 && x < k - 1 && y < k - 1;
      const float dx = inner ? 0.23f * float((x * 7 + y * 3) % 5 - 2) / 2 : 0.f;
      const float dy = inner ? 0.19f * float((x * 5 + y * 11) % 5 - 2) / 2 : 0.f;
      at.push_back(h.site(float(x) + dx, float(y) + dy));
    }
  auto cell = [&](int x, int y) { return at[size_t(y * k + x)]; };
  for (int y = 0; y < k; ++y)
    for (int x = 0; x < k; ++x) {
      if (x + 1 < k) {
        const node a = cell(x, y), b = cell(x + 1, y);
        if ((x + y) % 3 == 0 && y > 0 && y < k - 1) {
          const Coord m = (h.pos(a) + h.pos(b)) / 2.f + Coord(0, 0.07f, 0);
          const node bend = h.site(m.x, m.y);
          h.join(a, bend);
          h.join(bend, b);
        } else {
          h.join(a, b);
        }
      }
      if (y + 1 < k) h.join(cell(x, y), cell(x, y + 1));
    }
  h.embed();
  std::set<std::pair<unsigned, unsigned>> joined;
  for (edge e : h.ml.grid->edges())
    joined.insert(std::minmax(h.ml.grid->source(e).id, h.ml.grid->target(e).id));
  const unsigned before = h.g->edgeCapacity();
  ASSERT_EQ(triangulateGrid(h.ml.grid, h.l, StageLog()), before);
  for (edge e : h.ml.grid->edges()) {
    if (e.id < before) continue;
    EXPECT_TRUE(joined.insert(std::minmax(h.ml.grid->source(e).id, h.ml.grid->target(e).id)).second)
        << "diagonal " << e.id << " doubles an edge";
  }
  EXPECT_EQ(h.g->edgeCapacity(), h.ml.grid->numberOfEdges()) << "the diagonals' ids follow on";
  std::vector<std::vector<edge>> orders;
  for (node n : h.ml.grid->nodes()) orders.push_back(h.ml.grid->inOutEdges(n));
  h.l->forgetEmbeddings();
  h.l->computeEmbedding(h.ml.grid);
  size_t i = 0;
  for (node n : h.ml.grid->nodes()) EXPECT_EQ(h.ml.grid->inOutEdges(n), orders[i++]) << "node " << n.id;
  const map_check::FaceCount f = map_check::innerFaces(h.ml.grid, h.l);
  EXPECT_EQ(f.others, 0u);
  EXPECT_GT(f.triangles, size_t(2 * (k - 1) * (k - 1)));
  EXPECT_TRUE(map_check::crossingEdges(h.ml.grid, h.l).empty());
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

// foldedFaces against a direct look at every inner face, on jittered
// hexagonal lattices whose embedding stays the one they were built with while
// nodes move: the count is that of the faces whose area is not above 0, the
// first node the least corner of such a face, whatever the thread count.
namespace {

double twiceArea(const LayoutProperty* l, const std::vector<node>& ring) {
  double a = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const Coord p = l->getNodeValue(ring[i]), q = l->getNodeValue(ring[(i + 1) % ring.size()]);
    a += double(p.x) * q.y - double(q.x) * p.y;
  }
  return a;
}

// The lattice node nearest (x, y).
node nearest(const lattice::Lattice& L, double x, double y) {
  node best;
  double bestDistance = 1e300;
  for (node n : L.graph->nodes()) {
    const Coord p = L.layout->getNodeValue(n);
    const double d = std::hypot(p.x - x, p.y - y);
    if (d < bestDistance) {
      bestDistance = d;
      best = n;
    }
  }
  return best;
}

// The inner faces of L, counter-clockwise as built: its triangles, with the
// two on either side of the edge a-b (when a is valid) made one of four sides.
std::vector<std::vector<node>> innerFaces(const lattice::Lattice& L, node a, node b) {
  std::vector<std::vector<node>> faces;
  node x, y;  // the apexes beside a -> b and beside b -> a
  for (const auto& t : L.triangles) {
    std::vector<node> ring(t.begin(), t.end());
    const auto has = [&](node n) { return std::find(ring.begin(), ring.end(), n) != ring.end(); };
    if (!a.isValid() || !has(a) || !has(b)) {
      faces.push_back(ring);
      continue;
    }
    while (ring[1] == a || ring[1] == b) std::rotate(ring.begin(), ring.begin() + 1, ring.end());
    (ring[0] == b ? x : y) = ring[1];
  }
  if (a.isValid()) faces.push_back({b, x, a, y});
  return faces;
}

FoldedFaces lookedAt(const lattice::Lattice& L, node a, node b) {
  FoldedFaces want;
  for (const std::vector<node>& face : innerFaces(L, a, b)) {
    const double area = twiceArea(L.layout, face);
    EXPECT_TRUE(area == 0 || std::fabs(area) > 1e-6) << "a face too thin to tell";
    if (area > 0) continue;
    ++want.count;
    const node least = *std::min_element(face.begin(), face.end());
    if (!want.first.isValid() || least < want.first) want.first = least;
  }
  return want;
}

}  // namespace

TEST(FoldedFaces, AreThoseAFaceByFaceLookFinds) {
  struct Case {
    const char* what;
    bool quad;   // the edge between the nodes nearest (0, 0) and (1, 0) removed first
    bool folds;  // whether some face is folded or flat
    std::function<void(lattice::Lattice&)> move;
  };
  auto push = [](lattice::Lattice& L, double x, double y, float dx, float dy) {
    const node n = nearest(L, x, y);
    L.layout->setNodeValue(n, L.layout->getNodeValue(n) + Coord(dx, dy, 0));
  };
  const Case cases[] = {
      {"drawn as built", false, false, [](lattice::Lattice&) {}},
      {"a node pushed across its neighbours", false, true,
       [&](lattice::Lattice& L) { push(L, 0, 0, 2.5f, 0.3f); }},
      {"a node onto its neighbour (flat faces)", false, true,
       [](lattice::Lattice& L) {
         L.layout->setNodeValue(nearest(L, 0, 0), L.layout->getNodeValue(nearest(L, 1, 0)));
       }},
      {"two nodes pushed apart", false, true,
       [&](lattice::Lattice& L) {
         push(L, -1, 0, -1.7f, 0.2f);
         push(L, 2, 0, 1.9f, -0.4f);
       }},
      {"a four-sided face drawn as built", true, false, [](lattice::Lattice&) {}},
      {"a four-sided face turned over", true, true, [&](lattice::Lattice& L) { push(L, 0, 0, 0.1f, 2.6f); }},
  };
  for (const Case& c : cases) {
    lattice::Lattice L = lattice::hexLattice(4, 0.2, 7);
    std::unique_ptr<Graph> owner(L.graph);
    node a, b;
    if (c.quad) {
      a = nearest(L, 0, 0);
      b = nearest(L, 1, 0);
      L.graph->delEdge(L.graph->existEdge(a, b, false));
      L.layout->computeEmbedding(L.graph);
    }
    c.move(L);
    const FoldedFaces want = lookedAt(L, a, b);
    const FoldedFaces got = foldedFaces(L.graph, L.layout);
    EXPECT_EQ(got.count, want.count) << c.what;
    EXPECT_EQ(got.first, want.first) << c.what;
    EXPECT_EQ(got.count > 0, c.folds) << c.what;
  }
}

// A lattice of 120,601 nodes (some 720,000 darts, several chunks) with folds
// far apart: the same count and first node on one thread and on four.
TEST(FoldedFaces, DoNotDependOnTheThreadCount) {
  lattice::Lattice L = lattice::hexLattice(200, 0.2, 3);
  std::unique_ptr<Graph> owner(L.graph);
  const std::vector<node>& nodes = L.graph->nodes();
  for (size_t k = 1; k <= 5; ++k) {
    const node n = nodes[k * nodes.size() / 6];
    L.layout->setNodeValue(n, L.layout->getNodeValue(n) + Coord(2.2f, -0.7f, 0));
  }
  const FoldedFaces want = lookedAt(L, node(), node());
  ASSERT_GT(want.count, 0u);
  for (unsigned threads : {1u, 4u}) {
    setThreadCount(threads);
    const FoldedFaces got = foldedFaces(L.graph, L.layout);
    EXPECT_EQ(got.count, want.count) << threads << " threads";
    EXPECT_EQ(got.first, want.first) << threads << " threads";
  }
  setThreadCount(0);
}
