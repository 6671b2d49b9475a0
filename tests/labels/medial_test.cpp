// Label fitting on small hand-built region graphs: half-widths, straight
// even-width runs, path thinning and the boxes between two circles.
#include "labels/medial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "host/graphtests.h"
#include "host/property.h"
#include "host/weighteddepth.h"
#include "polygons/contours.h"

using namespace orv;

namespace {

// A medial graph built point by point: each node placed with its half-width
// (-1, none, for `at`).
class RegionGraph : public ::testing::Test {
 protected:
  node at(float x, float y) { return m.addNode(Coord(x, y, 0), -1); }
  node medial(float x, float y, float width) { return m.addNode(Coord(x, y, 0), width); }
  bool holds(const std::vector<node>& path, node n) const {
    return std::find(path.begin(), path.end(), n) != path.end();
  }

  // The medial path of m.
  std::vector<node> longest() { return finder.find(m); }

  MedialGraph m;
  MedialPathFinder finder;
};

double score(double height, double len, double txtSize) {
  return std::min(txtSize * height, len) * std::min(height, len / txtSize);
}

}  // namespace

TEST_F(RegionGraph, HalfWidthIsThatOfItsNodeAndNoneForOthers) {
  const node n = medial(0, 0, 2.5f), none = at(1, 1);
  EXPECT_EQ(m.halfWidth(n), 2.5);
  EXPECT_EQ(m.halfWidth(none), -1);
  EXPECT_EQ(m.halfWidth(node(1000)), -1);
  EXPECT_EQ(m.halfWidth(node()), -1);
}

TEST_F(RegionGraph, PathCleaner2OnShortPaths) {
  double area = 42;
  node a = medial(0, 0, 1);
  EXPECT_EQ(pathCleaner2(m, {a}, 1, area), std::vector<node>{a});
  EXPECT_EQ(area, 42);  // untouched
  EXPECT_TRUE(pathCleaner2(m, {}, 1, area).empty());
  EXPECT_EQ(area, 42);
  node b = medial(10, 0, 1);
  EXPECT_TRUE(pathCleaner2(m, {a, b}, 1, area).empty());
  EXPECT_EQ(area, 0);
}

// With three nodes the only run is the first two, whatever the third.
TEST_F(RegionGraph, PathCleaner2ThreeNodesGivesTheFirstTwo) {
  const float thirds[][2] = {{20, 0}, {10, 10}, {0, 0.5f}, {-5, 0}};
  for (const auto& t : thirds) {
    node a = medial(0, 0, 7), b = medial(10, 0, 3), c = medial(t[0], t[1], 40);
    double area = -1;
    EXPECT_EQ(pathCleaner2(m, {a, b, c}, 4, area), (std::vector<node>{a, b}));
    EXPECT_DOUBLE_EQ(area, score(3, 10, 4));  // height of the run's last node
  }
}

// The candidate a[2] joins the run of a[0], a[1] exactly when the turn and
// the width change stay within the limits; a[3] is never examined.
TEST_F(RegionGraph, PathCleaner2RunLimits) {
  struct Case {
    float x, y, width;
    bool joins;
  };
  const Case cases[] = {
      {20, 0, 10, true},                           // straight, same width
      {18, 6, 10, true},                           // cosine exactly -0.8 in float
      {17.9f, 6.1f, 10, false},                    // turns a little more
      {20, 0, 11, true},                           // 1.1 times wider
      {20, 0, 11.01f, false},   {20, 0, 9, true},  // 0.9 times as wide
      {20, 0, 8.99f, false},
  };
  for (const Case& c : cases) {
    node a0 = medial(0, 0, 10), a1 = medial(10, 0, 10), a2 = medial(c.x, c.y, c.width);
    node a3 = medial(c.x + 1000, c.y, 10);
    double area = 0;
    auto run = pathCleaner2(m, {a0, a1, a2, a3}, 1, area);
    ASSERT_FALSE(run.empty());
    EXPECT_EQ(holds(run, a0) && holds(run, a2), c.joins) << c.x << " " << c.y << " " << c.width;
    EXPECT_FALSE(holds(run, a3));
    EXPECT_GT(area, 0);
  }
}

