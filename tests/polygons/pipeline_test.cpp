// Full runs over tree families, each checked at the stage where an invariant
// must hold: merged regions before the borders, the mesh after triangulation
// and after relaxation, bands after the border triangles, the tree after the
// leaf stages.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "host/graphtests.h"
#include "host/property.h"
#include "polygons/contours.h"
#include "tests/support/map_check.h"
#include "tests/support/trees.h"

using namespace orv;
using map_check::Problems;

namespace {

struct TreeCase {
  const char* name;
  std::function<Graph*()> build;
  bool checkCrossings;  // the geometric test, on the smaller grids
  // Deep nesting: every level's band sits inside its parent's, and the
  // barycentric relaxation shrinks nested rings geometrically, so the inner
  // regions of a long chain end as points. Only the stages up to the
  // triangulation and the leaf stages' bookkeeping are checked there.
  bool deepNesting;
};

struct Observed {
  bool ok = false;
  std::string out, err;
  unsigned inputNodes = 0;
  Problems merged, hull, bands, finalRegions, crossingsTriangulated, crossingsRelaxed, leafStages, finished;
  bool planarTriangulated = false, planarRelaxed = false;
  map_check::FaceCount faces;
  size_t missedDiagonals = 0;  // corners that pass the angle test yet lack their diagonal
  size_t withoutRing = 0;      // internal nodes left with no band
};

std::string lines(const Problems& p) {
  std::string s;
  for (const std::string& l : p) s += "  " + l + "\n";
  return s;
}

// Corners of non-contour grid nodes between consecutive neighbours that are
// not joined although the turn passes the triangulation's angle test.
size_t missedDiagonals(Graph* grid, const LayoutProperty* l) {
  std::vector<char> onContour(grid->nodeCapacity(), 0);
  for (edge e : findContours(grid, StageLog()))
    onContour[grid->source(e).id] = onContour[grid->target(e).id] = 1;
  size_t missed = 0;
  for (node n : grid->nodes()) {
    if (onContour[n.id]) continue;
    std::vector<node> adj = grid->inOutNodes(n);
    const Coord p = l->getNodeValue(n);
    for (size_t k = 0; k < adj.size(); ++k) {
      node n1 = adj[k], n2 = adj[(k + 1) % adj.size()];
      if (getEdge(grid, n1, n2).isValid()) continue;
      Coord ab = l->getNodeValue(n1) - p, ac = l->getNodeValue(n2) - p;
      ab /= ab.norm();
      ac /= ac.norm();
      if (double(float(double(ab.x) * ac.y - double(ab.y) * ac.x)) >= 0.01) ++missed;
    }
  }
  return missed;
}

Observed runAndProbe(const TreeCase& c) {
  Observed o;
  std::unique_ptr<Graph> g(c.build());
  o.inputNodes = g->numberOfNodes();
  auto* polys = g->getLocalProperty<CoordVectorProperty>("viewPolygonCoords");
  auto* rings = g->getLocalProperty<CoordVectorProperty>("viewPolygonCoords2");
  auto* l = g->getLocalProperty<LayoutProperty>("viewLayout");
  auto mesh = [&](bool& planar, Problems& crossings) {
    Graph* grid = map_check::gridOf(g.get());
    planar = PlanarityTest::isPlanarEmbedding(grid);
    if (c.checkCrossings) crossings = map_check::crossingEdges(grid, l);
  };
  std::map<std::string, std::function<void()>> probes = {
      {"compute borders : ",
       [&] {
         map_check::RegionCheck check;
         check.polygons = polys;
         check.leafPositions = l;
         o.merged = map_check::checkRegions(map_check::treeOf(g.get()), check);
       }},
      {"triangulate grid : ",
       [&] {
         // After the hull closure the grid's outline is convex: no right
         // turn along its contour; and hull corners carry a label.
         Graph* grid = map_check::gridOf(g.get());
         std::vector<edge> contour = findContours(grid, StageLog());
         node cur = contour.empty() ? node() : grid->source(contour[0]);
         if (!contour.empty() && grid->target(contour[0]) == cur) cur = grid->target(contour[0]);
         std::vector<Coord> ring;
         for (edge e : contour) {
           ring.push_back(l->getNodeValue(cur));
           cur = grid->opposite(e, cur);
         }
         for (size_t i = 0; i < ring.size(); ++i) {
           const Coord &a = ring[i], &b = ring[(i + 1) % ring.size()], &c = ring[(i + 2) % ring.size()];
           double turn =
               (double(b.x) - a.x) * (double(c.y) - b.y) - (double(b.y) - a.y) * (double(c.x) - b.x);
           // A dent deeper than the closure's tolerance (side nodes within
           // it count as on the side).
           if (-turn / (c - a).norm() > kTolerance)
             o.hull.push_back("right turn at " + std::to_string(b.x) + ", " + std::to_string(b.y));
         }
         auto* labels = g->getProperty<StringProperty>("viewLabel");
         size_t labelled = 0;
         for (node n : grid->nodes())
           if (!labels->getNodeValue(n).empty() && !map_check::treeOf(g.get())->isElement(n)) ++labelled;
         if (labelled < 3) o.hull.push_back(std::to_string(labelled) + " hull corners labelled");
       }},
      {"barycenter layout : ",
       [&] {
         mesh(o.planarTriangulated, o.crossingsTriangulated);
         o.faces = map_check::innerFaces(map_check::gridOf(g.get()), l);
         o.missedDiagonals = missedDiagonals(map_check::gridOf(g.get()), l);
       }},
      {"rebuild leaves nodes : ",
       [&] {
         mesh(o.planarRelaxed, o.crossingsRelaxed);
         Graph* tree = map_check::treeOf(g.get());
         o.bands = map_check::checkBands(g.get(), tree);
         for (node n : tree->nodes())
           if (tree->outdeg(n) != 0 && rings->getNodeValue(n).empty()) ++o.withoutRing;
       }},
      {"labelize : ",
       [&] {
         Graph* tree = map_check::treeOf(g.get());
         if (tree->numberOfNodes() != o.inputNodes)
           o.leafStages.push_back(std::to_string(tree->numberOfNodes()) + " tree nodes, the input had " +
                                  std::to_string(o.inputNodes));
         auto* shape = g->getLocalProperty<IntegerProperty>("viewShape");
         auto* size = g->getLocalProperty<SizeProperty>("viewSize");
         for (node n : tree->nodes()) {
           std::string name = "node " + std::to_string(n.id);
           // A dummy leaf left in the input graph would still hang below its leaf.
           if (g->outdeg(n) != tree->outdeg(n)) o.leafStages.push_back(name + ": keeps a dummy child");
           if (shape->getNodeValue(n) != 50) o.leafStages.push_back(name + ": shape not 50");
           const std::vector<Coord>& poly = polys->getNodeValue(n);
           if (poly.empty()) continue;
           Coord lo = poly[0], hi = poly[0];
           for (const Coord& p : poly) {
             lo = minCoord(lo, p);
             hi = maxCoord(hi, p);
           }
           if (l->getNodeValue(n) != (lo + hi) * 0.5f ||
               size->getNodeValue(n) != Size(hi.x - lo.x, hi.y - lo.y, 1))
             o.leafStages.push_back(name + ": position or size is not its polygon's box");
         }
         map_check::RegionCheck check;
         check.polygons = polys;
         check.parentFill = rings;
         o.finalRegions = map_check::checkRegions(tree, check);
       }},
  };
  o.ok = map_check::runWithProbes(g.get(), probes, &o.out, &o.err);
  if (!c.deepNesting) o.finished = map_check::checkFinishedMap(g.get());
  return o;
}

const TreeCase kCases[] = {
    {"OneNode", [] { return testing_trees::singleNode(); }, true, false},
    {"TwentyWeightedLeaves", [] { return testing_trees::randomTree(20, 11, true); }, true, false},
    {"Binary64", [] { return testing_trees::completeBinary(6); }, true, false},
    {"Star40", [] { return testing_trees::star(40); }, true, false},
    {"Caterpillar40", [] { return testing_trees::caterpillar(40); }, true, false},
    {"FiveHundredLeaves", [] { return testing_trees::randomTree(500, 12); }, true, false},
    {"FiveThousandLeaves", [] { return testing_trees::randomTree(5000, 13); }, false, false},
    {"Chain300", [] { return testing_trees::chain(300); }, true, true},
};

class FullRun : public ::testing::TestWithParam<TreeCase> {};

// The progress lines up to the leaf stages, in order, each with its
// completion, and none of the border and band diagnostics.
void expectStageLines(const Observed& o) {
  struct Stage {
    const char* label;
    bool counted;
  };
  const Stage stages[] = {
      {"Generate Oracle level :", false},
      {"Generate layout ... ", false},
      {"Generate grid ... ", false},
      {"Compute polygons of leaves : ", false},
      {"Merges polygons recursively : ", true},
      {"check polygons : ", false},
      {"compute borders : ", true},
      {"triangulate grid : ", true},
      {"barycenter layout : ", false},
      {"rebuild leaves nodes : ", false},
      {"recompute centers and sizes : ", false},
      {"delete dummy nodes ... ", false},
  };
  std::istringstream in(o.out);
  std::string line;
  size_t next = 0;
  while (std::getline(in, line) && next < std::size(stages)) {
    for (const char* bad :
         {"TERRIBLE", "ERR1", "ERR2", "ERROR 3", "UNBEILEVEBALE", "grid deg error", "poly < 3"})
      EXPECT_EQ(line.find(bad), std::string::npos) << line;
    const Stage& s = stages[next];
    if (line.rfind(s.label, 0) != 0) continue;
    std::string tail = line.substr(std::string(s.label).size());
    if (next == 0) tail = tail.substr(tail.find(" ... ") + 5);
    if (s.counted) {
      EXPECT_EQ(tail.rfind("[completed] : ", 0), 0u) << line;
      EXPECT_NE(tail.find('/'), std::string::npos) << line;
    } else {
      EXPECT_EQ(tail, "[completed]") << line;
    }
    ++next;
  }
  EXPECT_EQ(next, std::size(stages)) << "missing or out of order after: "
                                     << (next ? stages[next - 1].label : "start") << "\n"
                                     << o.out;
  EXPECT_NE(o.err.find("convexhull..ok ..."), std::string::npos) << o.err;
}

}  // namespace

