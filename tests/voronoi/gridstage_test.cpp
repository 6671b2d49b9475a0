// The grid stage on real runs, expandgrid and gridClean.
#include "voronoi/gridstage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

#include "host/graphtests.h"
#include "host/internalerror.h"
#include "host/property.h"
#include "oracle/oracle.h"
#include "plugin/maplayout.h"
#include "tests/support/grid_check.h"
#include "tests/support/trees.h"
#include "voronoi/triangulation.h"
#include "voronoi/voronoigrid.h"

using namespace orv;

namespace {

// A tree, the MapLayout bound to it, and the grid stage already run.
struct Staged {
  std::unique_ptr<Graph> g;
  AlgorithmContext ctx;
  MapLayout ml;
  std::string err;
  explicit Staged(Graph* tree) : g(tree), ctx(tree, nullptr, nullptr), ml(&ctx) {
    grid_check::runThroughGrid(ml, &err);
  }
};

std::string withoutLines(std::string text, const std::string& line) {
  for (size_t p; (p = text.find(line + "\n")) != std::string::npos;) text.erase(p, line.size() + 1);
  return text;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

}  // namespace

TEST(GridStage, InvariantsOnTreesOfOneSevenAndFiveHundredLeaves) {
  struct Case {
    const char* what;
    std::function<Graph*()> build;
    unsigned leaves;
  } cases[] = {
      {"single node", [] { return testing_trees::singleNode(); }, 1},
      {"star of 7", [] { return testing_trees::star(7); }, 7},
      {"random 500", [] { return testing_trees::randomTree(500, 11); }, 500},
      {"binary 512", [] { return testing_trees::completeBinary(9); }, 512},
  };
  for (const Case& c : cases) {
    Staged s(c.build());
    EXPECT_EQ(joined(grid_check::checkGrid(s.ml)), "") << c.what;
    grid_check::Census n = grid_check::census(s.ml);
    EXPECT_EQ(n.leaves, c.leaves) << c.what;
    EXPECT_GT(n.voronoi, 2 * n.leaves) << c.what;
    if (c.leaves > 1) {
      EXPECT_GT(n.bends, n.leaves) << c.what;
    }
    EXPECT_EQ(withoutLines(s.err, "del node deg < 2"), " vornoi... ok...add bends ...ok...") << c.what;
  }
}

// The stage's notes go to the run's log alone: nothing reaches the standard
// streams, and nothing is a stage line.
TEST(GridStage, WritesOnlyToTheNotesOfItsLog) {
  std::unique_ptr<Graph> g(testing_trees::randomTree(40, 3));
  AlgorithmContext ctx(g.get(), nullptr, nullptr);
  MapLayout ml(&ctx);
  std::ostringstream stages, standard;
  ml.log.stages = &stages;
  std::streambuf* oldOut = std::cout.rdbuf(standard.rdbuf());
  std::streambuf* oldErr = std::cerr.rdbuf(standard.rdbuf());
  std::string notes;
  grid_check::runThroughGrid(ml, &notes);
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  EXPECT_EQ(standard.str(), "");
  EXPECT_EQ(stages.str(), "");
  EXPECT_EQ(withoutLines(notes, "del node deg < 2"), " vornoi... ok...add bends ...ok...");
}

TEST(GridStage, SingleLeafGetsThreeLatticeRings) {
  Staged s(testing_trees::singleNode());
  grid_check::Census n = grid_check::census(s.ml);
  EXPECT_EQ(n.leaves, 1u);
  EXPECT_EQ(n.fillers, 36u);  // rings of 6, 12 and 18
  EXPECT_EQ(n.bends, 0u);
}

// The stage leaves orders (each node's edges before any grid work), mapN (a
// node at the position of every node of the input graph, as entered in node
// order) and every grid node inside the sites' box enlarged by 1.001.
TEST(GridStage, LeavesOrdersMapNAndAClippedGrid) {
  Staged s(testing_trees::randomTree(60, 4));
  const MapLayout& ml = s.ml;
  EXPECT_EQ(ml.orders.size(), ml.tree->numberOfNodes());
  for (node n : ml.tree->nodes()) {
    ASSERT_TRUE(ml.orders.count(n));
    EXPECT_EQ(ml.orders.at(n), ml.tree->inOutEdges(n)) << n.id;
  }
  for (node n : ml.graph->nodes()) {
    const Coord& p = ml.l->getNodeValue(n);
    const MapVecNode::Entry* at = ml.mapN.find(Vec2f(p.x, p.y));
    ASSERT_NE(at, nullptr) << n.id;
    ASSERT_TRUE(ml.graph->isElement(at->value));
    const Coord& q = ml.l->getNodeValue(at->value);
    EXPECT_FALSE(VecLess()(Vec2f(p.x, p.y), Vec2f(q.x, q.y)) || VecLess()(Vec2f(q.x, q.y), Vec2f(p.x, p.y)));
  }
  // Exactly the map of entering every node in node order into an empty one
  // (the first node entered at a position gives its key and order).
  MapVecNode fresh;
  for (node n : ml.graph->nodes()) fresh[Vec2f(ml.l->getNodeValue(n).x, ml.l->getNodeValue(n).y)] = n;
  ASSERT_EQ(ml.mapN.size(), fresh.size());
  for (size_t i = 0; i < fresh.size(); ++i) {
    const MapVecNode::Entry &a = ml.mapN.entries()[i], &b = fresh.entries()[i];
    EXPECT_TRUE(a.key.x == b.key.x && a.key.y == b.key.y) << i;
    EXPECT_EQ(a.value, b.value) << i;
  }

  // Some circumcentres of the sites lie outside the enlarged box; no grid
  // node does.
  grid_check::NodeKinds kinds(ml);
  std::vector<Coord> sites;
  BoundingBox box;
  for (node n : ml.grid->nodes())
    if (kinds.isLeaf(n) || kinds.isFiller(n)) {
      sites.push_back(ml.l->getNodeValue(n));
      box.expand(sites.back());
    }
  const Coord cen = (box.min + box.max) / 2.f, half = (box.max - box.min) * (1.001f / 2.f);
  auto inside = [&](const Coord& p) {
    return std::fabs(p.x - cen.x) <= half.x * 1.00001f && std::fabs(p.y - cen.y) <= half.y * 1.00001f;
  };
  std::vector<DelaunayTriangle> tris;
  runTriangle(sites, nullptr, &tris, false, nullptr);
  unsigned outside = 0;
  for (const auto& t : tris) outside += !inside(getCenter(sites[t[0]], sites[t[1]], sites[t[2]]));
  EXPECT_GT(outside, 0u);
  for (node n : ml.grid->nodes()) EXPECT_TRUE(inside(ml.l->getNodeValue(n))) << n.id;
}

// Two sibling leaves whose parent sits at the midpoint of their shared side:
// that side keeps its edge (the position is taken). With three siblings the
// parent is elsewhere and every shared side gets its bend.
TEST(GridStage, ASideWhoseMidpointIsTakenKeepsItsEdge) {
  Staged two(testing_trees::star(2));
  EXPECT_EQ(grid_check::census(two.ml).bends, 0u);
  EXPECT_EQ(joined(grid_check::checkGrid(two.ml)), "");
  Staged three(testing_trees::star(3));
  EXPECT_GE(grid_check::census(three.ml).bends, 2u);
  EXPECT_EQ(joined(grid_check::checkGrid(three.ml)), "");
}

namespace {

// A MapLayout on a bare graph whose subgraph `grid` holds nodes placed at the
// given oracle points of an order-`level` curve.
struct Lattice {
  std::unique_ptr<Graph> g{newGraph()};
  AlgorithmContext ctx{g.get(), nullptr, nullptr};
  MapLayout ml{&ctx};
  Graph* grid = g->addSubGraph();
  Lattice(unsigned level, const std::vector<unsigned>& oraclePoints) {
    GosperCurve::createCurve(level, ml.oracle);
    ml.l = g->getLocalProperty<LayoutProperty>("viewLayout");
    for (unsigned i : oraclePoints) {
      node n = grid->addNode();
      ml.l->setNodeValue(n, Coord(ml.oracle[i].x, ml.oracle[i].y, 0));
    }
  }
};

}  // namespace

TEST(Expandgrid, EachCallAddsTheNextLatticeRing) {
  Lattice lat(3, {100});
  const Coord centre = lat.ml.l->getNodeValue(lat.grid->nodes()[0]);
  unsigned before = 1;
  for (unsigned ring = 1; ring <= 3; ++ring) {
    lat.ml.expandgrid(lat.grid);
    const std::vector<node>& nodes = lat.grid->nodes();
    EXPECT_EQ(nodes.size(), before + 6 * ring) << ring;
    for (size_t i = before; i < nodes.size(); ++i) {
      const Coord& p = lat.ml.l->getNodeValue(nodes[i]);
      const MapVecNode::Entry* at = lat.ml.mapN.find(Vec2f(p.x, p.y));
      ASSERT_NE(at, nullptr);
      EXPECT_EQ(at->value, nodes[i]);
      // Lattice steps are 3.47 to 3.99 long: ring r lies within r of them.
      const float d = (p - centre).norm();
      EXPECT_GT(d, 3.4f) << ring;
      EXPECT_LT(d, 4.0f * ring) << ring;
    }
    before = unsigned(nodes.size());
  }
}

TEST(Expandgrid, ARepeatedPositionIsAnInternalError) {
  Lattice lat(3, {5, 5});
  testing::internal::CaptureStderr();
  EXPECT_THROW(lat.ml.expandgrid(lat.grid), InternalError);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error\n");
}

// No tree reaches expandgrid's repeated-position error: a tree of n leaves
// puts its leaves on oracle[0..n-1] (the order from n), so the first call
// sees n distinct keys exactly when those points are distinct in key order,
// and every later call adds only sites farther than kSameSite from every
// other, which share no key with one. Checked here for every n up to 2,401 (orders 3 and 4), and
// by real runs at the order boundaries.
TEST(Expandgrid, NoTreeOfUpTo2401LeavesRepeatsAPosition) {
  for (unsigned level : {3u, 4u}) {
    std::vector<Vec2f> oracle;
    GosperCurve::createCurve(level, oracle);
    const unsigned capacity = unsigned(std::pow(7.0, double(level)));
    MapVecNode keys;
    for (unsigned i = 0; i < capacity; ++i)
      EXPECT_TRUE(keys.insert(oracle[i], node(i)).second) << "a tree of " << i + 1 << " leaves";
  }
  for (unsigned leaves : {1u, 2u, 343u, 344u, 2401u}) {
    Staged s(testing_trees::star(leaves));
    EXPECT_EQ(grid_check::census(s.ml).leaves, leaves);
    EXPECT_EQ(s.ml.level, leaves <= 343 ? 3u : 4u);
  }
}

// Far from the origin the lattice steps' rounding once made one lattice point
// two sites; a nearly full order-6 curve reaches coordinates near 1,000.
TEST(GridStage, SitesFarFromTheOriginKeepOneIdentity) {
  Staged s(testing_trees::star(117000));
  ASSERT_EQ(s.ml.level, 6u);
  grid_check::Options options;
  options.bendsAtMidpoints = false;
  EXPECT_EQ(joined(grid_check::checkGrid(s.ml, options)), "");
}
