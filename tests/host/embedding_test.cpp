// The layout embedding: incident edges counter-clockwise by angle, stable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "host/graphtests.h"
#include "host/property.h"
#include "tests/host/lattice.h"

using namespace orv;

namespace {

// A hub at the origin joined to nodes at the given positions, in that order.
struct Star {
  std::unique_ptr<Graph> g{newGraph()};
  LayoutProperty* l = g->getProperty<LayoutProperty>("viewLayout");
  node hub = g->addNode();
  std::vector<edge> spokes;
  explicit Star(const std::vector<Coord>& ends) {
    for (const Coord& p : ends) {
      node n = g->addNode();
      l->setNodeValue(n, p);
      spokes.push_back(g->addEdge(n, hub));  // direction does not matter
    }
  }
};

}  // namespace

TEST(Embedding, CounterClockwiseFromMinusPi) {
  // East, north, west, south, south-west, given in a scrambled order.
  Star s({{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {-1, -1}});
  s.l->computeEmbedding(s.g.get());
  const auto& e = s.spokes;
  // Angles: sw -3pi/4, s -pi/2, e 0, n pi/2, w pi (a direction exactly west is +pi, last).
  EXPECT_EQ(s.g->inOutEdges(s.hub), (std::vector<edge>{e[4], e[3], e[0], e[1], e[2]}));
}

TEST(Embedding, EqualAnglesKeepTheirOrder) {
  // Two ends in the same direction (one twice as far), and a coincident end.
  Star s({{2, 2}, {0, -1}, {1, 1}, {0, 0}});
  const auto& e = s.spokes;
  s.l->computeEmbedding(s.hub, s.g.get());
  // (0,0) has angle atan2(0, 0) = 0; the two diagonal ends tie at pi/4.
  EXPECT_EQ(s.g->inOutEdges(s.hub), (std::vector<edge>{e[1], e[3], e[0], e[2]}));
  s.g->swapEdgeOrder(s.hub, e[0], e[2]);
  s.l->computeEmbedding(s.hub, s.g.get());
  EXPECT_EQ(s.g->inOutEdges(s.hub), (std::vector<edge>{e[1], e[3], e[2], e[0]}));
}

TEST(Embedding, ThroughASubgraphOnlyItsEdgesMove) {
  Star s({{0, 1}, {1, 0}, {-1, 0}, {0, -1}});
  const auto& e = s.spokes;
  Graph* sub = s.g->addSubGraph();
  sub->addEdge(e[0]);
  sub->addEdge(e[3]);
  s.l->computeEmbedding(sub);
  // In the root, e[1] and e[2] keep slots 1 and 2; e[0] and e[3] swap slots.
  EXPECT_EQ(s.g->inOutEdges(s.hub), (std::vector<edge>{e[3], e[1], e[2], e[0]}));
  // Only nodes of the subgraph are embedded: the root's own order is untouched.
  EXPECT_FALSE(sub->isElement(e[1]));
}

TEST(Embedding, DegenerateGraphs) {
  std::unique_ptr<Graph> g(newGraph());
  auto* l = g->getProperty<LayoutProperty>("viewLayout");
  l->computeEmbedding(g.get());  // empty
  node a = g->addNode(), b = g->addNode(), c = g->addNode();
  l->computeEmbedding(g.get());  // isolated nodes
  // Every node at the same point: all angles 0, the orders stay as they are.
  edge ab = g->addEdge(a, b), ac = g->addEdge(a, c), aa = g->addEdge(a, a);
  l->computeEmbedding(g.get());
  EXPECT_EQ(g->inOutEdges(a), (std::vector<edge>{ab, ac, aa, aa}));
  EXPECT_TRUE(PlanarityTest::isPlanarEmbedding(g.get()));
}

TEST(Embedding, EveryFaceOfAPlanarStraightLineDrawingIsTraced) {
  // A wheel drawn with straight lines: its computed embedding is planar (8
  // nodes, 14 edges, 8 faces).
  std::unique_ptr<Graph> g(newGraph());
  auto* l = g->getProperty<LayoutProperty>("viewLayout");
  node hub = g->addNode();
  std::vector<node> rim;
  for (int i = 0; i < 7; ++i) {
    rim.push_back(g->addNode());
    double a = 2 * M_PI * i / 7;
    l->setNodeValue(rim.back(), Coord(float(std::cos(a)), float(std::sin(a)), 0));
  }
  // Edges added in scrambled orders, so insertion order is no embedding.
  for (int k = 0; k < 7; ++k) g->addEdge(rim[(3 * k) % 7], rim[(3 * k + 1) % 7]);
  for (int k = 0; k < 7; ++k) g->addEdge(hub, rim[(5 * k) % 7]);
  l->computeEmbedding(g.get());
  EXPECT_TRUE(PlanarityTest::isPlanarEmbedding(g.get()));
}

namespace {

// A jittered lattice with diagonals, embedded through a clone subgraph.
struct Mesh {
  std::unique_ptr<Graph> g{newGraph()};
  LayoutProperty* l = g->getProperty<LayoutProperty>("viewLayout");
  std::vector<node> nodes;
  std::vector<edge> edges;
  Graph* sub = nullptr;
  Mesh() {
    const int side = 6;
    for (int i = 0; i < side * side; ++i) {
      nodes.push_back(g->addNode());
      const float jitter = float((i * 7919) % 13) / 40.f;
      l->setNodeValue(nodes.back(), Coord(float(i % side) + jitter, float(i / side) - jitter, 0));
    }
    for (int i = 0; i < side * side; ++i) {
      if (i % side + 1 < side) edges.push_back(g->addEdge(nodes[i], nodes[i + 1]));
      if (i + side < side * side) edges.push_back(g->addEdge(nodes[i + side], nodes[i]));
      if (i % side + 1 < side && i + side < side * side)
        edges.push_back(g->addEdge(nodes[i], nodes[i + side + 1]));
    }
    sub = g->cloneSubgraph("sub");
  }
  std::vector<std::vector<edge>> orders(const Graph* in) const {
    std::vector<std::vector<edge>> o;
    for (node n : nodes)
      if (in->isElement(n)) o.push_back(in->inOutEdges(n));
    return o;
  }
  // Embeds `in` with l (which may skip nodes it knows to be unchanged) and
  // says whether a property that knows nothing would have left any order
  // different. Then l embeds `in` again, so that it knows the orders.
  bool reembedAgrees(Graph* in) {
    l->computeEmbedding(in);
    const auto cached = orders(in);
    LayoutProperty fresh(g.get());
    for (node n : g->nodes()) fresh.setNodeValue(n, l->getNodeValue(n));
    fresh.computeEmbedding(in);
    const bool same = orders(in) == cached;
    l->computeEmbedding(in);
    return same;
  }
};

}  // namespace

TEST(Embedding, ReembeddingFollowsEveryChangeAroundANode) {
  struct Change {
    const char* what;
    void (*apply)(Mesh&);
  };
  const Change changes[] = {
      // Lattice node i sits near (i % 6, i / 6): these moves take a node
      // to the far side of its neighbours, whose orders must change.
      {"a node moves across its neighbours",
       [](Mesh& m) { m.l->setNodeValue(m.nodes[14], Coord(4.6f, 2.5f, 0)); }},
      {"a node moves through the base class",
       [](Mesh& m) {
         TypedProperty<Coord, detail::DenseValues>& base = *m.l;
         base.setNodeValue(m.nodes[21], Coord(1.5f, 1.6f, 0));
       }},
      {"an edge is added", [](Mesh& m) { m.sub->addEdge(m.nodes[7], m.nodes[28]); }},
      {"an edge leaves the subgraph only", [](Mesh& m) { m.sub->delEdge(m.edges[10]); }},
      {"an edge comes back into the subgraph", [](Mesh& m) { m.sub->addEdge(m.edges[10]); }},
      {"an edge is deleted everywhere", [](Mesh& m) { m.g->delEdge(m.edges[40], true); }},
      {"a node is deleted everywhere", [](Mesh& m) { m.g->delNode(m.nodes[15], true); }},
      {"two edges swap",
       [](Mesh& m) {
         const auto e = m.sub->inOutEdges(m.nodes[20]);
         m.g->swapEdgeOrder(m.nodes[20], e[0], e[2]);
       }},
      {"an order is reversed",
       [](Mesh& m) {
         auto e = m.sub->inOutEdges(m.nodes[9]);
         std::reverse(e.begin(), e.end());
         m.sub->setEdgeOrder(m.nodes[9], e);
       }},
      {"every node moves (mirrored), more than the property tracks one by one",
       [](Mesh& m) {
         for (node n : m.g->nodes()) {
           const Coord p = m.l->getNodeValue(n);
           m.l->setNodeValue(n, Coord(-p.x, p.y, 0));
         }
       }},
      {"every position is reset", [](Mesh& m) { m.l->setAllNodeValue(Coord(1, 1, 0)); }},
  };
  // Each change is followed by embeddings of one graph only, so that the
  // property has every node's last embedding in that graph in mind.
  for (Graph* (*in)(Mesh&) : {+[](Mesh& m) { return m.sub; }, +[](Mesh& m) { return m.g.get(); }}) {
    Mesh m;
    ASSERT_TRUE(m.reembedAgrees(in(m)));
    for (const Change& c : changes) {
      c.apply(m);
      EXPECT_TRUE(m.reembedAgrees(in(m))) << c.what;
    }
  }
}

TEST(Embedding, DirectionsCloserThanAtan2ResolvesFollowTheirTrueAngles) {
  // Pairs of ends just below -pi + 2e-30, pi/2 and pi: atan2 rounds each pair
  // to one angle, the order is still their true one. Each pair is given in
  // the reverse of that order.
  Star s({{-1, 1e-30f}, {-1, 2e-30f}, {-1, -2e-30f}, {-1, -1e-30f}, {1e-30f, 1}, {2e-30f, 1}});
  s.l->computeEmbedding(s.g.get());
  const auto& e = s.spokes;
  EXPECT_EQ(s.g->inOutEdges(s.hub), (std::vector<edge>{e[3], e[2], e[5], e[4], e[1], e[0]}));
}

namespace {

// The angle of the direction d as a sortable key, independent of the
// embedding's exact comparison: the quarter-turn sector d lies in, numbered
// by increasing angle from -pi (the west one split at the cut, with atan2's
// signs of zero), then atan2 in extended precision of d turned into
// [-pi/4, pi/4] by quarter turns (exact). Turned so, distinct float
// directions are far more than its rounding apart. Non-finite directions
// come last.
std::pair<int, long double> angleKey(const Coord& d) {
  if (!std::isfinite(d.x) || !std::isfinite(d.y)) return {5, 0};
  const long double x = d.x, y = d.y;
  if (std::fabs(d.y) <= std::fabs(d.x)) {
    if (!std::signbit(d.x)) return {2, std::atan2(y, x)};
    return {std::signbit(d.y) ? 0 : 4, std::atan2(-y, -x)};
  }
  return d.y < 0 ? std::make_pair(1, std::atan2(x, -y)) : std::make_pair(3, std::atan2(-x, y));
}

}  // namespace

TEST(Embedding, RandomStarsFollowTheAngleStably) {
  // Stars around a hub anywhere, with ends nearly or exactly in one
  // direction, on the hub's own axes (either sign of zero), either side of
  // the cut at -pi, coincident with the hub or not finite: the order is the
  // stable sort of the edges by angle of the float direction, for the whole
  // star and for an edge added to an embedded one.
  uint64_t s = 12345;
  auto uniform = [&] {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return double(s >> 11) * (1.0 / 9007199254740992.0);
  };
  auto pick = [&](unsigned bound) { return unsigned(uniform() * bound); };
  // The hub's edges as they stand, stably sorted by angle.
  auto sortedByAngle = [](const Star& st, const Coord& hub) {
    std::vector<edge> order = st.g->inOutEdges(st.hub);
    auto key = [&](edge e) { return angleKey(st.l->getNodeValue(st.g->opposite(e, st.hub)) - hub); };
    std::stable_sort(order.begin(), order.end(), [&](edge a, edge b) { return key(a) < key(b); });
    return order;
  };
  for (int round = 0; round < 3000; ++round) {
    const Coord hub(pick(3) == 0 ? -0.f : float(uniform() * 200 - 100),
                    pick(3) == 0 ? -0.f : float(uniform() * 200 - 100));
    std::vector<Coord> ends;
    const unsigned k = 2 + pick(10);
    while (ends.size() < k + 1) {
      const float a = float(uniform() * 6.3 - 3.15), r = float(0.001 + uniform() * 50);
      Coord d(r * std::cos(a), r * std::sin(a));
      switch (pick(8)) {
        case 0:  // nearly or exactly along an earlier end
          if (!ends.empty()) {
            const Coord o = ends[pick(unsigned(ends.size()))] - hub;
            const float t = float(std::pow(10.0, -double(pick(12))));
            d = Coord(o.x * (1 + t), o.y * (1 - t));
            if (pick(2)) d = o * 2.f;
          }
          break;
        case 1:  // on the hub's horizontal or vertical
          d = pick(2) ? Coord(d.x, 0) : Coord(0, d.y);
          break;
        case 2:  // just either side of -pi
          d = Coord(-r, float(pick(2) ? 1e-30 : -1e-30) * float(pick(3)));
          break;
        case 3:
          d = pick(4) ? Coord(0, 0) : Coord(std::nanf(""), 1);
          break;
      }
      ends.push_back(hub + d);
    }
    const Coord added = ends.back();
    ends.pop_back();
    Star st(ends);
    st.l->setNodeValue(st.hub, hub);
    std::vector<edge> order = sortedByAngle(st, hub);
    st.l->computeEmbedding(st.g.get());
    ASSERT_EQ(st.g->inOutEdges(st.hub), order) << "round " << round;
    node m = st.g->addNode();
    st.l->setNodeValue(m, added);
    const edge e = st.g->addEdge(st.hub, m);
    order = sortedByAngle(st, hub);
    st.l->embedAddedEdge(e, st.g.get());
    ASSERT_EQ(st.g->inOutEdges(st.hub), order) << "round " << round << ", added edge";
  }
}

TEST(Embedding, EdgesWithoutAnAngleComeLastInTheirOrder) {
  const float inf = std::numeric_limits<float>::infinity();
  Star s({{-1, 0}, {0, 1}, {1, 0}, {std::nanf(""), 0}, {1, inf}, {inf, 1}});
  const auto& e = s.spokes;
  s.l->computeEmbedding(s.g.get());
  EXPECT_EQ(s.g->inOutEdges(s.hub), (std::vector<edge>{e[2], e[1], e[0], e[3], e[4], e[5]}));
  // A hub without a position leaves no edge an angle, and its order as it
  // was, while its neighbours move; once it has a position it is embedded
  // anew.
  s.l->setNodeValue(s.hub, Coord(std::nanf(""), 0, 0));
  s.l->computeEmbedding(s.g.get());
  s.l->setNodeValue(s.g->opposite(e[1], s.hub), Coord(0, -1, 0));
  s.l->computeEmbedding(s.g.get());
  EXPECT_EQ(s.g->inOutEdges(s.hub), (std::vector<edge>{e[2], e[1], e[0], e[3], e[4], e[5]}));
  s.l->setNodeValue(s.hub, Coord(0, 0, 0));
  s.l->computeEmbedding(s.g.get());
  EXPECT_EQ(s.g->inOutEdges(s.hub), (std::vector<edge>{e[1], e[2], e[0], e[3], e[4], e[5]}));
}

TEST(Embedding, ALargeGraphEmbedsAsItsNodesDoOneByOne) {
  // 59,221 nodes: large enough for the whole-graph embedding to use threads.
  lattice::Lattice L = lattice::hexLattice(140, 0.2, 7);
  std::unique_ptr<Graph> g(L.graph);
  auto scramble = [&] {
    for (node n : g->nodes()) {
      std::vector<edge> order = g->inOutEdges(n);
      std::reverse(order.begin(), order.end());
      g->setEdgeOrder(n, order);
    }
  };
  auto orders = [&] {
    std::vector<std::vector<edge>> o;
    for (node n : g->nodes()) o.push_back(g->inOutEdges(n));
    return o;
  };
  scramble();
  for (node n : g->nodes()) L.layout->computeEmbedding(n, g.get());
  const auto oneByOne = orders();
  scramble();
  L.layout->computeEmbedding(g.get());
  EXPECT_EQ(orders(), oneByOne);
  EXPECT_TRUE(PlanarityTest::isPlanarEmbedding(g.get()));
}
