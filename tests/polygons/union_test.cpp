// Polygon orientation and union, and the scratch graph they run on.
#include "polygons/union.h"

#include <gtest/gtest.h>

#include <memory>

#include "host/vectorgraph.h"
#include "tests/support/map_check.h"

using namespace orv;

namespace {

using Ring = std::vector<Coord>;

// Whether a and b are the same ring read from different starting points.
bool sameRing(const Ring& a, const Ring& b) {
  if (a.size() != b.size()) return false;
  // Two empty rings have no starting point to try, so the loop below would report them as
  // different.
  if (a.empty()) return true;
  for (size_t s = 0; s < b.size(); ++s) {
    bool all = true;
    // Both rings are read in the same direction, so a reversed ring does not match. With a = {p,
    // q, r} and b = {r, p, q}, s = 1 compares a with b[1], b[2], b[0] and succeeds.
    for (size_t i = 0; i < a.size() && all; ++i) all = a[i] == b[(s + i) % b.size()];
    if (all) return true;
  }
  return false;
}

std::string show(const Ring& r) {
  std::string s;
  for (const Coord& c : r) s += "(" + std::to_string(c.x) + "," + std::to_string(c.y) + ") ";
  return s;
}

Ring shifted(Ring r, float dx) {
  for (Coord& c : r) c.x += dx;
  return r;
}

}  // namespace

TEST(VectorGraph, ParallelEdgesLoopsAndOrderedDeletion) {
  VectorGraph g;
  node a = g.addNode(), b = g.addNode(), c = g.addNode();
  edge ab1 = g.addEdge(a, b);
  edge ab2 = g.addEdge(b, a);
  edge loop = g.addEdge(a, a);
  edge ac = g.addEdge(a, c);
  EXPECT_EQ(g.deg(a), 5u);  // two parallel edges, a loop counted twice, one more
  EXPECT_EQ(g.numberOfEdges(), 4u);
  // Neighbours come in the order the edges were added, whichever end a is; the loop lists a twice,
  // in line with its degree.
  EXPECT_EQ(toVector(g.getInOutNodes(a)), (std::vector<node>{b, b, a, a, c}));

  g.delEdge(ab1);
  // Deletion must close the gap, not move the last entry into it: the remaining edges keep their
  // order, and the loop still has both its entries.
  EXPECT_EQ(g.incidentEdges(a), (std::vector<edge>{ab2, loop, loop, ac}));
  g.delEdge(loop);
  EXPECT_EQ(g.incidentEdges(a), (std::vector<edge>{ab2, ac}));
  EXPECT_FALSE(g.isElement(loop));

  EXPECT_EQ(g.getOneNode(), a);
  // Deleting a takes its remaining edges ab2 and ac along, which leaves b and c without
  // neighbours.
  g.delNode(a);
  EXPECT_EQ(g.getOneNode(), b);
  EXPECT_EQ(g.deg(b), 0u);
  EXPECT_EQ(g.deg(c), 0u);
  EXPECT_EQ(g.numberOfNodes(), 2u);
  EXPECT_EQ(g.numberOfEdges(), 0u);
}

TEST(VectorGraph, ClearRestartsIdsAndTablesReset) {
  VectorGraph g;
  NodeTable<char> mark;
  for (int round = 0; round < 3; ++round) {
    g.clear();
    EXPECT_FALSE(g.getOneNode().isValid());
    node a = g.addNode(), b = g.addNode();
    EXPECT_EQ(a.id, 0u);
    EXPECT_EQ(b.id, 1u);
    EXPECT_EQ(g.addEdge(a, b).id, 0u);
    EXPECT_EQ(g.deg(a), 1u) << "adjacency of a reused node must start empty";
    mark.reset(g);
    EXPECT_EQ(mark[b], 0);
    // b has id 1 again in the next round, so this mark would still be seen there if reset kept old
    // entries.
    mark[b] = 1;
  }
}

TEST(AdjustPolygon, ReversesOnlyPositiveArea) {
  struct Case {
    const char* what;
    Ring in;
    bool reversed;
  };
  const Case cases[] = {
      {"counter-clockwise triangle", {{0, 0}, {1, 0}, {0, 1}}, true},
      {"clockwise triangle", {{0, 0}, {0, 1}, {1, 0}}, false},
      {"empty", {}, false},
      {"one point", {{3, 4}}, false},
      {"two points", {{0, 0}, {1, 1}}, false},
      {"zero area", {{0, 0}, {1, 1}, {2, 2}}, false},
  };
  for (const Case& c : cases) {
    Ring p = c.in;
    adjustPolygon(p);
    Ring want = c.in;
    // The whole sequence is reversed, first point included: {0,0}, {1,0}, {0,1} must come back as
    // {0,1}, {1,0}, {0,0}.
    if (c.reversed) std::reverse(want.begin(), want.end());
    EXPECT_EQ(p, want) << c.what;
    EXPECT_LE(map_check::signedArea(p), 0) << c.what;
  }
}

