// The Triangle adapter and the Voronoi cell tracer.
#include <gtest/gtest.h>
#include <triangle.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "tests/support/grid_check.h"
#include "tests/support/map_check.h"
#include "tests/support/trees.h"
#include "voronoi/celltracer.h"
#include "voronoi/triangulation.h"
#include "voronoi/voronoidiagram.h"

using namespace orv;

using map_check::signedArea;

namespace {

std::vector<Coord> cellRing(const VoronoiDiagram& vd, const VoronoiDiagram::Cell& cell) {
  std::vector<Coord> ring;
  for (unsigned v : cell.vertices) ring.push_back(vd.vertices[v]);
  return ring;
}

void expectCoord(const Coord& got, float x, float y, const char* what) {
  EXPECT_FLOAT_EQ(got.x, x) << what;
  EXPECT_FLOAT_EQ(got.y, y) << what;
  EXPECT_EQ(got.z, 0.f) << what;
}

// Irregular points: a jittered 6 x 6 lattice, so the hull has sites with one,
// two and several triangles and the interior sites have fans of 4 to 8.
std::vector<Coord> jitteredLattice(uint64_t seed) {
  testing_trees::Rng rng(seed);
  std::vector<Coord> pts;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      pts.emplace_back(float(i + 0.6 * rng.uniform()), float(j + 0.6 * rng.uniform()), 0.f);
  return pts;
}

}  // namespace

TEST(FloatError, IsTheRootOfFloatEpsilonRoundedToFloat) {
  EXPECT_EQ(FLOAT_ERROR, float(std::sqrt(double(FLT_EPSILON))));
  EXPECT_EQ(double(FLOAT_ERROR), 0.0003452669770922512);
}

TEST(RunTriangle, FewerThanTwoPointsChangeNothing) {
  for (size_t n : {0u, 1u}) {
    std::vector<Coord> pts(n, Coord(3, 4, 0));
    std::vector<DelaunayEdge> edges{{7, 8}};
    std::vector<DelaunayTriangle> tris{{{1, 2, 3}}};
    VoronoiDiagram vd;
    runTriangle(pts, &edges, &tris, true, &vd);
    EXPECT_EQ(edges, (std::vector<DelaunayEdge>{{7, 8}})) << n;
    EXPECT_EQ(tris.size(), 1u) << n;
    EXPECT_TRUE(vd.vertices.empty() && vd.edges.empty() && vd.rays.empty() && vd.cells.empty()) << n;
  }
}

TEST(RunTriangle, TwoPointsGiveTheirBisector) {
  std::vector<Coord> pts{{0, 0, 0}, {2, 0, 0}};
  std::vector<DelaunayEdge> edges;
  std::vector<DelaunayTriangle> tris;
  VoronoiDiagram vd;
  runTriangle(pts, &edges, &tris, true, &vd);
  EXPECT_EQ(edges, (std::vector<DelaunayEdge>{{0, 1}}));
  EXPECT_TRUE(tris.empty());
  ASSERT_EQ(vd.vertices.size(), 1u);
  expectCoord(vd.vertices[0], 1, 0, "midpoint");
  EXPECT_TRUE(vd.edges.empty());
  ASSERT_EQ(vd.rays.size(), 2u);
  EXPECT_EQ(vd.rays[0].p, 0u);
  expectCoord(vd.rays[0].v, 0, -1, "first ray");
  EXPECT_EQ(vd.rays[1].p, 0u);
  expectCoord(vd.rays[1].v, 0, 1, "second ray");
  ASSERT_EQ(vd.cells.size(), 2u);
  EXPECT_EQ(vd.cells[0].vertices, std::vector<unsigned>{0});
  EXPECT_EQ(vd.cells[0].rays, (std::vector<unsigned>{0, 1}));
  EXPECT_EQ(vd.cells[1].vertices, std::vector<unsigned>{0});
  EXPECT_EQ(vd.cells[1].rays, (std::vector<unsigned>{1, 0}));
}

TEST(RunTriangle, TwoCoincidentPointsGiveZeroRays) {
  std::vector<Coord> pts{{1, 1, 0}, {1, 1, 0}};
  VoronoiDiagram vd;
  runTriangle(pts, nullptr, nullptr, false, &vd);
  ASSERT_EQ(vd.rays.size(), 2u);
  for (const auto& r : vd.rays) EXPECT_EQ(r.v.norm(), 0.f);
}