TEST_F(RegionGraph, PathCleaner2KeepsTheEarliestOfEqualRunsAndTheBestOfUnequal) {
  // A zigzag with right angles: every run is two nodes long.
  struct Case {
    float widths[4];
    int firstOfBest;
  };
  // widths[k] is the width of path[k + 1]; the last node's width plays no part.
  const Case cases[] = {{{1, 1, 1, 1}, 0}, {{1, 2, 1, 1}, 1}, {{1, 1, 2, 1}, 2}, {{1, 1, 1, 3}, 0}};
  for (const Case& c : cases) {
    std::vector<node> path;
    const float pts[][2] = {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}};
    for (int i = 0; i < 5; ++i) path.push_back(medial(pts[i][0], pts[i][1], i ? c.widths[i - 1] : 1));
    double area = 0;
    auto run = pathCleaner2(m, path, 1, area);
    const int f = c.firstOfBest;
    EXPECT_EQ(run, (std::vector<node>{path[f], path[f + 1]}));
    EXPECT_DOUBLE_EQ(area, score(c.widths[f], 10, 1));
  }
}

TEST_F(RegionGraph, PathCleaner2ScoresTheWholeRun) {
  // A straight, even run of four steps carries a label of 5 characters.
  std::vector<node> path;
  for (int i = 0; i < 6; ++i) path.push_back(medial(10.f * i, 0, 2));
  double area = 0;
  auto run = pathCleaner2(m, path, 5, area);
  EXPECT_EQ(run, std::vector<node>(path.begin(), path.end() - 1));
  EXPECT_DOUBLE_EQ(area, score(2, 40, 5));
}

TEST_F(RegionGraph, PathCleanerThinsStraightStretches) {
  for (int len : {2, 3, 7}) {
    std::vector<node> path;
    for (int i = 0; i < len; ++i) path.push_back(at(3.f * i, 2.f * i));
    EXPECT_EQ(pathCleaner(m, path), (std::vector<node>{path.front(), path.back()}));
  }
  // 18.0 degrees off straight is dropped, 18.5 kept: the limit is acos(0.95).
  const double pi = std::acos(-1.0);
  for (double deg : {18.0, 18.5}) {
    node a = at(0, 0), b = at(10, 0);
    node c = at(float(10 + 10 * std::cos(deg * pi / 180)), float(10 * std::sin(deg * pi / 180)));
    auto kept = pathCleaner(m, {a, b, c});
    EXPECT_EQ(kept, deg < 18.19 ? (std::vector<node>{a, c}) : (std::vector<node>{a, b, c})) << deg;
  }
}

TEST_F(RegionGraph, PathCleanerPassesOverTinyStepsAndKeepsTheNodeBeforeTheBend) {
  node a = at(0, 0), b = at(10, 0), b2 = at(10, 0.0005f), c = at(10, 10), d = at(10, 20);
  // The step b -> b2 has no direction; the bend at b is found when c comes
  // and is recorded with the node just before c.
  EXPECT_EQ(pathCleaner(m, {a, b, b2, c, d}), (std::vector<node>{a, b2, d}));
}

TEST_F(RegionGraph, PathCleanerRejectsPathsOfOneNode) {
  for (size_t len : {0u, 1u}) {
    std::vector<node> path(len, at(0, 0));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(pathCleaner(m, path).empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "INVALID PATH\n");
  }
}

