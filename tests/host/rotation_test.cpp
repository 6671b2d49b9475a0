// Rotation systems: darts follow each node's cyclic order, twins pair the
// two darts of an edge, on a graph large enough to be listed by two threads.
#include "host/rotation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/host/lattice.h"

using namespace orv;

TEST(RotationSystem, DartsAreTheCyclicOrdersAndTwinsPairEachEdge) {
  // 36,631 nodes, about 220,000 darts; a loop and a doubled edge at every
  // 97th node exercise the two slots of a loop and parallel edges.
  lattice::Lattice L = lattice::hexLattice(110, 0.2, 3);
  std::unique_ptr<Graph> g(L.graph);
  const std::vector<node> nodes = g->nodes();
  for (size_t i = 0; i + 1 < nodes.size(); i += 97) {
    g->addEdge(nodes[i], nodes[i]);
    g->addEdge(nodes[i + 1], nodes[i]);
  }
  RotationSystem rs;
  rs.build(g.get());
  ASSERT_EQ(rs.numberOfNodes(), g->numberOfNodes());
  ASSERT_EQ(rs.numberOfDarts(), 2 * g->numberOfEdges());
  for (unsigned i = 0; i < rs.numberOfNodes(); ++i) {
    const node n = rs.nodeAt(i);
    ASSERT_EQ(rs.indexOf(n), i);
    const std::vector<edge> order = g->inOutEdges(n);
    ASSERT_EQ(rs.degree(i), order.size());
    for (unsigned k = 0; k < order.size(); ++k) {
      const unsigned d = rs.firstDart(i) + k;
      const unsigned t = rs.twin(d);
      ASSERT_EQ(rs.dartEdge(d), order[k]);
      ASSERT_EQ(rs.tail(d), i);
      ASSERT_NE(t, d);
      ASSERT_EQ(rs.twin(t), d);
      ASSERT_EQ(rs.dartEdge(t), order[k]);
      ASSERT_EQ(rs.nodeAt(rs.head(d)), g->opposite(order[k], n));
    }
  }
}

TEST(DartRanges, ASubgraphListsItsOwnNodesAndDegrees) {
  // Every third edge of a lattice large enough to be listed in chunks, in a
  // subgraph: the ends it joins are its nodes, the others have no index.
  lattice::Lattice L = lattice::hexLattice(110);
  std::unique_ptr<Graph> g(L.graph);
  Graph* sub = g->addSubGraph();
  const std::vector<edge> edges = g->edges();
  for (size_t k = 0; k < edges.size(); k += 3) sub->addEdge(edges[k]);
  DartRanges r;
  r.build(sub);
  ASSERT_EQ(r.nodes, sub->nodes());
  ASSERT_EQ(r.first.size(), r.nodes.size() + 1);
  EXPECT_EQ(r.first[0], 0u);
  EXPECT_EQ(r.first.back(), 2 * sub->numberOfEdges());
  for (unsigned i = 0; i < r.nodes.size(); ++i) {
    ASSERT_EQ(r.index[r.nodes[i].id], i);
    ASSERT_EQ(r.degree(i), sub->deg(r.nodes[i]));
  }
  size_t outside = 0;
  for (node n : g->nodes())
    if (!sub->isElement(n)) {
      ++outside;
      ASSERT_EQ(r.index[n.id], kInvalidId);
    }
  EXPECT_EQ(outside + r.nodes.size(), g->numberOfNodes());
}