// Points without a triangle: collinear ones (Triangle's own answer) and
// points all at one place (which would crash Triangle) give the same.
TEST(RunTriangle, PointsWithoutATriangleGiveEmptyCells) {
  const std::vector<std::vector<Coord>> cases = {
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
      {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}},
      std::vector<Coord>(5, Coord(2, 3, 0)),
  };
  for (const auto& pts : cases) {
    std::vector<DelaunayEdge> edges;
    std::vector<DelaunayTriangle> tris;
    VoronoiDiagram vd;
    runTriangle(pts, &edges, &tris, true, &vd);
    EXPECT_TRUE(edges.empty() && tris.empty()) << pts.size();
    EXPECT_TRUE(vd.vertices.empty() && vd.rays.empty() && vd.edges.empty()) << pts.size();
    ASSERT_EQ(vd.cells.size(), pts.size());
    for (const auto& c : vd.cells) EXPECT_TRUE(c.vertices.empty() && c.rays.empty());
  }
}

TEST(RunTriangle, ThreePointsWithOnlyTrianglesGiveOneCounterClockwiseTriangle) {
  std::vector<Coord> pts{{0, 0, 0}, {0, 2, 0}, {2, 0, 0}};
  std::vector<DelaunayTriangle> tris;
  runTriangle(pts, nullptr, &tris, false, nullptr);
  ASSERT_EQ(tris.size(), 1u);
  std::vector<Coord> ring{pts[tris[0][0]], pts[tris[0][1]], pts[tris[0][2]]};
  EXPECT_EQ(std::set<unsigned>(tris[0].begin(), tris[0].end()), (std::set<unsigned>{0, 1, 2}));
  EXPECT_GT(signedArea(ring), 0);
  // Calling again appends, never clears.
  runTriangle(pts, nullptr, &tris, false, nullptr);
  ASSERT_EQ(tris.size(), 2u);
  EXPECT_EQ(tris[1], tris[0]);
}

TEST(RunTriangle, EdgeListIsEveryTriangleSideOnce) {
  std::vector<Coord> pts = jitteredLattice(3);
  std::vector<DelaunayEdge> edges;
  std::vector<DelaunayTriangle> tris;
  runTriangle(pts, &edges, &tris, false, nullptr);
  std::set<DelaunayEdge> sides, listed;
  for (const auto& t : tris)
    for (int k = 0; k < 3; ++k) {
      unsigned a = t[k], b = t[(k + 1) % 3];
      sides.insert({std::min(a, b), std::max(a, b)});
    }
  for (const auto& e : edges) listed.insert({std::min(e.first, e.second), std::max(e.first, e.second)});
  EXPECT_EQ(listed.size(), edges.size()) << "an edge listed twice";
  EXPECT_EQ(listed, sides);
  // Euler for a triangulated point set: E = 3n - 3 - h, T = 2n - 2 - h.
  EXPECT_EQ(edges.size() - tris.size(), pts.size() - 1);
}

TEST(RunTriangle, VoronoiEdgesOnlyOnRequestRaysAlways) {
  std::vector<Coord> pts = jitteredLattice(5);
  VoronoiDiagram with, without;
  runTriangle(pts, nullptr, nullptr, true, &with);
  runTriangle(pts, nullptr, nullptr, false, &without);
  EXPECT_FALSE(with.edges.empty());
  EXPECT_TRUE(without.edges.empty());
  EXPECT_EQ(with.rays.size(), without.rays.size());
  EXPECT_FALSE(with.rays.empty());
  for (const auto& r : with.rays) EXPECT_NEAR(r.v.norm(), 1.f, 1e-6f);
}