// Douglas-Peucker on small paths: which nodes stay at a given tolerance.
TEST_F(RegionGraph, StraightenPathKeepsTheNodesFartherThanTheToleranceFromTheChord) {
  // A zigzag of amplitude 0.1 along the x axis, then a corner at (10, 0)
  // and a straight leg up to (10, 5).
  std::vector<node> zigzag;
  for (int i = 0; i <= 10; ++i) zigzag.push_back(at(float(i), i % 2 ? 0.1f : 0.f));
  const node corner = zigzag.back(), mid = at(10, 2.5f), top = at(10, 5);
  std::vector<node> bent = zigzag;
  bent.insert(bent.end(), {mid, top});
  const node a = at(0, 0), b = at(1, 0), far = at(3, 0), near = at(0, 0.5f);
  const struct {
    const char* name;
    std::vector<node> path;
    double tolerance;
    std::vector<node> kept;
  } cases[] = {
      {"empty", {}, 1, {}},
      {"one node", {a}, 1, {a}},
      {"two nodes", {a, b}, 1, {a, b}},
      {"a zigzag within the tolerance", zigzag, 0.2, {zigzag.front(), zigzag.back()}},
      {"a zigzag beyond the tolerance", zigzag, 0.05, zigzag},
      {"a corner stays, the zigzag and the straight leg go", bent, 0.2, {bent.front(), corner, top}},
      {"a closed path: distances to its one end first", {a, far, near, a}, 1, {a, far, a}},
  };
  for (const auto& c : cases) EXPECT_EQ(straightenPath(m, c.path, c.tolerance), c.kept) << c.name;
}

TEST(CircleBox, EqualCrossingCirclesGiveTheCommonChordBox) {
  // D >= r: a and b lie D/2 beyond each centre on the line of centres.
  const double r = 5, D = 6;
  for (double angle : {0.0, 0.7, 2.0, -2.5}) {
    Vec2d dir(std::cos(angle), std::sin(angle));
    Vec2d c1(1, -2), c2 = c1 + dir * D;
    Vec2d a, b;
    double radius = 0;
    ASSERT_TRUE(circleBox(Circled(c1, r), Circled(c2, r), a, b, radius));
    EXPECT_NEAR((a - (c1 - dir * (D / 2))).norm(), 0, 1e-9);
    EXPECT_NEAR((b - (c2 + dir * (D / 2))).norm(), 0, 1e-9);
    EXPECT_NEAR(radius, std::sqrt(r * r - D * D / 4), 1e-9);
  }
}

// For any crossing pair the box's corners lie on the circles: a's on c1, b's on c2.
TEST(CircleBox, CrossingCirclesFrameTheBoxWithTheirChords) {
  // c2's offset from c1 = (1, 1), then r1 and r2; the longest of r1, r2 and
  // the centre distance is r1, the distance, the distance, r1 and r2.
  const double cases[][4] = {{3, 0, 5, 3}, {0.5, 4, 1, 4}, {7, 1, 4, 6}, {2, 2, 3, 1.5}, {1, 0, 2, 2.5}};
  for (const auto& c : cases) {
    Circled c1(1, 1, c[2]), c2(1 + c[0], 1 + c[1], c[3]);
    Vec2d a, b;
    double radius = 0;
    ASSERT_TRUE(circleBox(c1, c2, a, b, radius));
    Vec2d along = (b - a) / (b - a).norm();
    Vec2d normal(-along.y, along.x);
    for (double side : {-1.0, 1.0}) {
      EXPECT_NEAR((a + normal * (side * radius) - c1.center()).norm(), c1.radius, 1e-9);
      EXPECT_NEAR((b + normal * (side * radius) - c2.center()).norm(), c2.radius, 1e-9);
    }
    // The centre line runs along the line of centres, c1's end first.
    Vec2d centres = (c2.center() - c1.center()) / (c2.center() - c1.center()).norm();
    EXPECT_NEAR(along.x * centres.x + along.y * centres.y, 1, 1e-12);
    // What findPath5's bound on a pair's score rests on: the box is d +
    // max(r1, r2, d) long and at most as high as the smaller circle.
    const double d = (c2.center() - c1.center()).norm();
    EXPECT_NEAR((b - a).norm(), d + std::max({c1.radius, c2.radius, d}), 1e-9);
    EXPECT_LE(radius, std::min(c1.radius, c2.radius));
  }
}

