// Border rings on hand-built grids of hexagonal cells.
#include "polygons/borders.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/parallel.h"
#include "polygons/contours.h"
#include "polygons/regions.h"
#include "polygons/union.h"
#include "tests/polygons/handgrid.h"

using namespace orv;

namespace {

const float kRoot3 = std::sqrt(3.f);

void expectNear(const Coord& a, const Coord& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-6) << what;
  EXPECT_NEAR(a.y, b.y, 1e-6) << what;
}

// Every node of `old` still lists its grid edges counter-clockwise by angle.
void expectAngularOrder(HandGrid& h, const std::vector<node>& old) {
  for (node n : old) {
    std::vector<edge> before = h.ml.grid->inOutEdges(n);
    h.l->computeEmbedding(n, h.ml.grid);
    EXPECT_EQ(h.ml.grid->inOutEdges(n), before) << "node " << n.id;
  }
}

// The border stage from root at depth 0 on h's state; what it wrote to its
// log's stage stream.
std::string expand(HandGrid& h, node root) {
  std::ostringstream out;
  StageLog log;
  log.stages = &out;
  buildBorderRings({h.ml.tree, h.polygons, h.ml.mapN, h.ml.grid, h.l, h.ml.nodesPolygon}, root, 0.0, log);
  return out.str();
}

}  // namespace

TEST(DfsExpand, RootOnlyGetsOneRingAtTheMidpoints) {
  HandGrid h;
  node root = h.treeNode();
  node leaf = h.cell(root, 0, 0);
  std::vector<node> cornersOf = h.corners(hexagon(0, 0));
  h.polygons->setNodeValue(root, h.positions(cornersOf));
  h.embed();
  std::vector<node> old = h.ml.grid->nodes();

  EXPECT_EQ(expand(h, root), "");

  ASSERT_EQ(h.ml.nodesPolygon.count(root), 1u);
  EXPECT_EQ(h.ml.nodesPolygon.count(leaf), 0u) << "a leaf never gets a ring";
  const std::vector<node>& ring = h.ml.nodesPolygon[root];
  ASSERT_EQ(ring.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    // The ring starts at the polygon's second point.
    node c = cornersOf[(i + 1) % 6];
    expectNear(h.pos(ring[i]), (h.pos(c) + h.pos(leaf)) * 0.5f, "midpoint");
    EXPECT_TRUE(getEdge(h.ml.grid, ring[i], ring[(i + 1) % 6]).isValid()) << "ring edge " << i;
    EXPECT_TRUE(getEdge(h.ml.grid, c, ring[i]).isValid());
    EXPECT_TRUE(getEdge(h.ml.grid, ring[i], leaf).isValid());
    EXPECT_FALSE(getEdge(h.ml.grid, c, leaf).isValid()) << "the split edge is gone";
  }
  EXPECT_EQ(h.ml.grid->deg(leaf), 6u);
  expectAngularOrder(h, old);
  std::vector<Coord> ringPoly = h.positions(ring);
  for (const Coord& p : ringPoly) EXPECT_TRUE(isInside(h.polygons->getNodeValue(root), p));
}

TEST(DfsExpand, NestedBandsDivideASharedCornerInThirds) {
  // root -> inner -> left leaf, root -> right leaf: the left cell's top corner
  // lies on both the root's and the inner node's outline.
  HandGrid h;
  node root = h.treeNode();
  node inner = h.treeNode(root);
  node left = h.cell(inner, 0, 0);
  h.cell(root, kRoot3, 0);
  std::vector<Coord> leftCell = h.positions(h.corners(hexagon(0, 0)));
  std::vector<Coord> rightCell = h.positions(h.corners(hexagon(kRoot3, 0)));
  h.polygons->setNodeValue(inner, leftCell);
  h.polygons->setNodeValue(root, mergePolygon(leftCell, rightCell));
  h.embed();
  std::vector<node> old = h.ml.grid->nodes();

  EXPECT_EQ(expand(h, root), "");

  node top = h.corner(leftCell[0]);
  // From the top corner towards the left leaf: the root's border node at a
  // third, the inner node's at two thirds.
  std::vector<node> path{top};
  for (node cur = top, prev; cur != left;) {
    node next;
    for (node m : h.ml.grid->inOutNodes(cur)) {
      Coord d = h.pos(m) - h.pos(cur);
      if (m != prev && std::fabs(d.x) < 1e-6 && d.y < 0) next = m;
    }
    ASSERT_TRUE(next.isValid());
    prev = cur;
    cur = next;
    path.push_back(cur);
  }
  ASSERT_EQ(path.size(), 4u);
  expectNear(h.pos(path[1]), Coord(0, 2.f / 3), "root border at a third");
  expectNear(h.pos(path[2]), Coord(0, 1.f / 3), "inner border at two thirds");
  auto inRing = [&](node r, node n) {
    const auto& ring = h.ml.nodesPolygon[r];
    return std::find(ring.begin(), ring.end(), n) != ring.end();
  };
  EXPECT_TRUE(inRing(root, path[1]));
  EXPECT_TRUE(inRing(inner, path[2]));
  EXPECT_EQ(h.ml.nodesPolygon[inner].size(), 6u);
  expectAngularOrder(h, old);
}