// Every site of a triangle gets a cell: a closed one for an interior site
// (one vertex per triangle of its fan, counter-clockwise, starting at its
// lowest-numbered triangle), an open one for a hull site (two rays, a chain of
// neighbouring fan triangles from one hull triangle to the other); a site in no
// triangle (here a duplicate, which Triangle drops) keeps an empty cell.
TEST(VoronoiCells, ClosedOpenAndEmptyCells) {
  for (uint64_t seed : {1u, 2u, 3u, 4u}) {
    std::vector<Coord> pts = jitteredLattice(seed);
    pts.push_back(pts[14]);  // in no triangle
    std::vector<DelaunayTriangle> tris;
    runTriangle(pts, nullptr, &tris, false, nullptr);
    VoronoiDiagram vd;
    runTriangle(pts, nullptr, nullptr, true, &vd);
    ASSERT_EQ(vd.cells.size(), pts.size());
    ASSERT_EQ(vd.vertices.size(), tris.size());

    std::vector<std::vector<unsigned>> fan(pts.size());
    for (unsigned t = 0; t < tris.size(); ++t)
      for (unsigned s : tris[t]) fan[s].push_back(t);
    // Hull sides: sides of exactly one triangle.
    std::multiset<std::pair<unsigned, unsigned>> sideCount;
    for (const auto& t : tris)
      for (int k = 0; k < 3; ++k)
        sideCount.insert({std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3])});
    auto shareSideAt = [&](unsigned site, unsigned t1, unsigned t2) {
      int shared = 0;
      for (unsigned a : tris[t1])
        for (unsigned b : tris[t2]) shared += a == b && a != site;
      return shared == 1 && std::count(tris[t1].begin(), tris[t1].end(), site) == 1 &&
             std::count(tris[t2].begin(), tris[t2].end(), site) == 1;
    };
    auto hasHullSideAt = [&](unsigned site, unsigned t) {
      for (unsigned o : tris[t])
        if (o != site && sideCount.count({std::min(site, o), std::max(site, o)}) == 1) return true;
      return false;
    };

    int closed = 0, open = 0;
    for (unsigned s = 0; s < pts.size(); ++s) {
      const auto& cell = vd.cells[s];
      if (fan[s].empty()) {
        EXPECT_TRUE(cell.vertices.empty() && cell.rays.empty()) << "site " << s;
        continue;
      }
      EXPECT_EQ(std::set<unsigned>(cell.vertices.begin(), cell.vertices.end()),
                std::set<unsigned>(fan[s].begin(), fan[s].end()))
          << "site " << s;
      EXPECT_EQ(cell.vertices.size(), fan[s].size()) << "site " << s;
      const size_t k = cell.vertices.size();
      bool onHull = false;
      for (unsigned t : fan[s]) onHull |= hasHullSideAt(s, t);
      if (!onHull) {
        ++closed;
        EXPECT_TRUE(cell.rays.empty()) << "site " << s;
        EXPECT_GT(signedArea(cellRing(vd, cell)), 0) << "site " << s;
        EXPECT_TRUE(cell.vertices.front() == fan[s].front() || cell.vertices.back() == fan[s].front())
            << "site " << s;
        for (size_t i = 0; i < k; ++i)
          EXPECT_TRUE(shareSideAt(s, cell.vertices[i], cell.vertices[(i + 1) % k])) << "site " << s;
        continue;
      }
      ++open;
      ASSERT_EQ(cell.rays.size(), 2u) << "site " << s;
      EXPECT_TRUE(hasHullSideAt(s, cell.vertices.front()) && hasHullSideAt(s, cell.vertices.back()))
          << "site " << s;
      for (size_t i = 0; i + 1 < k; ++i)
        EXPECT_TRUE(shareSideAt(s, cell.vertices[i], cell.vertices[i + 1])) << "site " << s;
      EXPECT_EQ(vd.rays[cell.rays[0]].p, cell.vertices.front()) << "site " << s;
      EXPECT_EQ(vd.rays[cell.rays[1]].p, cell.vertices.back()) << "site " << s;
      // Closed far out along both rays, the cell runs counter-clockwise
      // around its site.
      const float far = 1000;
      std::vector<Coord> ring{vd.vertices[cell.vertices.front()] + vd.rays[cell.rays[0]].v * far};
      for (const Coord& c : cellRing(vd, cell)) ring.push_back(c);
      ring.push_back(vd.vertices[cell.vertices.back()] + vd.rays[cell.rays[1]].v * far);
      EXPECT_GT(signedArea(ring), 0) << "site " << s;
    }
    EXPECT_GE(closed, 9) << seed;
    EXPECT_GE(open, 4) << seed;
  }
}

TEST(VoronoiCells, SingleTriangleGivesEachSiteBothItsRays) {
  std::vector<Coord> pts{{0, 0, 0}, {4, 0, 0}, {1, 3, 0}};
  VoronoiDiagram vd;
  runTriangle(pts, nullptr, nullptr, false, &vd);
  ASSERT_EQ(vd.vertices.size(), 1u);
  ASSERT_EQ(vd.rays.size(), 3u);
  for (unsigned s = 0; s < 3; ++s) {
    EXPECT_EQ(vd.cells[s].vertices, std::vector<unsigned>{0}) << s;
    ASSERT_EQ(vd.cells[s].rays.size(), 2u) << s;
    // The two rays are those perpendicular to the two sides at the site.
    for (unsigned r : vd.cells[s].rays) {
      const Coord& v = vd.rays[r].v;
      bool perpendicularToASideAtS = false;
      for (unsigned o = 0; o < 3; ++o)
        if (o != s) perpendicularToASideAtS |= std::fabs(dot(pts[o] - pts[s], v)) < 1e-5f;
      EXPECT_TRUE(perpendicularToASideAtS) << s;
    }
  }
}