TEST(CircleBox, NestedCirclesGiveTheHorizontalBoxOfTheOuterOne) {
  const Circled outer(0, 0, 5);
  const Circled inners[] = {{1, 0.5, 1}, {0, 0, 2}, {-2.5, 0, 2}};
  for (const Circled& inner : inners)
    for (bool innerFirst : {true, false}) {
      Vec2d a, b;
      double radius = 0;
      ASSERT_TRUE(innerFirst ? circleBox(inner, outer, a, b, radius) : circleBox(outer, inner, a, b, radius));
      EXPECT_EQ(a, Vec2d(-0.86 * 5, 0));
      EXPECT_EQ(b, Vec2d(0.86 * 5, 0));
      EXPECT_DOUBLE_EQ(radius, std::sqrt(25 - 4.3 * 4.3));
    }
}

TEST(CircleBox, DisjointCirclesGiveNoBoxAndLeaveTheOutputs) {
  Vec2d a(7, 7), b(8, 8);
  double radius = 9;
  EXPECT_FALSE(circleBox(Circled(0, 0, 1), Circled(5, 0, 1), a, b, radius));
  EXPECT_EQ(a, Vec2d(7, 7));
  EXPECT_EQ(b, Vec2d(8, 8));
  EXPECT_EQ(radius, 9);
}

TEST_F(RegionGraph, FindPath5OnOneNodeGivesItsOwnHorizontalBox) {
  for (double txtSize : {1.0, 3.0, 10.0}) {
    const float r = 4;
    node n = medial(2, 3, r);
    Vec2d a, b;
    double radius = 0;
    double s = findPath5(m, {n}, txtSize, a, b, radius);
    const double h = std::sqrt(r * r - (0.86 * r) * (0.86 * r));
    EXPECT_EQ(a, Vec2d(2 - 0.86 * r, 3));
    EXPECT_EQ(b, Vec2d(2 + 0.86 * r, 3));
    EXPECT_DOUBLE_EQ(radius, h);
    EXPECT_DOUBLE_EQ(s, std::min(h * txtSize, 1.72 * r) * std::min(h, 1.72 * r / txtSize));
  }
}

TEST_F(RegionGraph, FindPath5StopsPairingAtTheFirstDisjointCircle) {
  // n0 and n2 cross and would frame a larger box, but n1 between them on
  // the path is disjoint from n0, so n0 is never paired with n2.
  node n0 = medial(0, 0, 5), n1 = medial(20, 0, 1), n2 = medial(4, 0, 5);
  Vec2d a, b;
  double radius = 0;
  double s = findPath5(m, {n0, n1, n2}, 1, a, b, radius);
  const double h = std::sqrt(25 - 4.3 * 4.3);
  EXPECT_DOUBLE_EQ(s, h * h);
  EXPECT_EQ(a, Vec2d(-4.3, 0));  // n0's own box; n2's equal one comes later
  // Without n1 the crossing pair wins: a box from -2.5 to 6.5, 4.33 high.
  s = findPath5(m, {n0, n2}, 1, a, b, radius);
  EXPECT_NEAR(a.x, -2.5, 1e-9);
  EXPECT_NEAR(b.x, 6.5, 1e-9);
  EXPECT_NEAR(radius, std::sqrt(25 - 6.25), 1e-9);
  EXPECT_DOUBLE_EQ(s, radius * radius);
}