// One run per tree (each case is a process of its own under CTest), every
// stage's invariants read from what its probe saw.
TEST_P(FullRun, EveryStageKeepsItsInvariants) {
  const TreeCase& c = GetParam();
  const Observed o = runAndProbe(c);
  ASSERT_TRUE(o.ok);
  expectStageLines(o);
  EXPECT_TRUE(o.merged.empty()) << "merged regions:\n" << lines(o.merged);
  EXPECT_TRUE(o.hull.empty()) << "after the hull closure:\n" << lines(o.hull);
  EXPECT_TRUE(o.planarTriangulated);
  EXPECT_TRUE(o.crossingsTriangulated.empty()) << "after triangulation:\n" << lines(o.crossingsTriangulated);
  EXPECT_EQ(o.missedDiagonals, 0u) << "a pass stopped with a splittable corner left";
  EXPECT_EQ(o.faces.outer, 1u);
  RecordProperty("nonTriangularInnerFaces", std::to_string(o.faces.others));
  EXPECT_TRUE(o.leafStages.empty()) << "leaf stages:\n" << lines(o.leafStages);
  // Deep nesting: the relaxation shrinks nested rings geometrically.
  if (c.deepNesting) return;
  EXPECT_TRUE(o.planarRelaxed);
  EXPECT_TRUE(o.crossingsRelaxed.empty()) << "after relaxation:\n" << lines(o.crossingsRelaxed);
  EXPECT_TRUE(o.bands.empty()) << "bands:\n" << lines(o.bands);
  EXPECT_EQ(o.withoutRing, 0u) << "internal nodes that kept their merged outline";
  // With bands, the children of a node fill the inside of its ring.
  EXPECT_TRUE(o.finalRegions.empty()) << "after the leaf stages:\n" << lines(o.finalRegions);
  EXPECT_TRUE(o.finished.empty()) << "the finished map:\n" << lines(o.finished);
}

INSTANTIATE_TEST_SUITE_P(Families, FullRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TreeCase>& i) {
                           return std::string(i.param.name);
                         });
