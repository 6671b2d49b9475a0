// The map validator catches the faults it is there for.
#include "tests/support/map_check.h"

#include <gtest/gtest.h>

#include <memory>

#include "host/graph.h"

using namespace orv;
using map_check::Problems;
using map_check::Ring;

namespace {

// A root with two children whose regions are given.
struct TwoRegions {
  std::unique_ptr<Graph> g{newGraph()};
  CoordVectorProperty* polys = g->getLocalProperty<CoordVectorProperty>("viewPolygonCoords");
  node root = g->addNode(), left = g->addNode(), right = g->addNode();
  TwoRegions(const Ring& r, const Ring& a, const Ring& b) {
    g->addEdge(root, left);
    g->addEdge(root, right);
    polys->setNodeValue(root, r);
    polys->setNodeValue(left, a);
    polys->setNodeValue(right, b);
  }
  Problems check() {
    map_check::RegionCheck c;
    c.polygons = polys;
    return map_check::checkRegions(g.get(), c);
  }
};

const Ring kLeft = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
const Ring kRight = {{1, 0}, {1, 1}, {2, 1}, {2, 0}};
const Ring kBoth = {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {2, 0}, {1, 0}};

}  // namespace

TEST(MapCheck, RegionFaultsAreFound) {
  struct Case {
    const char* what;
    Ring root, left, right;
    const char* mentions;  // empty: no problem
  };
  const Case cases[] = {
      {"a sound pair of squares", kBoth, kLeft, kRight, ""},
      {"a counter-clockwise ring", kBoth, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, kRight, "counter-clockwise"},
      {"a bow tie", kBoth, {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, kRight, "not simple"},
      {"a collinear extra point is fine",
       {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {2, 0}, {1.5f, 0}, {1, 0}},
       kLeft,
       kRight,
       ""},
      {"a spike out and back",
       kBoth,
       {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0.5f, 0}, {0.5f, -1}, {0.5f, 0}},
       kRight,
       "not simple"},
      {"a fold back along a side",
       kBoth,
       {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0.5f, 0}, {0.8f, 0}},
       kRight,
       "not simple"},
      {"a repeated point", kBoth, {{0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 0}}, kRight, "repeated point"},
      {"a dropped child ring", kLeft, kLeft, kRight, "children's areas"},
      {"overlapping siblings",
       {{0, 0}, {0, 1}, {1.5f, 1}, {1.5f, 0}},
       {{0, 0}, {0, 1}, {1, 1}, {1, 0}},
       {{0.5f, 0}, {0.5f, 0.5f}, {1.5f, 0.5f}, {1.5f, 0}},
       "overlap"},
      {"too few points", kBoth, {{0, 0}, {1, 1}}, kRight, "not a ring"},
  };
  for (const Case& c : cases) {
    TwoRegions t(c.root, c.left, c.right);
    Problems p = t.check();
    std::string all;
    for (const std::string& s : p) all += s + "\n";
    if (*c.mentions == 0)
      EXPECT_TRUE(p.empty()) << c.what << ":\n" << all;
    else
      EXPECT_NE(all.find(c.mentions), std::string::npos) << c.what << ":\n" << all;
  }
}

TEST(MapCheck, FacesAndCrossings) {
  // A square with both diagonals: as drawn they cross; with a centre node
  // splitting them the mesh is four triangles.
  std::unique_ptr<Graph> g(newGraph());
  auto* l = g->getLocalProperty<LayoutProperty>("viewLayout");
  std::vector<node> sq;
  for (Coord p : {Coord(0, 0), Coord(2, 0), Coord(2, 2), Coord(0, 2)}) {
    sq.push_back(g->addNode());
    l->setNodeValue(sq.back(), p);
  }
  for (int i = 0; i < 4; ++i) g->addEdge(sq[i], sq[(i + 1) % 4]);
  edge d1 = g->addEdge(sq[0], sq[2]);
  g->addEdge(sq[1], sq[3]);
  l->computeEmbedding(g.get());
  EXPECT_EQ(map_check::crossingEdges(g.get(), l).size(), 1u);

  g->delEdge(d1, true);
  l->computeEmbedding(g.get());
  map_check::FaceCount f = map_check::innerFaces(g.get(), l);
  EXPECT_EQ(f.triangles, 2u);
  EXPECT_EQ(f.others, 0u);
  EXPECT_EQ(f.outer, 1u);
  EXPECT_TRUE(map_check::crossingEdges(g.get(), l).empty());
}

TEST(MapCheck, LabelPathFaultsAreFound) {
  struct Case {
    const char* what;
    Ring path;
    std::vector<double> sizes;
    const char* mentions;
  };
  const Case cases[] = {
      {"a path inside", {{0.2f, 0.5f}, {0.8f, 0.5f}}, {1, 1}, ""},
      {"a path leaving the region", {{0.2f, 0.5f}, {1.5f, 0.5f}}, {1, 1}, "outside the region"},
      {"a size missing", {{0.2f, 0.5f}, {0.8f, 0.5f}}, {1}, "label sizes"},
  };
  for (const Case& c : cases) {
    TwoRegions t(kBoth, kLeft, kRight);
    t.g->getLocalProperty<CoordVectorProperty>("viewLabelPaths")->setNodeValue(t.left, c.path);
    t.g->getLocalProperty<DoubleVectorProperty>("viewLabelPathsSize")->setNodeValue(t.left, c.sizes);
    std::string all;
    for (const std::string& s : map_check::checkLabelPaths(t.g.get(), t.g.get())) all += s + "\n";
    if (*c.mentions == 0)
      EXPECT_EQ(all, "") << c.what;
    else
      EXPECT_NE(all.find(c.mentions), std::string::npos) << c.what << ":\n" << all;
  }
}