TEST_F(RegionGraph, FindPath5RejectsANodeOutsideTheGraph) {
  Vec2d a(1, 1), b(2, 2);
  double radius = 3;
  EXPECT_EQ(findPath5(m, {}, 1, a, b, radius), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(findPath5(m, {node()}, 1, a, b, radius), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "CAAAAAAA\n");
  EXPECT_EQ(a, Vec2d(1, 1));
  EXPECT_EQ(b, Vec2d(2, 2));
  EXPECT_EQ(radius, 3);
}

namespace {

// A medial path must run along edges of g and visit no node twice.
void expectMedialPath(const MedialGraph& g, const std::vector<node>& path) {
  auto joined = [&](node a, node b) {
    for (unsigned e = 0; e < g.numberOfEdges(); ++e)
      if ((g.source(e) == a && g.target(e) == b) || (g.source(e) == b && g.target(e) == a)) return true;
    return false;
  };
  for (size_t i = 0; i < path.size(); ++i) {
    ASSERT_TRUE(g.isElement(path[i]));
    EXPECT_EQ(std::count(path.begin(), path.end(), path[i]), 1);
    if (i > 0) {
      EXPECT_TRUE(joined(path[i - 1], path[i])) << i;
    }
  }
}

}  // namespace

TEST_F(RegionGraph, MedialPathFollowsTheTwoHeaviestBranches) {
  // Inner nodes already form a rooted tree at r: branches of length 5 (s),
  // 30 (l1..l3, with a short side twig k) and 20 (m1, m2).
  node r = medial(0, 0, 1), s = medial(5, 0, 1);
  node l1 = medial(-10, 0, 1), l2 = medial(-20, 0, 1), l3 = medial(-30, 0, 1), k = medial(-10, -3, 1);
  node m1 = medial(0, 10, 1), m2 = medial(0, 20, 1);
  for (auto [from, to] : {std::pair{r, s}, {r, l1}, {l1, k}, {l1, l2}, {l2, l3}, {r, m1}, {m1, m2}})
    m.addEdge(from, to);
  auto path = longest();
  EXPECT_EQ(path, (std::vector<node>{l3, l2, l1, r, m1, m2}));
  expectMedialPath(m, path);
}

TEST_F(RegionGraph, MedialPathOfFewInnerNodes) {
  node r = medial(0, 0, 1);
  EXPECT_EQ(longest(), std::vector<node>{r});
  // One child: the single descent, then the root.
  node x = medial(10, 0, 1), y = medial(20, 0, 1);
  m.addEdge(r, x);
  m.addEdge(x, y);
  EXPECT_EQ(longest(), (std::vector<node>{y, x, r}));
}

TEST_F(RegionGraph, MedialPathSplitsEqualChildrenInChildOrder) {
  node r = medial(0, 0, 1), x = medial(5, 0, 1), y = medial(0, 5, 1), z = medial(-5, 0, 1);
  m.addEdge(r, x);
  m.addEdge(r, y);
  m.addEdge(r, z);
  EXPECT_EQ(longest(), (std::vector<node>{x, r, y}));
}

TEST_F(RegionGraph, MedialPathOfAGraphWithACycleFollowsASpanningTree) {
  // A square of medial nodes with a tail: the tree is a spanning tree of it.
  node a = medial(0, 0, 1), b = medial(10, 0, 1), c = medial(10, 10, 1), d = medial(0, 10, 1);
  node t1 = medial(20, 10, 1), t2 = medial(30, 10, 1);
  for (auto [from, to] : {std::pair{a, b}, {b, c}, {c, d}, {d, a}, {c, t1}, {t1, t2}}) m.addEdge(from, to);
  auto path = longest();
  expectMedialPath(m, path);
  EXPECT_GE(path.size(), 4u);
}

TEST_F(RegionGraph, MedialPathOfAGraphInPiecesStaysInOnePiece) {
  // A chain of length 30 and, apart from it, one of length 5: the path is
  // the long chain, and never the node that joins the pieces in the tree.
  node p0 = medial(0, 0, 1), p1 = medial(10, 0, 1), p2 = medial(20, 0, 1), p3 = medial(30, 0, 1);
  node q0 = medial(50, 50, 1), q1 = medial(55, 50, 1);
  for (auto [from, to] : {std::pair{p0, p1}, {p1, p2}, {p2, p3}, {q0, q1}}) m.addEdge(from, to);
  auto path = longest();
  expectMedialPath(m, path);
  ASSERT_EQ(path.size(), 4u);
  if (path.front() == p0) std::reverse(path.begin(), path.end());
  EXPECT_EQ(path, (std::vector<node>{p3, p2, p1, p0}));
}

TEST_F(RegionGraph, MedialPathWithoutInnerNodesIsTheInvalidNode) {
  testing::internal::CaptureStderr();
  auto path = longest();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad root : \n");
  EXPECT_EQ(path, std::vector<node>{node()});
}

TEST_F(RegionGraph, FindPath5PassesOverBoxesThatReachOutOfTheRegion) {
  // n0's own box runs from x = -4.3 to 4.3, wider than the region; the box
  // of n1, nested in n0's circle, fits.
  node n0 = medial(0, 0, 5), n1 = medial(0, 2, 2);
  const std::vector<Coord> region{{-3, -10, 0}, {-3, 10, 0}, {3, 10, 0}, {3, -10, 0}};
  Vec2d a, b;
  double radius = 0;
  findPath5(m, {n0, n1}, 1, a, b, radius);
  EXPECT_EQ(a, Vec2d(-4.3, 0));
  PolygonIndex index;
  index.build(region);
  double s = findPath5(m, {n0, n1}, 1, a, b, radius, &index);
  EXPECT_EQ(a, Vec2d(-0.86 * 2, 2));
  EXPECT_EQ(b, Vec2d(0.86 * 2, 2));
  EXPECT_DOUBLE_EQ(s, radius * radius);
}

// findPath5 passes over pairs whose box could not win; the winner must be
// exactly the one of scoring every pair (checked here by scoring them all),
// on wandering paths of circles that grow, shrink, cross and nest.
TEST_F(RegionGraph, FindPath5FindsTheBoxOfScoringEveryPair) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> step(-3, 3), width(0.2f, 6);
  for (int round = 0; round < 60; ++round) {
    std::vector<node> path;
    std::vector<Circled> circles;
    float x = 100.f * round, y = -50;
    for (int i = 0; i < 40; ++i) {
      x += step(rng);
      y += step(rng);
      const float w = width(rng);
      path.push_back(medial(x, y, w));
      circles.emplace_back(double(x), double(y), double(w));
    }
    // Every other round, a region that holds only part of the walk.
    const bool bounded = round % 2;
    const float cx = float(circles[20].x), cy = float(circles[20].y);
    const std::vector<Coord> square{
        {cx - 4, cy - 4, 0}, {cx + 4, cy - 4, 0}, {cx + 4, cy + 4, 0}, {cx - 4, cy + 4, 0}};
    // Inside and clear of the sides by the box's share of its half-height,
    // or by 4 float steps of the point's coordinates when that is more.
    auto in = [&](const Vec2d& p, double r) {
      const Coord q(float(p.x), float(p.y), 0);
      const float most = std::max(std::fabs(q.x), std::fabs(q.y));
      const double margin = std::max(kLabelClearance * r, 4 * double(std::nextafter(most, INFINITY) - most));
      const double clear = std::min(4 - std::fabs(double(q.x) - cx), 4 - std::fabs(double(q.y) - cy));
      return !bounded || (isInside(square, q) && clear > margin);
    };
    const double txtSize = 1 + round % 7;
    Vec2d wantA, wantB;
    double wantR = 0, want = 0;
    for (size_t p = 0; p < circles.size(); ++p)
      for (size_t q = p; q < circles.size(); ++q) {
        Vec2d a, b;
        double r = 0;
        if (!circleBox(circles[p], circles[q], a, b, r)) break;
        const double s = score(r, (a - b).norm(), txtSize);
        if (s > want && in(a, r) && in(b, r)) {
          want = s;
          wantA = a;
          wantB = b;
          wantR = r;
        }
      }
    PolygonIndex index;
    index.build(square);
    Vec2d a, b;
    double r = 0;
    EXPECT_EQ(findPath5(m, path, txtSize, a, b, r, bounded ? &index : nullptr), want) << round;
    EXPECT_EQ(a, wantA) << round;
    EXPECT_EQ(b, wantB) << round;
    EXPECT_EQ(r, wantR) << round;
  }
}

