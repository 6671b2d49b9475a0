// The named algorithms "Barycenter" and "Weighted Depth", run the way the
// pipeline runs them: through Graph::applyPropertyAlgorithm.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "host/barycenter.h"
#include "host/graphtests.h"
#include "host/plugin.h"
#include "host/property.h"
#include "tests/host/lattice.h"

using namespace orv;

namespace {

bool apply(Graph* g, const char* name, PropertyInterface* result, std::string* msg = nullptr) {
  std::string local;
  return g->applyPropertyAlgorithm(name, result, msg ? *msg : local);
}

double signedArea(const LayoutProperty* l, const std::array<node, 3>& t) {
  Coord a = l->getNodeValue(t[0]), b = l->getNodeValue(t[1]), c = l->getNodeValue(t[2]);
  return 0.5 * ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y));
}

}  // namespace

TEST(NamedAlgorithms, RegisteredWithTheirCategories) {
  for (auto [name, category] : {std::pair{"Barycenter", "Layout"}, std::pair{"Weighted Depth", "Double"}}) {
    const Plugin* p = PluginLister::instance()->pluginInformation(name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(p->category(), category);
    EXPECT_NE(dynamic_cast<const PropertyAlgorithm*>(p), nullptr);
  }
}

TEST(NamedAlgorithms, ApplyFailsWithAMessage) {
  std::unique_ptr<Graph> g(newGraph());
  node a = g->addNode(), b = g->addNode();
  g->addEdge(a, b);
  g->addEdge(b, a);  // a directed cycle
  auto* layout = g->getProperty<LayoutProperty>("viewLayout");
  auto* depth = g->getProperty<DoubleProperty>("depth");
  struct Case {
    const char* what;
    const char* algorithm;
    PropertyInterface* result;
  };
  for (const Case& c :
       {Case{"unknown name", "No Such Algorithm", layout},
        Case{"not a property algorithm", "Tessarea", layout}, Case{"wrong result kind", "Barycenter", depth},
        Case{"no result", "Weighted Depth", nullptr}, Case{"failing run", "Weighted Depth", depth}}) {
    std::string msg;
    EXPECT_FALSE(apply(g.get(), c.algorithm, c.result, &msg)) << c.what;
    EXPECT_FALSE(msg.empty()) << c.what;
  }
  std::string msg;
  apply(g.get(), "Weighted Depth", depth, &msg);
  EXPECT_NE(msg.find("cycle"), std::string::npos) << msg;
  EXPECT_EQ(depth->getNodeValue(a), 0.0);  // nothing written
}

TEST(Barycenter, WheelHubGoesToTheMeanOfTheRim) {
  std::unique_ptr<Graph> g(newGraph());
  auto* l = g->getProperty<LayoutProperty>("viewLayout");
  node hub = g->addNode();
  l->setNodeValue(hub, Coord(3.f, -0.5f, 7.f));
  // An irregular convex rim of five nodes.
  const float rim[5][2] = {{0, 0}, {4, -1}, {6, 3}, {2, 5}, {-1, 3}};
  std::vector<node> ring;
  for (auto& p : rim) {
    ring.push_back(g->addNode());
    l->setNodeValue(ring.back(), Coord(p[0], p[1], 1.f));
  }
  for (size_t i = 0; i < ring.size(); ++i) {
    g->addEdge(ring[i], ring[(i + 1) % ring.size()]);
    g->addEdge(hub, ring[i]);
  }
  l->computeEmbedding(g.get());
  ASSERT_TRUE(apply(g.get(), "Barycenter", l));
  Coord c = l->getNodeValue(hub);
  EXPECT_NEAR(c.x, 11.0 / 5, 1e-6);
  EXPECT_NEAR(c.y, 10.0 / 5, 1e-6);
  EXPECT_EQ(c.z, 7.f);
  for (size_t i = 0; i < ring.size(); ++i)
    EXPECT_EQ(l->getNodeValue(ring[i]), Coord(rim[i][0], rim[i][1], 1.f));
}

// The walk around the outer face passes loops and dangling edges as a face
// walk does, and a doubled edge counts twice: a square rim with a hub joined
// to every corner, and one extra in each case.
TEST(Barycenter, OuterFaceWalkPassesLoopsAndDanglingEdges) {
  struct Case {
    const char* what;
    void (*extra)(Graph*, LayoutProperty*, const std::vector<node>&);  // corners a b c d, then the hub
    unsigned fixed, moved;
    double hubX, hubY;
  };
  const Case cases[] = {
      {"nothing more", [](Graph*, LayoutProperty*, const std::vector<node>&) {}, 4, 1, 1, 1},
      {"a loop at a corner",
       [](Graph* g, LayoutProperty*, const std::vector<node>& v) { g->addEdge(v[1], v[1]); }, 4, 1, 1, 1},
      {"a loop at the hub",
       [](Graph* g, LayoutProperty*, const std::vector<node>& v) { g->addEdge(v[4], v[4]); }, 4, 1, 1, 1},
      {"a doubled spoke",
       [](Graph* g, LayoutProperty*, const std::vector<node>& v) { g->addEdge(v[4], v[3]); }, 4, 1, 0.8, 1.2},
      {"a dangling node outside",
       [](Graph* g, LayoutProperty* l, const std::vector<node>& v) {
         const node p = g->addNode();
         l->setNodeValue(p, Coord(3, -1, 0));
         g->addEdge(v[1], p);
       },
       5, 1, 1, 1},
      {"a dangling node inside, on the hub",
       [](Graph* g, LayoutProperty* l, const std::vector<node>& v) {
         const node q = g->addNode();
         l->setNodeValue(q, Coord(1, 1.5f, 0));
         g->addEdge(v[4], q);
       },
       4, 2, 1, 1},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Graph> g(newGraph());
    auto* l = g->getProperty<LayoutProperty>("viewLayout");
    const float at[5][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 0.5f}};
    std::vector<node> v;
    for (auto& p : at) {
      v.push_back(g->addNode());
      l->setNodeValue(v.back(), Coord(p[0], p[1], 0));
    }
    for (int i = 0; i < 4; ++i) {
      g->addEdge(v[size_t(i)], v[size_t(i + 1) % 4]);
      g->addEdge(v[4], v[size_t(i)]);
    }
    c.extra(g.get(), l, v);
    l->computeEmbedding(g.get());
    BarycenterReport report;
    barycentricEmbedding(g.get(), l, &report);
    EXPECT_EQ(report.fixed, c.fixed) << c.what;
    EXPECT_EQ(report.moved, c.moved) << c.what;
    EXPECT_NEAR(l->getNodeValue(v[4]).x, c.hubX, 1e-4) << c.what;
    EXPECT_NEAR(l->getNodeValue(v[4]).y, c.hubY, 1e-4) << c.what;
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(l->getNodeValue(v[size_t(i)]), Coord(at[i][0], at[i][1], 0)) << c.what;
  }
}

