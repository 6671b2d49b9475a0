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