TEST(DfsExpand, MessagesAndAbandonedBorders) {
  struct Case {
    const char* what;
    // Changes the hexagon outline of the root (cell at the origin) or the grid.
    std::function<void(HandGrid&, std::vector<Coord>&)> edit;
    const char* out;
    int ringSize;  // -1: no ring stored
  };
  const Case cases[] = {
      {"a point without a grid node is left out",
       [](HandGrid&, std::vector<Coord>& p) { p.insert(p.begin() + 2, Coord(100, 100)); }, "ERR1", 6},
      {"a corner with more than six neighbours",
       [](HandGrid& h, std::vector<Coord>& p) {
         node top = h.corner(p[0]);
         for (int k = 0; k < 4; ++k) h.join(top, h.site(-0.2f + 0.1f * k, 3));
       },
       "ERR2", 6},
      {"consecutive outline points not joined: the walk passes the previous corner, the border is abandoned",
       [](HandGrid&, std::vector<Coord>& p) { std::swap(p[2], p[3]); }, "UNBEILEVEBALE :0/3\nTERRIBLE\n", -1},
      {"an empty outline gives an empty ring", [](HandGrid&, std::vector<Coord>& p) { p.clear(); },
       "ERROR 3\n", 0},
  };
  for (const Case& c : cases) {
    HandGrid h;
    node root = h.treeNode();
    h.cell(root, 0, 0);
    std::vector<Coord> outline = h.positions(h.corners(hexagon(0, 0)));
    c.edit(h, outline);
    h.polygons->setNodeValue(root, outline);
    h.embed();
    EXPECT_EQ(expand(h, root), c.out) << c.what;
    auto it = h.ml.nodesPolygon.find(root);
    EXPECT_EQ(it == h.ml.nodesPolygon.end() ? -1 : int(it->second.size()), c.ringSize) << c.what;
  }
}

TEST(DfsExpand, CornerWithoutInnerEdgeAddsNothing) {
  // A square whose centre is joined to two opposite corners only: the other
  // two corners have nothing between their outline edges.
  HandGrid h;
  node root = h.treeNode();
  node centre = h.leaf(root, 0, 0);
  std::vector<node> sq = h.corners({{-1, 1}, {1, 1}, {1, -1}, {-1, -1}});
  h.joinRing(sq);
  h.join(sq[0], centre);
  h.join(sq[2], centre);
  h.polygons->setNodeValue(root, h.positions(sq));
  h.embed();
  EXPECT_EQ(expand(h, root), "ERROR 3\n");
  const std::vector<node>& ring = h.ml.nodesPolygon[root];
  ASSERT_EQ(ring.size(), 2u);
  expectNear(h.pos(ring[0]), Coord(0.5f, -0.5f), "from the third corner");
  expectNear(h.pos(ring[1]), Coord(-0.5f, 0.5f), "from the first corner");
  EXPECT_EQ(h.ml.grid->deg(sq[1]), 2u);
  EXPECT_EQ(h.ml.grid->deg(sq[3]), 2u);
}

TEST(DeepChains, MergeAndBordersWalkAHundredThousandLevels) {
  // A chain of 100,000 nodes above one cell: a recursive walk would run out
  // of stack. Every level holds the cell's outline and gets its own ring.
  const unsigned depth = 100000;
  HandGrid h;
  std::vector<node> chain{h.treeNode()};
  for (unsigned i = 1; i < depth; ++i) chain.push_back(h.treeNode(chain.back()));
  node leaf = h.cell(chain.back(), 0, 0);
  h.embed();
  buildLeafPolygons(h.ml.tree, h.ml.grid, h.l, h.polygons,
                    h.ml.grid->getProperty<BooleanProperty>("viewSelection"), StageLog());
  mergeRegions(h.ml.tree, chain[0], h.polygons);
  const std::vector<Coord> cell = h.polygons->getNodeValue(leaf);
  ASSERT_EQ(cell.size(), 6u);
  EXPECT_EQ(h.polygons->getNodeValue(chain[0]), cell);
  EXPECT_EQ(h.polygons->getNodeValue(chain[depth / 2]), cell);

  EXPECT_EQ(expand(h, chain[0]), "");
  EXPECT_EQ(h.ml.nodesPolygon.size(), size_t(depth));
  EXPECT_EQ(h.ml.nodesPolygon[chain[0]].size(), 6u);
  EXPECT_EQ(h.ml.nodesPolygon[chain.back()].size(), 6u);
  EXPECT_EQ(h.ml.grid->deg(leaf), 6u);
}

// A chain of 12,000 levels over one cell repeats its six outline points
// 72,000 times: the look-ups are shared between threads and each run of one
// point crosses their chunks. One thread and four give the same rings, and
// every point finds its node.
TEST(DeepChains, TheThreadCountChangesNoRing) {
  struct DefaultCountAfter {
    ~DefaultCountAfter() { setThreadCount(0); }
  } restore;
  const unsigned depth = 12000;
  std::vector<std::vector<Coord>> first;
  for (unsigned threads : {1u, 4u}) {
    setThreadCount(threads);
    HandGrid h;
    std::vector<node> chain{h.treeNode()};
    for (unsigned i = 1; i < depth; ++i) chain.push_back(h.treeNode(chain.back()));
    h.cell(chain.back(), 0, 0);
    h.embed();
    buildLeafPolygons(h.ml.tree, h.ml.grid, h.l, h.polygons,
                      h.ml.grid->getProperty<BooleanProperty>("viewSelection"), StageLog());
    mergeRegions(h.ml.tree, chain[0], h.polygons);
    EXPECT_EQ(expand(h, chain[0]), "") << threads << " threads";
    std::vector<std::vector<Coord>> rings;
    for (node n : chain) rings.push_back(h.positions(h.ml.nodesPolygon[n]));
    if (first.empty())
      first = rings;
    else
      EXPECT_EQ(rings, first) << threads << " threads";
  }
}
