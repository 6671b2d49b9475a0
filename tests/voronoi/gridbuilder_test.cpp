// The grid graph of sites and circumcentres, and getCenter.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "host/property.h"
#include "tests/support/trees.h"
#include "voronoi/triangulation.h"
#include "voronoi/voronoigrid.h"

using namespace orv;

namespace {

// A graph with one node per point, placed in "viewLayout", and every
// "nodetype" value (nodes and edges) set to 5 beforehand.
struct Sites {
  std::unique_ptr<Graph> g{newGraph()};
  LayoutProperty* layout = g->getProperty<LayoutProperty>("viewLayout");
  DoubleProperty* nodetype = g->getProperty<DoubleProperty>("nodetype");
  std::vector<node> sites;
  explicit Sites(const std::vector<Coord>& points) {
    for (const Coord& p : points) {
      sites.push_back(g->addNode());
      layout->setNodeValue(sites.back(), p);
    }
    if (sites.size() >= 2) g->addEdge(sites[0], sites[1]);
    nodetype->setAllNodeValue(5);
    nodetype->setAllEdgeValue(5);
  }
  bool isSite(node n) const { return n.id < sites.size(); }
};

double dist(const Coord& a, const Coord& b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

}  // namespace

TEST(ComputeVoronoiDiagram, FewerThanThreeNodesAddNothingAndResetNodetype) {
  for (size_t n : {0u, 1u, 2u}) {
    Sites s(std::vector<Coord>(n, Coord(1, 2, 0)));
    const unsigned nodes = s.g->numberOfNodes(), edges = s.g->numberOfEdges();
    VoronoiGridBuilder::computeVoronoiDiagram(s.g.get());
    EXPECT_EQ(s.g->numberOfNodes(), nodes) << n;
    EXPECT_EQ(s.g->numberOfEdges(), edges) << n;
    for (node v : s.g->nodes()) EXPECT_EQ(s.nodetype->getNodeValue(v), 0) << n;
    for (edge e : s.g->edges()) EXPECT_EQ(s.nodetype->getEdgeValue(e), 0) << n;
  }
}

TEST(ComputeVoronoiDiagram, ThreeSitesGiveOneCircumcentreJoinedToEach) {
  Sites s({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
  VoronoiGridBuilder::computeVoronoiDiagram(s.g.get());
  ASSERT_EQ(s.g->numberOfNodes(), 4u);
  const node d = s.g->nodes().back();
  EXPECT_EQ(s.layout->getNodeValue(d), Coord(1, 1, 0));
  EXPECT_EQ(s.nodetype->getNodeValue(d), 8);
  EXPECT_EQ(s.g->numberOfEdges(), 1u + 3u);
  for (node site : s.sites) {
    edge e = s.g->existEdge(site, d);
    ASSERT_TRUE(e.isValid()) << "site edges run from the site";
    EXPECT_EQ(s.nodetype->getEdgeValue(e), 8);
    EXPECT_EQ(s.nodetype->getNodeValue(site), 0);
  }
  EXPECT_EQ(s.nodetype->getEdgeValue(s.g->existEdge(s.sites[0], s.sites[1])), 0);
}

TEST(ComputeVoronoiDiagram, QuadrilateralGivesTwoCircumcentresAndOneVoronoiEdge) {
  Sites s({{0, 0, 0}, {4, 0, 0}, {5, 3, 0}, {0, 2, 0}});
  VoronoiGridBuilder::computeVoronoiDiagram(s.g.get());
  ASSERT_EQ(s.g->numberOfNodes(), 6u);
  const node d0 = s.g->nodes()[4], d1 = s.g->nodes()[5];
  unsigned siteEdges = 0;
  for (edge e : s.g->edges())
    if (s.nodetype->getEdgeValue(e) == 8 && s.isSite(s.g->source(e))) ++siteEdges;
  EXPECT_EQ(siteEdges, 6u);
  EXPECT_TRUE(s.g->existEdge(d1, d0).isValid()) << "from the later triangle's node to the earlier one's";
  EXPECT_FALSE(s.g->existEdge(d0, d1).isValid());
  EXPECT_EQ(s.g->numberOfEdges(), 1u + 6u + 1u);
}

TEST(ComputeVoronoiDiagram, ASecondCallTakesTheFirstCallsNodesAsSites) {
  Sites s({{0, 0, 0}, {4, 0, 0}, {5, 3, 0}, {0, 2, 0}});
  VoronoiGridBuilder::computeVoronoiDiagram(s.g.get());
  const node firstCircumcentre = s.g->nodes()[4];
  std::vector<Coord> six;
  for (node n : s.g->nodes()) six.push_back(s.layout->getNodeValue(n));
  std::vector<DelaunayTriangle> tris;
  runTriangle(six, nullptr, &tris, false, nullptr);
  VoronoiGridBuilder::computeVoronoiDiagram(s.g.get());
  EXPECT_EQ(s.g->numberOfNodes(), 6u + tris.size());
  EXPECT_EQ(s.nodetype->getNodeValue(firstCircumcentre), 0);
}

// On an irregular point set: every Voronoi node is the circumcentre of the
// three sites it is joined to, and every interior Delaunay side gives exactly
// one Voronoi edge, from the later triangle's node to the earlier one's.
TEST(ComputeVoronoiDiagram, CircumcentresAndOneEdgePerInteriorSide) {
  testing_trees::Rng rng(9);
  std::vector<Coord> pts;
  for (int i = 0; i < 200; ++i) pts.emplace_back(float(rng.uniform() * 50), float(rng.uniform() * 30), 0.f);
  Sites s(pts);
  std::vector<DelaunayTriangle> tris;
  runTriangle(pts, nullptr, &tris, false, nullptr);
  VoronoiGridBuilder::computeVoronoiDiagram(s.g.get());
  ASSERT_EQ(s.g->numberOfNodes(), pts.size() + tris.size());
  size_t voronoiEdges = 0;
  for (node d : s.g->nodes()) {
    if (s.isSite(d)) continue;
    std::vector<node> corners;
    for (node w : s.g->inOutNodes(d))
      if (s.isSite(w)) corners.push_back(w);
    ASSERT_EQ(corners.size(), 3u);
    const Coord& c = s.layout->getNodeValue(d);
    const double r = dist(c, s.layout->getNodeValue(corners[0]));
    for (node w : corners) EXPECT_NEAR(dist(c, s.layout->getNodeValue(w)), r, 1e-4 * (1 + r)) << d.id;
  }
  for (edge e : s.g->edges()) {
    node a = s.g->source(e), b = s.g->target(e);
    if (s.isSite(a) || s.isSite(b)) continue;
    ++voronoiEdges;
    EXPECT_GT(a.id, b.id);
  }
  // Each interior side counts twice among the triangles' sides, a hull side once.
  std::vector<DelaunayEdge> edges;
  runTriangle(pts, &edges, nullptr, false, nullptr);
  const size_t hullSides = 2 * edges.size() - 3 * tris.size();
  EXPECT_EQ(voronoiEdges, edges.size() - hullSides);
}

TEST(GetCenter, CircumcentresOfRightAndGeneralTriangles) {
  struct Case {
    Coord a, b, c;
  } cases[] = {
      {{0, 0, 0}, {4, 0, 0}, {0, 2, 0}},  // horizontal then vertical chord
      {{0, 0, 0}, {0, 2, 0}, {4, 0, 0}},  // vertical then horizontal chord
      {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}},    {{1, 1, 0}, {5, 2, 0}, {2, 6, 0}},
      {{-3, 7, 0}, {10, -1, 0}, {4, 9, 0}},
  };
  for (const Case& c : cases) {
    Coord o = getCenter(c.a, c.b, c.c);
    EXPECT_EQ(o.z, 0.f);
    const double r = dist(o, c.a);
    EXPECT_NEAR(dist(o, c.b), r, 1e-5 * r);
    EXPECT_NEAR(dist(o, c.c), r, 1e-5 * r);
  }
  EXPECT_EQ(getCenter({0, 0, 0}, {4, 0, 0}, {0, 2, 0}), Coord(2, 1, 0));
  EXPECT_EQ(getCenter({0, 0, 0}, {2, 0, 0}, {0, 2, 0}), Coord(1, 1, 0));
}