// ---- the tracer on hand-made records

namespace {

// A hand-made triangle record: corners a, b, c and neighbours bc, ca, ab
// (the triangles across the sides opposite a, b and c) of each triangle.
struct Record {
  std::vector<int> corners, neighbours;
  triangulateio tri{};
  Record(std::vector<int> c, std::vector<int> n) : corners(std::move(c)), neighbours(std::move(n)) {
    tri.trianglelist = corners.data();
    tri.neighborlist = neighbours.data();
    tri.numberoftriangles = int(corners.size() / 3);
  }
  Record(const Record&) = delete;  // tri points into this record's vectors
};

// A closed fan of six triangles around site 0 (ring sites 1..6), numbered
// counter-clockwise: triangle k = (0, k+1, k+2 wrapping), its neighbour across
// (k+2, 0) is k+1 and across (0, k+1) is k-1; the ring sides are hull sides.
Record fanAroundSite0() {
  std::vector<int> corners, neighbours;
  for (int k = 0; k < 6; ++k) {
    corners.insert(corners.end(), {0, k + 1, (k + 1) % 6 + 1});
    neighbours.insert(neighbours.end(), {-1, (k + 1) % 6, (k + 5) % 6});
  }
  return Record(corners, neighbours);
}

}  // namespace

TEST(TraceCell, ClosedCellIsStoredCounterClockwiseWhicheverWayItWasWalked) {
  // The tracer walks the fan in triangle order 0, 1, ..., 5; the vertex
  // positions make that walk turn left (kept) or right (reversed).
  for (double sense : {1.0, -1.0}) {
    Record fan = fanAroundSite0();
    VoronoiDiagram vd;
    for (int k = 0; k < 6; ++k)
      vd.vertices.emplace_back(float(std::cos(sense * k * M_PI / 3)), float(std::sin(sense * k * M_PI / 3)),
                               0.f);
    std::vector<int> triToRay(18, -1);
    VoronoiDiagram::Cell cell;
    std::ostringstream notes;
    traceCell(0, 0, 1, fan.tri, cell, triToRay, vd, notes);
    EXPECT_EQ(notes.str(), "") << sense;
    std::vector<unsigned> walk{0, 1, 2, 3, 4, 5};
    if (sense < 0) std::reverse(walk.begin(), walk.end());
    EXPECT_EQ(cell.vertices, walk) << sense;
    EXPECT_TRUE(cell.rays.empty());
    EXPECT_GT(signedArea(cellRing(vd, cell)), 0) << sense;
  }
}

// An inconsistent record whose walk around site 0 cycles through triangles
// 1, 2, 3 without coming back to 0 or leaving the hull: the walk stops after
// as many steps as there are triangles and says so.
TEST(CounterclockwiseTraversal, AWalkThatNeverClosesStops) {
  Record rec({0, 7, 8, 0, 7, 8, 0, 7, 8, 0, 7, 8}, {-1, 1, -1, /**/ 2, 2, 0, /**/ -1, 3, 1, /**/ -1, 1, 2});
  VoronoiDiagram vd;
  vd.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  int cur = 0, next = 1;
  std::vector<unsigned> visited;
  std::ostringstream err;
  counterclockwiseTraversal(0, cur, next, rec.tri, visited, vd, err);
  EXPECT_LE(visited.size(), 5u);
  EXPECT_NE(err.str().find("did not close"), std::string::npos);
}

TEST(GetUnvisited, TurnsAroundTheSiteAwayFromWhereItCameFrom) {
  Record rec({10, 11, 12}, {20, 21, 22});
  struct Case {
    int site, from, expected;
  } cases[] = {
      {10, 22, 21}, {10, 21, 22},  // a: between ab and ca
      {11, 22, 20}, {11, 20, 22},  // b: between ab and bc
      {12, 20, 21},                // c: from bc to ca
      {12, 21, 20},                // c: from ca, the fallback bc
      {99, 22, 20},                // not a corner: the fallback bc
  };
  for (const Case& c : cases)
    EXPECT_EQ(getUnvisited(c.site, c.from, 0, rec.tri), c.expected) << c.site << "/" << c.from;
}

