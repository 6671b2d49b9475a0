// Tree, connectivity and planarity tests, and the spanning tree.
#include "host/graphtests.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/property.h"
#include "tests/host/lattice.h"

using namespace orv;

namespace {

// A graph of `n` nodes and the given edges (pairs of node ranks).
std::unique_ptr<Graph> make(unsigned n, const std::vector<std::pair<unsigned, unsigned>>& edges) {
  std::unique_ptr<Graph> g(newGraph());
  std::vector<node> ns;
  for (unsigned i = 0; i < n; ++i) ns.push_back(g->addNode());
  for (auto [a, b] : edges) g->addEdge(ns[a], ns[b]);
  return g;
}

// A named graph and the answer a test must give on it.
struct Case {
  const char* what;
  unsigned n;
  std::vector<std::pair<unsigned, unsigned>> edges;
  bool expected;
};

// Height of the rooted tree t (edges parent -> child) from its source.
unsigned height(const Graph* t) {
  std::vector<std::pair<node, unsigned>> stack{{t->sourceNode(), 0}};
  unsigned h = 0;
  while (!stack.empty()) {
    auto [n, d] = stack.back();
    stack.pop_back();
    h = std::max(h, d);
    for (node c : t->outNodes(n)) stack.push_back({c, d + 1});
  }
  return h;
}

}  // namespace

TEST(TreeTest, IsTreeTable) {
  const std::vector<Case> cases = {
      {"empty", 0, {}, false},
      {"single node", 1, {}, true},
      {"rooted path", 3, {{0, 1}, {1, 2}}, true},
      {"star from the last node", 4, {{3, 0}, {3, 1}, {3, 2}}, true},
      {"cycle", 3, {{0, 1}, {1, 2}, {2, 0}}, false},
      {"two roots", 3, {{0, 2}, {1, 2}}, false},
      {"forest", 4, {{0, 1}, {2, 3}}, false},
      {"forest with an extra in-edge", 4, {{0, 1}, {2, 3}, {3, 2}}, false},
      {"loop", 2, {{0, 1}, {1, 1}}, false},
  };
  for (const Case& c : cases) {
    auto g = make(c.n, c.edges);
    EXPECT_EQ(TreeTest::isTree(g.get()), c.expected) << c.what;
  }
}

TEST(TreeTest, IsTreeOnSubgraph) {
  auto g = make(3, {{0, 1}, {1, 2}, {2, 0}});
  Graph* sg = g->cloneSubgraph("sub");
  EXPECT_FALSE(TreeTest::isTree(sg));
  sg->delEdge(sg->edges().back());
  EXPECT_TRUE(TreeTest::isTree(sg));
}

TEST(ConnectedTest, Table) {
  EXPECT_TRUE(ConnectedTest::isConnected(make(0, {}).get()));
  EXPECT_TRUE(ConnectedTest::isConnected(make(1, {}).get()));
  EXPECT_FALSE(ConnectedTest::isConnected(make(2, {}).get()));
  EXPECT_TRUE(ConnectedTest::isConnected(make(3, {{1, 0}, {2, 1}}).get()));  // against directions
  EXPECT_FALSE(ConnectedTest::isConnected(make(4, {{0, 1}, {2, 3}}).get()));
}

TEST(ComputeTree, RootedTreeIsReturnedAsItIs) {
  auto g = make(4, {{0, 1}, {0, 2}, {2, 3}});
  EXPECT_EQ(TreeTest::computeTree(g.get()), g.get());
  auto empty = make(0, {});
  EXPECT_EQ(TreeTest::computeTree(empty.get()), empty.get());
}

TEST(ComputeTree, PathIsRootedInTheMiddle) {
  // 0 -> 1 <- 2 -> 3 <- 4 -> 5 <- 6: not a rooted tree; its centre is node 3.
  auto g = make(7, {{0, 1}, {2, 1}, {2, 3}, {4, 3}, {4, 5}, {6, 5}});
  unsigned edgesBefore = g->numberOfEdges();
  Graph* t = TreeTest::computeTree(g.get());
  ASSERT_NE(t, g.get());
  EXPECT_EQ(t->parentGraph(), g.get());
  EXPECT_TRUE(TreeTest::isTree(t));
  EXPECT_EQ(t->numberOfNodes(), 7u);
  EXPECT_EQ(t->sourceNode(), g->nodes()[3]);
  EXPECT_EQ(height(t), 3u);
  // 2->3, 4->3, 0->1 and 6->5 point towards the root: they come back
  // reversed, as new edges of g too.
  EXPECT_EQ(g->numberOfEdges(), edgesBefore + 4);
  for (edge e : t->edges()) EXPECT_TRUE(g->isElement(e));
}

