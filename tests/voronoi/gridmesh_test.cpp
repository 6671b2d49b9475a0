// GridMesh: the clean-up rule on plain arrays gives what gridClean gives on a
// graph built the same way: the same surviving nodes, edges and orders.
#include "voronoi/gridmesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "host/property.h"
#include "voronoi/gridstage.h"

using namespace orv;

namespace {

// Runs f on a stream of notes; returns what it wrote there.
template <typename F>
std::string captured(F&& f) {
  std::ostringstream notes;
  f(notes);
  return notes.str();
}

}  // namespace

// Random graphs on a coarse lattice where many nodes share a position key
// (offsets within the tolerance), with loops, double edges and nodes of
// degree 0 and 1, built twice: in a root graph and in a mesh (so ids agree).
// One mesh serves every graph in turn, as it serves region after region.
TEST(GridMesh, CleanMatchesGridCleanOnTheSameGraph) {
  GridMesh mesh;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    std::unique_ptr<Graph> g(newGraph());
    LayoutProperty* layout = g->getProperty<LayoutProperty>("viewLayout");
    mesh.clear();
    const unsigned nodes = 40 + rng() % 40, edges = nodes + rng() % (2 * nodes);
    for (unsigned i = 0; i < nodes; ++i) {
      const Coord p(float(rng() % 6) + float(rng() % 3) * 1e-5f, float(rng() % 6), 0);
      layout->setNodeValue(g->addNode(), p);
      mesh.addNode(p);
    }
    for (unsigned k = 0; k < edges; ++k) {
      const node a(rng() % nodes), b(rng() % (k % 7 == 0 ? nodes : nodes / 2));
      g->addEdge(a, b);
      mesh.addEdge(a, b);
    }
    const std::string graphErr = captured([&](std::ostream& notes) { gridClean(g.get(), notes); });
    const std::string meshErr = captured([&](std::ostream& notes) { mesh.clean(notes); });
    EXPECT_EQ(meshErr, graphErr) << "seed " << seed;
    ASSERT_EQ(mesh.edgeCapacity(), g->edgeCapacity()) << "seed " << seed;
    for (node n(0); n.id < mesh.nodeCapacity(); ++n.id) {
      ASSERT_EQ(mesh.isElement(n), g->isElement(n)) << "seed " << seed << ", node " << n.id;
      if (!g->isElement(n)) continue;
      EXPECT_EQ(mesh.deg(n), g->deg(n)) << "seed " << seed << ", node " << n.id;
      std::vector<node> meshOrder;
      mesh.forEachNeighbour(n, [&](node m) { meshOrder.push_back(m); });
      EXPECT_EQ(meshOrder, g->inOutNodes(n)) << "seed " << seed << ", node " << n.id;
    }
    for (edge e(0); e.id < mesh.edgeCapacity(); ++e.id) {
      ASSERT_EQ(mesh.isElement(e), g->isElement(e)) << "seed " << seed << ", edge " << e.id;
      if (!g->isElement(e)) continue;
      EXPECT_EQ(mesh.source(e), g->source(e));
      EXPECT_EQ(mesh.target(e), g->target(e));
    }
  }
}

// clear() forgets every element but keeps serving: a second use numbers from 0.
TEST(GridMesh, ClearStartsAgainFromIdZero) {
  GridMesh mesh;
  for (int round = 0; round < 2; ++round) {
    mesh.clear();
    const node a = mesh.addNode({0, 0, 0}), b = mesh.addNode({1, 0, 0});
    EXPECT_EQ(a.id, 0u);
    EXPECT_EQ(mesh.addEdge(a, b).id, 0u);
    std::vector<node> around;
    mesh.forEachNeighbour(a, [&](node m) { around.push_back(m); });
    EXPECT_EQ(around, std::vector<node>{b}) << "round " << round;
  }
}

// A grid large enough to ask for crowded keys first: a torus lattice of
// degree 4 where some nodes lie on an earlier node (within the tolerance)
// and some just beyond it. The first node at a key stays, every other one
// merges away: what the position index answers, given the keys in turn.
TEST(GridMesh, ALargeGridMergesExactlyTheNodesAtATakenKey) {
  constexpr unsigned kSide = 190;  // 36,100 nodes
  std::mt19937 rng(5);
  GridMesh mesh;
  std::vector<Coord> at;
  for (unsigned i = 0; i < kSide * kSide; ++i) {
    Coord p(float(i % kSide), float(i / kSide), 0);
    if (i > 0 && rng() % 10 == 0) {
      const Coord& earlier = at[rng() % i];
      const float off = float(rng() % 2 == 0 ? 0.5 * kTolerance : 3 * kTolerance);
      p = Coord(earlier.x + off, earlier.y - off, 0);
    }
    at.push_back(p);
    mesh.addNode(p);
  }
  for (unsigned i = 0; i < kSide * kSide; ++i) {
    const unsigned x = i % kSide, y = i / kSide;
    mesh.addEdge(node(i), node((x + 1) % kSide + y * kSide));
    mesh.addEdge(node(i), node(x + (y + 1) % kSide * kSide));
  }
  EXPECT_EQ(captured([&](std::ostream& notes) { mesh.clean(notes); }), "");
  PositionIndex<Vec2f, node> keys;
  unsigned merged = 0;
  for (node n(0); n.id < at.size(); ++n.id) {
    const bool first = keys.insert(Vec2f(at[n.id].x, at[n.id].y), n).first->value == n;
    merged += !first;
    EXPECT_EQ(mesh.isElement(n), first) << "node " << n.id;
  }
  EXPECT_GT(merged, 1000u);
}