namespace {

// The medial path as orvane-core's own tree services give it: the graph in a
// Graph, TreeTest::computeTree, edge lengths in "dist", weightedDepth, and
// the two greedy descents from the tree's source (from the heaviest centre
// when the source is the tree's own root).
std::vector<node> hostMedialPath(const MedialGraph& m) {
  std::unique_ptr<Graph> g(newGraph());
  auto* layout = g->getLocalProperty<LayoutProperty>("viewLayout");
  for (unsigned i = 0; i < m.numberOfNodes(); ++i) layout->setNodeValue(g->addNode(), m.position(node(i)));
  for (unsigned e = 0; e < m.numberOfEdges(); ++e) g->addEdge(m.source(e), m.target(e));
  Graph* tree = TreeTest::computeTree(g.get());
  auto* dist = tree->getLocalProperty<DoubleProperty>("dist");
  for (edge e : tree->edges())
    dist->setEdgeValue(
        e, double((layout->getNodeValue(tree->target(e)) - layout->getNodeValue(tree->source(e))).norm()));
  DoubleProperty depth(tree);
  EXPECT_TRUE(weightedDepth(tree, &depth));
  auto heaviest = [&](node n, node skip) {
    node best;
    double value = -1;
    for (edge e : tree->inOutEdges(n))
      if (tree->source(e) == n && depth.getNodeValue(tree->target(e)) > value && tree->target(e) != skip) {
        value = depth.getNodeValue(tree->target(e));
        best = tree->target(e);
      }
    return best;
  };
  auto descent = [&](node cur) {
    std::vector<node> down{cur};
    while (tree->outdeg(cur) > 0) down.push_back(cur = heaviest(cur, node()));
    return down;
  };
  node root = tree->sourceNode();
  if (root.id >= m.numberOfNodes()) root = heaviest(root, node());
  const node left = heaviest(root, node()), right = heaviest(root, left);
  std::vector<node> path = left.isValid() ? descent(left) : std::vector<node>();
  std::reverse(path.begin(), path.end());
  path.push_back(root);
  if (right.isValid())
    for (node n : descent(right)) path.push_back(n);
  return path;
}

}  // namespace