TEST(ComputeTree, CyclicGraphGetsAShortestPathTree) {
  // A 4 x 4 grid graph: eccentricity 6 at the corners, 4 at a centre.
  std::vector<std::pair<unsigned, unsigned>> e;
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c) {
      if (c + 1 < 4) e.push_back({r * 4 + c, r * 4 + c + 1});
      if (r + 1 < 4) e.push_back({r * 4 + c, r * 4 + c + 4});
    }
  auto g = make(16, e);
  Graph* t = TreeTest::computeTree(g.get());
  EXPECT_TRUE(TreeTest::isTree(t));
  EXPECT_EQ(t->numberOfNodes(), 16u);
  EXPECT_EQ(height(t), 4u);
}

TEST(ComputeTree, LongCycleIsRootedAnywhereAtHalfItsLength) {
  // Every node of a 101-cycle has eccentricity 50: the bounded search cannot
  // prove it and stops at its cap, with a node of that eccentricity.
  std::vector<std::pair<unsigned, unsigned>> e;
  for (unsigned i = 0; i < 101; ++i) e.push_back({i, (i + 1) % 101});
  auto g = make(101, e);
  Graph* t = TreeTest::computeTree(g.get());
  EXPECT_TRUE(TreeTest::isTree(t));
  EXPECT_EQ(height(t), 50u);
  EXPECT_EQ(t->numberOfEdges(), 100u);
}

TEST(ComputeTree, DisconnectedGraphGetsANewRoot) {
  // A path of 5 (centre 2), an isolated node, and a path of 3 (centre 7).
  auto g = make(9, {{1, 0}, {1, 2}, {3, 2}, {3, 4}, {6, 7}, {8, 7}});
  std::vector<node> ns = g->nodes();
  Graph* t = TreeTest::computeTree(g.get());
  EXPECT_TRUE(TreeTest::isTree(t));
  EXPECT_EQ(t->numberOfNodes(), 10u);
  node root = t->sourceNode();
  EXPECT_GT(root.id, ns.back().id);  // a new node
  EXPECT_TRUE(g->isElement(root));
  std::vector<node> children = t->outNodes(root);
  EXPECT_EQ(children, (std::vector<node>{ns[2], ns[5], ns[7]}));
}

TEST(ComputeTree, DeepChainNeedsNoRecursion) {
  // 100,000 nodes, alternating directions: not a rooted tree.
  const unsigned n = 100000;
  std::unique_ptr<Graph> g(newGraph());
  std::vector<node> ns;
  for (unsigned i = 0; i < n; ++i) ns.push_back(g->addNode());
  for (unsigned i = 0; i + 1 < n; ++i) i % 2 ? g->addEdge(ns[i + 1], ns[i]) : g->addEdge(ns[i], ns[i + 1]);
  Graph* t = TreeTest::computeTree(g.get());
  EXPECT_TRUE(TreeTest::isTree(t));
  node root = t->sourceNode();
  EXPECT_TRUE(root == ns[n / 2] || root == ns[n / 2 - 1]);
}

TEST(PlanarityTest, LatticeEmbeddingAndOneSwap) {
  auto L = lattice::hexLattice(4, 0.2, 7);
  std::unique_ptr<Graph> g(L.graph);
  EXPECT_TRUE(PlanarityTest::isPlanarEmbedding(g.get()));
  // An interior node of degree 6: exchanging two of its edges that are not
  // neighbours in its order breaks the rotation system.
  node hub = g->nodes()[g->numberOfNodes() / 2];
  ASSERT_EQ(g->deg(hub), 6u);
  std::vector<edge> es = g->inOutEdges(hub);
  g->swapEdgeOrder(hub, es[0], es[2]);
  EXPECT_FALSE(PlanarityTest::isPlanarEmbedding(g.get()));
  L.layout->computeEmbedding(hub, g.get());
  EXPECT_TRUE(PlanarityTest::isPlanarEmbedding(g.get()));
}

TEST(PlanarityTest, SmallCases) {
  // Without positions every node keeps its edges in insertion order.
  const std::vector<Case> cases = {
      {"empty", 0, {}, true},
      {"isolated nodes", 3, {}, true},
      {"one edge", 2, {{0, 1}}, true},
      {"a loop", 1, {{0, 0}}, true},
      {"two parallel edges", 2, {{0, 1}, {0, 1}}, true},
      {"triangle and a separate edge", 5, {{0, 1}, {1, 2}, {2, 0}, {3, 4}}, true},
      // K4 with insertion orders: node 0 lists 1,2,3, node 1 lists 0,2,3, ...
      // which is a torus embedding of K4 (not every rotation of K4 is planar).
      {"K4 in insertion order", 4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}, false},
  };
  for (const Case& c : cases) {
    auto g = make(c.n, c.edges);
    EXPECT_EQ(PlanarityTest::isPlanarEmbedding(g.get()), c.expected) << c.what;
  }
}

TEST(PlanarityTest, SubgraphSeesOnlyItsEdges) {
  auto g = make(4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}});
  Graph* triangle = g->addSubGraph("triangle");
  for (edge e : {g->edges()[0], g->edges()[1], g->edges()[3]}) triangle->addEdge(e);
  EXPECT_FALSE(PlanarityTest::isPlanarEmbedding(g.get()));
  EXPECT_TRUE(PlanarityTest::isPlanarEmbedding(triangle));
}
