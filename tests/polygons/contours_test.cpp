// The outer contour walk, the edge look-up and the point-in-polygon test.
#include "polygons/contours.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "host/graph.h"

using namespace orv;

namespace {

// A graph with nodes at the given positions, embedded after the edges are in.
struct Embedded {
  // Declared before the layout pointer because members initialise in declaration order and the
  // next initialiser reads g. The graph is freed with the struct, so pointers and ids taken from
  // it must not outlive it.
  std::unique_ptr<Graph> g{newGraph()};
  LayoutProperty* l = g->getProperty<LayoutProperty>("viewLayout");
  // n[i] is the node at the i-th position given, and the tests pass these indices to join().
  std::vector<node> n;
  explicit Embedded(std::initializer_list<Coord> pos) {
    for (const Coord& p : pos) {
      n.push_back(g->addNode());
      l->setNodeValue(n.back(), p);
    }
  }
  edge join(int a, int b) { return g->addEdge(n[a], n[b]); }
  // The embedding is recomputed on each call because the edges are joined after the constructor
  // has run and the walk depends on their cyclic order around each node.
  std::vector<edge> contour() {
    l->computeEmbedding(g.get());
    return findContours(g.get(), StageLog());
  }
};

// A run's log whose stage and note streams are strings.
struct StringLog {
  std::ostringstream stages, notes;
  // Keeps the addresses of the two streams above, so the log is usable only as long as this struct
  // lives.
  StageLog log{&stages, &notes};
};

}  // namespace

TEST(GetEdge, FirstIncidentEdgeInCyclicOrder) {
  Embedded e({{0, 0}, {1, 0}, {0, 1}});
  // Joined from 1 to 0 but looked up from 0 to 1 below, so the look-up has to ignore edge
  // direction.
  edge first = e.join(1, 0);
  edge parallel = e.join(0, 1);
  EXPECT_EQ(getEdge(e.g.get(), e.n[0], e.n[1]), first);
  // Swapping the cyclic order at node 0 changes which of the two parallel edges is found, so the
  // answer follows that order and not the age of the edge.
  e.g->setEdgeOrder(e.n[0], {parallel, first});
  EXPECT_EQ(getEdge(e.g.get(), e.n[0], e.n[1]), parallel);
  EXPECT_FALSE(getEdge(e.g.get(), e.n[0], e.n[2]).isValid());
  Graph* sub = e.g->addSubGraph();
  sub->addNode(e.n[0]);
  sub->addNode(e.n[1]);
  sub->addEdge(first);
  EXPECT_EQ(getEdge(sub, e.n[0], e.n[1]), first) << "only the graph's own edges count";
}

TEST(FindContours, ThreeCycleLeavesTheLowestNodeTowardsPlusX) {
  Embedded e({{-1, 2}, {0, 0}, {2, 1}});
  // The lowest node is s = n[1] at (0, 0), not the first one added. From it p lies along (2, 1)
  // and q along (-1, 2); p is nearer to +x, so sp leads the contour.
  edge qs = e.join(0, 1), sp = e.join(1, 2), pq = e.join(2, 0);
  EXPECT_EQ(e.contour(), (std::vector<edge>{sp, pq, qs}));
}

TEST(FindContours, BouncesOffADegreeOneNodeSilently) {
  Embedded e({{0, 0}, {2, 1}, {-1, 2}, {4, 1}});
  edge sp = e.join(0, 1), pq = e.join(1, 2), qs = e.join(2, 0), pr = e.join(1, 3);
  testing::internal::CaptureStdout();
  std::vector<edge> c = e.contour();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // pr appears twice: the walk goes out to r, finds no other edge there and returns to p before
  // going on to q.
  EXPECT_EQ(c, (std::vector<edge>{sp, pr, pr, pq, qs}));
}

TEST(FindContours, TiesGoToTheFirstNode) {
  // Two lowest nodes: the first in node order starts. Two neighbours in the
  // same direction: the first in adjacency order is taken.
  Embedded e({{0, 0}, {3, 0}, {1, 0}, {1, 2}});
  // Both edges leave (0, 0) exactly along +x, to x = 1 and x = 3, so their angle cannot separate
  // them.
  edge near = e.join(0, 2), farther = e.join(0, 1);
  e.join(2, 3);
  e.join(1, 3);
  e.join(3, 0);
  std::vector<edge> c = e.contour();
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(e.g->source(c[0]), e.n[0]);
  EXPECT_EQ(c[0], near);
  EXPECT_NE(c[0], farther);
}

