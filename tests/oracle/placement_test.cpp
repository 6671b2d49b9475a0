// Leaf placement: leaves take successive oracle points in depth-first order,
// internal nodes the mean of their children.
#include <gtest/gtest.h>

#include <memory>

#include "plugin/maplayout.h"
#include "tests/support/trees.h"

using namespace orv;

namespace {
// A layout run with an oracle whose points are all different and easy to
// recognise: point i is (i, i * i).
struct Placement {
  std::unique_ptr<Graph> g{newGraph()};
  MapLayout ml{nullptr};
  LayoutProperty* l = g->getLocalProperty<LayoutProperty>("viewLayout");
  int pos = 0;
  Placement() {
    for (int i = 0; i < 16; ++i) ml.oracle.emplace_back(float(i), float(i * i));
  }
  Coord point(int i) const { return Coord(ml.oracle[i].x, ml.oracle[i].y, 0); }
  void place(node n) { ml.geoDraw(n, g.get(), l, pos); }
};
}  // namespace

TEST(Placement, LeavesInDepthFirstOrderInternalAtMeanOfChildren) {
  // root -> (a, b -> (b1, b2), c)
  Placement p;
  Graph* g = p.g.get();
  node root = g->addNode(), a = g->addNode(), b = g->addNode(), c = g->addNode();
  g->addEdge(root, a);
  g->addEdge(root, b);
  g->addEdge(root, c);
  node b1 = g->addNode(), b2 = g->addNode();
  g->addEdge(b, b1);
  g->addEdge(b, b2);
  p.place(root);
  EXPECT_EQ(p.pos, 4);
  EXPECT_EQ(p.l->getNodeValue(a), p.point(0));
  EXPECT_EQ(p.l->getNodeValue(b1), p.point(1));
  EXPECT_EQ(p.l->getNodeValue(b2), p.point(2));
  EXPECT_EQ(p.l->getNodeValue(c), p.point(3));
  Coord mid = (p.point(1) + p.point(2)) / 2.f;
  EXPECT_EQ(p.l->getNodeValue(b), mid);
  // The mean of the three children, not of the four leaves.
  EXPECT_EQ(p.l->getNodeValue(root), (p.point(0) + mid + p.point(3)) / 3.f);
  EXPECT_NE(p.l->getNodeValue(root), (p.point(0) + p.point(1) + p.point(2) + p.point(3)) / 4.f);
}

TEST(Placement, SingleNodeAndSingleChild) {
  Placement p;
  node root = p.g->addNode();
  p.place(root);
  EXPECT_EQ(p.pos, 1);
  EXPECT_EQ(p.l->getNodeValue(root), p.point(0));

  Placement q;
  node r = q.g->addNode(), only = q.g->addNode(), leaf = q.g->addNode();
  q.g->addEdge(r, only);
  q.g->addEdge(only, leaf);
  q.place(r);
  EXPECT_EQ(q.pos, 1);
  EXPECT_EQ(q.l->getNodeValue(r), q.point(0));
  EXPECT_EQ(q.l->getNodeValue(only), q.point(0));
}

TEST(Placement, SubtreeTakesPointsFromTheCounterOnAndLeavesTheRest) {
  Placement p;
  Graph* g = p.g.get();
  node root = g->addNode(), sub = g->addNode(), other = g->addNode();
  g->addEdge(root, other);
  g->addEdge(root, sub);
  node s1 = g->addNode(), s2 = g->addNode();
  g->addEdge(sub, s1);
  g->addEdge(sub, s2);
  const Coord untouched(-7, -7, 0);
  p.l->setAllNodeValue(untouched);
  p.pos = 5;
  p.place(sub);
  EXPECT_EQ(p.pos, 7);
  EXPECT_EQ(p.l->getNodeValue(s1), p.point(5));
  EXPECT_EQ(p.l->getNodeValue(s2), p.point(6));
  EXPECT_EQ(p.l->getNodeValue(root), untouched);
  EXPECT_EQ(p.l->getNodeValue(other), untouched);
}

TEST(Placement, DeepChainDoesNotOverflowTheStack) {
  std::unique_ptr<Graph> g(testing_trees::chain(100000));
  MapLayout ml(nullptr);
  ml.oracle = {Vec2f(3, 4), Vec2f(5, 6)};
  auto* l = g->getLocalProperty<LayoutProperty>("viewLayout");
  int pos = 0;
  ml.geoDraw(g->sourceNode(), g.get(), l, pos);
  EXPECT_EQ(pos, 1);
  for (node n : g->nodes()) ASSERT_EQ(l->getNodeValue(n), Coord(3, 4, 0));
}