TEST(SetInfiniteEdges, TwoHullSidesGiveTwoRaysAHullSideWithoutRayGivesNone) {
  // One triangle, all three sides on the hull; site 0 is corner a, whose
  // sides are ab (entry 2) and ca (entry 1).
  Record rec({0, 1, 2}, {-1, -1, -1});
  VoronoiDiagram vd;
  vd.rays = {{0, Coord(1, 0, 0)}, {0, Coord(0, 1, 0)}, {0, Coord(-1, 0, 0)}};

  VoronoiDiagram::Cell both;
  setInfiniteEdges(0, 0, rec.tri, both, {7, 1, 0}, vd);
  // ab's ray (0, along +x) is collected first; ca's (1, along +y) lies
  // counter-clockwise of it and so comes first.
  EXPECT_EQ(both.rays, (std::vector<unsigned>{1, 0}));

  VoronoiDiagram::Cell one;
  setInfiniteEdges(0, 0, rec.tri, one, {7, -1, 2}, vd);
  EXPECT_EQ(one.rays, std::vector<unsigned>{2});

  VoronoiDiagram::Cell none;
  setInfiniteEdges(0, 0, rec.tri, none, {7, -1, -1}, vd);
  EXPECT_TRUE(none.rays.empty());
}

TEST(InitTriToRay, EachRayGoesToTheHullSideItCrosses) {
  std::vector<Coord> pts{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
  Record rec({0, 1, 2}, {-1, -1, -1});
  VoronoiDiagram vd;
  // Outward normals of ab (down), bc (up-right) and ca (left).
  vd.rays = {{0, Coord(0, -1, 0)}, {0, Coord(0.70710678f, 0.70710678f, 0)}, {0, Coord(-1, 0, 0)}};
  std::vector<int> triToRay{5, 5};
  initTriToRay(triToRay, pts, rec.tri, vd);
  EXPECT_EQ(triToRay, (std::vector<int>{1, 2, 0}));  // bc, ca, ab
}

TEST(ReverseCellOrder, ReversesVerticesAndSwapsRays) {
  VoronoiDiagram::Cell c{{1, 2, 3}, {4, 5}};
  reverseCellOrder(c);
  EXPECT_EQ(c.vertices, (std::vector<unsigned>{3, 2, 1}));
  EXPECT_EQ(c.rays, (std::vector<unsigned>{5, 4}));
  VoronoiDiagram::Cell closed{{1, 2}, {}};
  reverseCellOrder(closed);
  EXPECT_EQ(closed.vertices, (std::vector<unsigned>{2, 1}));
}

// Neighbour k of a triangle is the one triangle across its side opposite
// corner k (-1 on the hull), and asking for them changes no triangle.
TEST(RunTriangle, NeighboursAreTheTrianglesAcrossEachSide) {
  for (uint64_t seed : {3u, 8u}) {
    const std::vector<Coord> pts = jitteredLattice(seed);
    std::vector<DelaunayTriangle> plain, tris;
    std::vector<DelaunayNeighbours> neighbours;
    runTriangle(pts, nullptr, &plain, false, nullptr);
    runTriangle(pts, nullptr, &tris, false, nullptr, &neighbours);
    ASSERT_EQ(tris, plain);
    ASSERT_EQ(neighbours.size(), tris.size());
    std::map<std::pair<unsigned, unsigned>, std::vector<int>> holders;
    auto side = [&](size_t t, int k) {
      unsigned p = tris[t][(k + 1) % 3], q = tris[t][(k + 2) % 3];
      return std::pair{std::min(p, q), std::max(p, q)};
    };
    for (size_t t = 0; t < tris.size(); ++t)
      for (int k = 0; k < 3; ++k) holders[side(t, k)].push_back(int(t));
    for (size_t t = 0; t < tris.size(); ++t)
      for (int k = 0; k < 3; ++k) {
        const std::vector<int>& h = holders[side(t, k)];
        ASSERT_LE(h.size(), 2u);
        const int across = h.size() == 2 ? h[0] + h[1] - int(t) : -1;
        EXPECT_EQ(neighbours[t][k], across) << "seed " << seed << ", triangle " << t << ", side " << k;
      }
  }
}