TEST(Barycenter, JitteredLatticeSatisfiesTheMeansAndStaysPlanar) {
  auto L = lattice::hexLattice(12, 0.2, 3);
  std::unique_ptr<Graph> g(L.graph);
  // Start from a badly distorted interior: every interior node pulled to one side.
  std::vector<Coord> before;
  for (node n : g->nodes()) before.push_back(L.layout->getNodeValue(n));
  std::vector<char> onRing(g->nodeCapacity(), 0);
  for (node n : L.boundary) onRing[n.id] = 1;
  for (node n : g->nodes())
    if (!onRing[n.id]) {
      Coord p = L.layout->getNodeValue(n);
      L.layout->setNodeValue(n, Coord(p.x * 0.3f + 4.f, p.y * 0.3f, 0));
    }
  L.layout->computeEmbedding(g.get());
  ASSERT_TRUE(apply(g.get(), "Barycenter", L.layout));

  const double scale = 2 * 12;  // the hexagon's diameter
  for (size_t i = 0; i < g->numberOfNodes(); ++i) {
    node n = g->nodes()[i];
    Coord p = L.layout->getNodeValue(n);
    if (onRing[n.id]) {
      EXPECT_EQ(p, before[i]);
      continue;
    }
    double mx = 0, my = 0;
    std::vector<node> nb = g->inOutNodes(n);
    for (node m : nb) {
      mx += L.layout->getNodeValue(m).x;
      my += L.layout->getNodeValue(m).y;
    }
    EXPECT_NEAR(p.x, mx / nb.size(), 1e-6 * scale);
    EXPECT_NEAR(p.y, my / nb.size(), 1e-6 * scale);
  }
  for (const auto& t : L.triangles) EXPECT_GT(signedArea(L.layout, t), 0.0);
  L.layout->computeEmbedding(g.get());
  EXPECT_TRUE(PlanarityTest::isPlanarEmbedding(g.get()));
}

TEST(Barycenter, WritesOnlyTheGraphItRunsOn) {
  auto L = lattice::hexLattice(3, 0.2, 5);
  std::unique_ptr<Graph> g(L.graph);
  // A subgraph without the last row's inner node; a far node outside it.
  Graph* sub = g->cloneSubgraph("sub");
  node outside = g->addNode();
  L.layout->setNodeValue(outside, Coord(100, 100, 0));
  // An island inside the subgraph, not connected to its outer face.
  node i1 = sub->addNode(), i2 = sub->addNode();
  sub->addEdge(i1, i2);
  L.layout->setNodeValue(i1, Coord(0.1f, 0.1f, 0));
  L.layout->setNodeValue(i2, Coord(0.2f, 0.1f, 0));
  BarycenterReport rep;
  barycentricEmbedding(sub, L.layout, &rep);
  EXPECT_EQ(rep.fixed, 18u);  // the ring of a radius-3 hexagon
  EXPECT_EQ(rep.moved, 37u - 18u);
  EXPECT_EQ(L.layout->getNodeValue(outside), Coord(100, 100, 0));
  EXPECT_EQ(L.layout->getNodeValue(i1), Coord(0.1f, 0.1f, 0));
  EXPECT_EQ(L.layout->getNodeValue(i2), Coord(0.2f, 0.1f, 0));
  // On the regular lattice the barycentres are the lattice points again.
  auto R = lattice::hexLattice(3, 0.0);
  std::unique_ptr<Graph> rg(R.graph);
  for (size_t i = 0; i < rg->numberOfNodes(); ++i) {
    Coord a = L.layout->getNodeValue(g->nodes()[i]), b = R.layout->getNodeValue(rg->nodes()[i]);
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, b.y, 1e-5);
  }
}