TEST(FindContours, DegenerateGraphsGiveNoContour) {
  struct Case {
    const char* what;
    std::vector<Coord> pos;
    bool joinUpper;
    const char* out;
  };
  const Case cases[] = {
      {"no node", {}, false, ""},
      {"one node", {{0, 0}}, false, ""},
      {"isolated lowest node", {{0, 0}, {0, 1}, {1, 1}}, true, "Disconnected regions cant find contour\n"},
  };
  for (const Case& c : cases) {
    // Built by hand because Embedded takes an initializer list, which a case's vector cannot
    // supply.
    std::unique_ptr<Graph> g(newGraph());
    auto* l = g->getProperty<LayoutProperty>("viewLayout");
    std::vector<node> n;
    for (const Coord& p : c.pos) {
      n.push_back(g->addNode());
      l->setNodeValue(n.back(), p);
    }
    // Only the three-node case may set this, since n[1] and n[2] do not exist in the others. It
    // leaves n[0], the lowest node, without an edge.
    if (c.joinUpper) g->addEdge(n[1], n[2]);
    StringLog out;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(findContours(g.get(), out.log).empty()) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what << ": only the log is written";
    EXPECT_EQ(out.stages.str(), c.out) << c.what;
    EXPECT_EQ(out.notes.str(), "") << c.what;
  }
}

TEST(FindContours, WalksTheOuterBoundaryCounterClockwise) {
  // A square split by a diagonal, with an inner node joined to all corners:
  // the contour is the four sides, each once, enclosing positive area.
  Embedded e({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}});
  for (int i = 0; i < 4; ++i) {
    e.join(i, (i + 1) % 4);
    e.join(i, 4);
  }
  std::vector<edge> c = e.contour();
  ASSERT_EQ(c.size(), 4u);
  double area = 0;
  node cur = e.n[0];
  for (edge x : c) {
    node next = e.g->opposite(x, cur);
    Coord a = e.l->getNodeValue(cur), b = e.l->getNodeValue(next);
    EXPECT_NE(next, e.n[4]) << "the inner node is not on the contour";
    // Shoelace terms without the factor one half, as only the sign matters: the 2 by 2 square sums
    // to 8, and a clockwise walk would give -8.
    area += double(a.x) * b.y - double(b.x) * a.y;
    cur = next;
  }
  EXPECT_EQ(cur, e.n[0]);
  EXPECT_GT(area, 0);
}

TEST(IsInside, EvenOddWithStrictComparisons) {
  const std::vector<Coord> square = {{0, 0}, {0, 2}, {2, 2}, {2, 0}};
  // At y = 0 the vertices (1, 0) and (-1, 0) count as below, so only the two sides meeting at (0,
  // 1) cross that height, at x = 1 and x = -1. The point (0, 0) has one crossing on either side,
  // which is odd; (2, 0) has both on the same side, which is even.
  const std::vector<Coord> diamond = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
  struct Case {
    const char* what;
    const std::vector<Coord>& poly;
    Coord p;
    bool inside;
  };
  const Case cases[] = {
      {"centre", square, {1, 1}, true},
      {"right of the square", square, {3, 1}, false},
      {"on the top side: its vertices count as below", square, {1, 2}, false},
      {"on the bottom side: its vertices count as below", square, {1, 0}, true},
      {"at the y of two vertices, inside", diamond, {0, 0}, true},
      {"at the y of two vertices, outside", diamond, {2, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isInside(c.poly, c.p), c.inside) << c.what;
    // The parity of the crossings must not depend on the ring's winding.
    std::vector<Coord> reversed(c.poly.rbegin(), c.poly.rend());
    EXPECT_EQ(isInside(reversed, c.p), c.inside) << c.what << ", reversed";
  }
  for (const std::vector<Coord>& few : {std::vector<Coord>{}, std::vector<Coord>{{0, 0}, {1, 1}}}) {
    StringLog out;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(isInside(few, {0, 0}, out.log));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "only the log is written";
    EXPECT_EQ(out.stages.str(), "poly < 3\n");
  }
}

// edgeAfter and edgesAround give what EdgeMapIterator walks, for every edge
// of every node, in a subgraph that lacks some edges and holds a loop.
TEST(EdgeWalks, MatchTheEdgeMapIterator) {
  Embedded e({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  std::vector<edge> all = {e.join(0, 1), e.join(0, 2), e.join(0, 0),
                           e.join(3, 0), e.join(1, 2), e.join(0, 1)};
  Graph* sub = e.g->addSubGraph();
  for (node n : e.n) sub->addNode(n);
  // Skips the edge from 3 to 0, so node 3 is in the subgraph without any edge there, while the
  // loop and both parallel edges stay.
  for (size_t k = 0; k < all.size(); ++k)
    if (k != 3) sub->addEdge(all[k]);
  std::vector<edge> around;
  for (const Graph* g : {static_cast<const Graph*>(e.g.get()), static_cast<const Graph*>(sub)})
    for (node n : e.n)
      for (edge from : all) {
        std::vector<edge> expected;
        for (EdgeMapIterator it(g, from, n); it.hasNext();) expected.push_back(it.next());
        // The same vector serves every call, so the comparison also fails if results of an earlier
        // walk are left in it.
        edgesAround(g, n, from, around);
        EXPECT_EQ(around, expected);
        // The single step must equal the first edge of the full walk, or be an invalid edge where
        // the walk is empty.
        EXPECT_EQ(edgeAfter(g, n, from), expected.empty() ? edge() : expected.front());
      }
}