TEST(MergePolygon, UnionOfBoundaryRings) {
  const Ring square = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const Ring right = {{1, 0}, {1, 1}, {2, 1}, {2, 0}};
  const Ring tallLeft = {{0, 0}, {0, 3}, {1, 3}, {1, 2}, {1, 1}, {1, 0}};
  const Ring tallRight = {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 3}, {2, 0}};
  const Ring ccwSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const Ring far = {{5, 5}, {5, 6}, {6, 6}, {6, 5}};
  const Ring diagonal = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};
  struct Case {
    const char* what;
    Ring a, b, want;
  };
  // The tolerance lies between the shifts 0.0003, which still joins the corners, and 0.0004, which
  // does not. In the last case (1, 0.00025) is equally far from (1, 0.0005) and (1, 0); it becomes
  // (1, 0.0005) because the first ring lists that point earlier.
  const Case cases[] = {
      {"two squares sharing one segment", square, right, {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {2, 0}, {1, 0}}},
      {"a shared chain of three segments loses its two inner points",
       tallLeft,
       tallRight,
       {{0, 0}, {0, 3}, {1, 3}, {2, 3}, {2, 0}, {1, 0}}},
      {"disjoint: only the ring the walk starts in survives", square, far, square},
      {"touching at one corner: the walk turns into its first free neighbour", square, diagonal, square},
      {"an empty second polygon gives the first, oriented", ccwSquare, {}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
      {"two empty polygons give an empty polygon", {}, {}, {}},
      {"points within the tolerance are one, placed where first met",
       square,
       shifted(right, 0.0003f),
       {{0, 0}, {0, 1}, {1, 1}, {2.0003f, 1}, {2.0003f, 0}, {1, 0}}},
      {"points beyond the tolerance stay apart", square, shifted(right, 0.0004f), square},
      {"a point within the tolerance of two points apart joins the first met",
       {{0, 0}, {0, 1}, {1, 1}, {1, 0.0005f}, {1, 0}},
       {{1, 0.00025f}, {1, 1}, {2, 1}, {2, 0}},
       {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {2, 0}, {1, 0.0005f}, {1, 0}}},
  };
  // One merger and one output ring serve all cases in turn, so points left from a larger case
  // would show up in a later one.
  PolygonMerger reused;
  Ring viaMerger;
  for (const Case& c : cases) {
    Ring got = mergePolygon(c.a, c.b);
    EXPECT_TRUE(sameRing(got, c.want)) << c.what << ": got " << show(got);
    EXPECT_LE(map_check::signedArea(got), 0) << c.what;
    reused.merge(c.a, c.b, viaMerger);
    EXPECT_EQ(viaMerger, got) << c.what << ": a reused merger must give the fresh result";
  }
  EXPECT_DOUBLE_EQ(map_check::signedArea(mergePolygon(square, right)), -2.0);
}

TEST(MergePolygon, NodeRings) {
  auto ring = [](std::initializer_list<unsigned> ids) {
    std::vector<node> r;
    for (unsigned i : ids) r.push_back(node(i));
    return r;
  };
  struct Case {
    const char* what;
    std::vector<node> a, b, want;
  };
  // The result is the first ring's own nodes, from the end of the common stretch on, then the
  // second's own nodes read backward; common nodes are dropped. In the first case 2 and 3 are
  // common, so 0, 1 is followed by 4, 5 reversed. Without a common node, or when one ring has no
  // node of its own, the result is empty.
  const Case cases[] = {
      {"a shared side, walked forward in the first and backward in the second", ring({0, 1, 2, 3}),
       ring({3, 2, 4, 5}), ring({0, 1, 5, 4})},
      {"the common stretch wraps past position 0", ring({2, 0, 1, 3}), ring({4, 3, 2, 5}),
       ring({0, 1, 4, 5})},
      {"no common node", ring({0, 1, 2}), ring({3, 4, 5}), {}},
      {"the first ring is all common", ring({0, 1}), ring({1, 0, 2}), {}},
      {"the second ring is all common", ring({0, 1, 2}), ring({1, 0}), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(mergePolygon(c.a, c.b), c.want) << c.what;
}