// The plain-array path search must give the path of the host's tree and
// heights on every kind of graph: trees rooted anywhere, edges pointing
// every way, cycles, pieces, lone nodes, and ties in length.
TEST_F(RegionGraph, MedialPathIsThatOfTheHostsTreeAndHeights) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    m.clear();
    const unsigned nodes = 1 + rng() % 40;
    for (unsigned i = 0; i < nodes; ++i) medial(float(rng() % 8), float(rng() % 8), 1);
    if (round % 3 == 0) {
      // A rooted tree, its root and edge order shuffled.
      std::vector<unsigned> label(nodes), order(nodes - 1);
      for (unsigned i = 0; i < nodes; ++i) label[i] = i;
      std::shuffle(label.begin(), label.end(), rng);
      for (unsigned e = 0; e + 1 < nodes; ++e) order[e] = e;
      std::shuffle(order.begin(), order.end(), rng);
      for (unsigned e : order) m.addEdge(node(label[rng() % (e + 1)]), node(label[e + 1]));
    } else {
      for (unsigned e = 0, edges = rng() % (2 * nodes); e < edges; ++e) {
        const unsigned a = rng() % nodes, b = rng() % nodes;
        if (a != b) m.addEdge(node(a), node(b));
      }
    }
    EXPECT_EQ(longest(), hostMedialPath(m)) << round;
  }
}