TEST(Barycenter, DegenerateGraphsKeepTheirPositions) {
  struct Case {
    const char* what;
    std::vector<Coord> at;
    std::vector<std::pair<unsigned, unsigned>> edges;
  };
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"one node", {{1, 2}}, {}},
      {"one edge", {{0, 0}, {1, 1}}, {{0, 1}}},
      {"isolated nodes", {{0, 0}, {1, 0}, {4, 1}, {2, 3}}, {}},
      {"coincident triangle with a hub",
       {{1, 1}, {1, 1}, {1, 1}, {1, 1}},
       {{0, 1}, {1, 2}, {2, 0}, {3, 0}, {3, 1}, {3, 2}}},
      // Every node of a path lies on its outer face: nothing moves.
      {"collinear path", {{0, 0}, {3, 0}, {1, 0}, {2, 0}}, {{0, 2}, {2, 3}, {3, 1}}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Graph> g(newGraph());
    auto* l = g->getProperty<LayoutProperty>("viewLayout");
    std::vector<node> ns;
    for (const Coord& p : c.at) {
      ns.push_back(g->addNode());
      l->setNodeValue(ns.back(), p);
    }
    for (auto [a, b] : c.edges) g->addEdge(ns[a], ns[b]);
    l->computeEmbedding(g.get());
    EXPECT_TRUE(apply(g.get(), "Barycenter", l)) << c.what;
    for (size_t i = 0; i < ns.size(); ++i) EXPECT_EQ(l->getNodeValue(ns[i]), c.at[i]) << c.what;
  }
}

TEST(WeightedDepth, SmallWeightedTree) {
  //        r
  //   2.5 / \ 1
  //      a   b
  //   1 / \ 4  \ 0.5
  //    c   d    e
  std::unique_ptr<Graph> g(newGraph());
  node r = g->addNode(), a = g->addNode(), b = g->addNode(), c = g->addNode(), d = g->addNode(),
       e = g->addNode();
  auto* dist = g->getLocalProperty<DoubleProperty>("dist");
  dist->setEdgeValue(g->addEdge(r, a), 2.5);
  dist->setEdgeValue(g->addEdge(r, b), 1);
  dist->setEdgeValue(g->addEdge(a, c), 1);
  dist->setEdgeValue(g->addEdge(a, d), 4);
  dist->setEdgeValue(g->addEdge(b, e), 0.5);
  // Run on a clone, as the pipeline runs it on a subgraph: "dist" is visible.
  Graph* t = g->cloneSubgraph("t");
  DoubleProperty depth(t);
  ASSERT_TRUE(apply(t, "Weighted Depth", &depth));
  const std::vector<std::pair<node, double>> expected = {{r, 6.5}, {a, 4}, {b, 0.5}, {c, 0}, {d, 0}, {e, 0}};
  for (auto [n, v] : expected) EXPECT_DOUBLE_EQ(depth.getNodeValue(n), v);
  EXPECT_FALSE(t->existLocalProperty("dist"));

  // Without "dist" every edge weighs 1: the plain height.
  std::unique_ptr<Graph> h(newGraph());
  node x = h->addNode(), y = h->addNode(), z = h->addNode(), w = h->addNode();
  h->addEdge(x, y);
  h->addEdge(y, z);
  h->addEdge(x, w);
  DoubleProperty hd(h.get());
  ASSERT_TRUE(apply(h.get(), "Weighted Depth", &hd));
  EXPECT_EQ(hd.getNodeValue(x), 2);
  EXPECT_EQ(hd.getNodeValue(y), 1);
  EXPECT_EQ(hd.getNodeValue(w), 0);
  EXPECT_FALSE(h->existProperty("dist"));
}

TEST(WeightedDepth, DeepChain) {
  const unsigned n = 100000;
  std::unique_ptr<Graph> g(newGraph());
  node prev = g->addNode(), root = prev;
  for (unsigned i = 1; i < n; ++i) {
    node next = g->addNode();
    g->addEdge(prev, next);
    prev = next;
  }
  DoubleProperty depth(g.get());
  ASSERT_TRUE(apply(g.get(), "Weighted Depth", &depth));
  EXPECT_EQ(depth.getNodeValue(root), n - 1);
  EXPECT_EQ(depth.getNodeValue(prev), 0);
}
