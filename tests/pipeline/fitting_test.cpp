// The map with "fitareas" on: every leaf's area follows its weight, the map
// stays valid, and its bytes depend neither on the run nor on the thread
// count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "host/parallel.h"
#include "host/property.h"
#include "tests/pipeline/finished_run.h"
#include "tests/support/catalogue.h"
#include "tests/support/map_check.h"
#include "tests/support/trees.h"

using namespace orv;

namespace {

struct Case {
  const char* name;
  std::function<Graph*()> build;
};

Graph* weightedStar(const std::vector<double>& weights) {
  Graph* g = testing_trees::star(unsigned(weights.size()));
  auto* size = g->getProperty<DoubleProperty>("size");
  size_t i = 0;
  for (node n : g->outNodes(g->sourceNode())) size->setNodeValue(n, weights[i++]);
  return g;
}

// Two folders of three leaves, weights 20 to 40: the table whose areas once
// went a factor 30 the wrong way.
Graph* sixLeaves() {
  Graph* g = newGraph();
  auto* size = g->getProperty<DoubleProperty>("size");
  const node root = g->addNode();
  for (const std::vector<double>& folder :
       {std::vector<double>{30, 25, 22}, std::vector<double>{40, 20, 35}}) {
    const node f = g->addNode();
    g->addEdge(root, f);
    for (double w : folder) {
      const node leaf = g->addNode();
      g->addEdge(f, leaf);
      size->setNodeValue(leaf, w);
    }
  }
  return g;
}

// The six-leaf table, a star, a weighted random tree three levels deep, and
// equal weights.
const Case kCases[] = {
    {"six leaves", sixLeaves},
    {"star 1 to 8",
     [] {
       return weightedStar({1, 2, 3, 4, 5, 6, 7, 8});
     }},
    {"random 40 weighted", [] { return testing_trees::randomTree(40, 11, true, 5, 3); }},
    {"binary of 16", [] { return testing_trees::completeBinary(4); }},
};

DataSet fitted() {
  DataSet params;
  params.set("weighting", std::string("proportional"));
  params.set("discretisation", 40);
  params.set("fitareas", true);
  return params;
}

// The largest error, over the input's leaves, of a leaf's share of the
// leaves' total area against its share of their weight ("size"; 1 each
// when no leaf weighs anything).
double largestShareError(Graph* g, const std::vector<node>& inputNodes) {
  const auto* areas = g->getProperty<DoubleProperty>("areas");
  const auto* sizes = g->getProperty<DoubleProperty>("size");
  std::vector<node> leaves;
  double area = 0, weight = 0;
  for (node n : inputNodes)
    if (g->outdeg(n) == 0) {
      leaves.push_back(n);
      area += areas->getNodeValue(n);
      weight += sizes->getNodeValue(n);
    }
  double largest = 0;
  for (node n : leaves) {
    const double want = weight > 0 ? sizes->getNodeValue(n) / weight : 1.0 / double(leaves.size());
    const double error = std::fabs(areas->getNodeValue(n) / area / want - 1);
    largest = std::isnan(error) ? error : std::max(largest, error);
    if (std::isnan(largest)) break;
  }
  return largest;
}

}  // namespace

// Each leaf's share of the leaves' area within 5% of its weight share, where
// the unfitted map misses by more; the validator finds nothing.
TEST(FitAreas, LeafAreasFollowWeightsOnAValidMap) {
  for (const Case& c : kCases) {
    double errors[2];
    for (int fit = 0; fit < 2; ++fit) {
      std::unique_ptr<Graph> g(c.build());
      DataSet params = fitted();
      params.set("fitareas", fit == 1);
      const pipeline::FinishedRun run = pipeline::runMap(g.get(), &params);
      ASSERT_TRUE(run.ok) << c.name << ": " << run.err;
      errors[fit] = largestShareError(g.get(), run.inputNodes);
      if (fit == 1) {
        EXPECT_NE(run.out.find("fit areas : [completed]\n"), std::string::npos) << c.name << "\n" << run.out;
        const map_check::Problems problems = map_check::checkFinishedMap(g.get());
        EXPECT_TRUE(problems.empty())
            << c.name << ": " << problems.size() << " problems, first " << problems.front();
      } else {
        EXPECT_EQ(run.out.find("fit areas"), std::string::npos) << c.name;
      }
    }
    EXPECT_LT(errors[1], 0.05) << c.name << " (unfitted " << errors[0] << ")";
    EXPECT_LT(errors[1], errors[0]) << c.name;
  }
}

// The same input gives the same bits on a second run and on one thread and
// on four. Beside the table, a lopsided tree of many light leaves under the
// raster's resolution, which the settling pass shares among the threads.
TEST(FitAreas, SameBitsOnEveryRunAndThreadCount) {
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  cases.push_back({"skewed 1500", [] { return testing_trees::skewedTree(1500, 7); }});
  for (const Case& c : cases) {
    std::vector<catalogue::Line> runs[3];
    for (int k = 0; k < 3; ++k) {
      setThreadCount(k == 2 ? 1 : 4);
      std::unique_ptr<Graph> g(c.build());
      DataSet params = fitted();
      const pipeline::FinishedRun run = pipeline::runMap(g.get(), &params);
      ASSERT_TRUE(run.ok) << c.name;
      runs[k] = catalogue::dump(g.get(), run.inputNodes, run.out, catalogue::Detail::Bits);
    }
    setThreadCount(0);
    EXPECT_TRUE(catalogue::exactDifferences(runs[0], runs[1]).empty()) << c.name << ": second run";
    EXPECT_TRUE(catalogue::exactDifferences(runs[0], runs[2]).empty()) << c.name << ": one thread";
  }
}

// The rim of a large star: its leaves are drawn too large and shrink, the
// band of the root between them and the sea keeps its area. A flow that
// flattened triangles there pinched the band to slivers that no longer lie
// between ring and outline. Regions, nesting and bands as the validator
// checks them; the labels of the rim's thinnest leaves are the labeller's.
TEST(FitAreas, StarOfManyLeavesKeepsItsBand) {
  std::unique_ptr<Graph> g(testing_trees::star(20000));
  DataSet params;
  params.set("weighting", std::string("proportional"));
  params.set("fitareas", true);
  const pipeline::FinishedRun run = pipeline::runMap(g.get(), &params);
  ASSERT_TRUE(run.ok) << run.err;
  const Graph* tree = map_check::treeOf(g.get());
  map_check::Problems problems = map_check::checkBands(g.get(), tree);
  const map_check::Problems nesting =
      map_check::checkNesting(tree, g->getLocalProperty<CoordVectorProperty>("viewPolygonCoords"),
                              g->getLocalProperty<CoordVectorProperty>("viewPolygonCoords2"));
  problems.insert(problems.end(), nesting.begin(), nesting.end());
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first " << problems.front();
}

// Light leaves beside heavy ones: the planets' masses span four orders of
// magnitude, and a smoothing as wide as the mean leaf once left the light
// planets at up to sixteen times their share. Among the planets of each
// group, every share of the group's leaf area within 5% of its share of the
// group's weight; the dwarf planets are left out, their group's own border
// band being some seven hundred times the area their weight asks for.
TEST(FitAreas, LightPlanetsGetTheirShareBesideHeavyOnes) {
  std::unique_ptr<Graph> g(
      testing_trees::readNested(std::string(TESSAREA_SOURCE_DIR) + "/examples/solar.json"));
  DataSet params = fitted();
  const pipeline::FinishedRun run = pipeline::runMap(g.get(), &params);
  ASSERT_TRUE(run.ok) << run.err;
  const auto* areas = g->getProperty<DoubleProperty>("areas");
  const auto* sizes = g->getProperty<DoubleProperty>("size");
  const auto* names = g->getProperty<StringProperty>("viewLabel");
  unsigned groups = 0;
  for (node group : run.inputNodes) {
    bool planets = g->outdeg(group) > 0 && names->getNodeValue(group) != "Dwarf planets";
    for (node child : g->outNodes(group)) planets = planets && g->outdeg(child) == 0;
    if (!planets) continue;
    ++groups;
    double area = 0, weight = 0;
    for (node planet : g->outNodes(group)) {
      area += areas->getNodeValue(planet);
      weight += sizes->getNodeValue(planet);
    }
    for (node planet : g->outNodes(group)) {
      const double share = areas->getNodeValue(planet) / area, want = sizes->getNodeValue(planet) / weight;
      EXPECT_NEAR(share / want, 1, 0.05)
          << names->getNodeValue(planet) << " in " << names->getNodeValue(group);
    }
  }
  EXPECT_EQ(groups, 3u);
}

// Leaves far smaller than a raster cell beside heavy ones: fifty leaves of
// weight 1000 and ten of weights 1 to 10, each light one some hundredth of
// a cell or less. The raster moves such a leaf only by its share of its
// cell's change; every light leaf's share of the light leaves' area within
// 5% of its share of their weight, and each weighs more than the ones
// lighter than it.
TEST(FitAreas, LeavesSmallerThanACellGetTheirShare) {
  std::vector<double> weights(50, 1000);
  for (int w = 1; w <= 10; ++w) weights.push_back(w);
  std::unique_ptr<Graph> g(weightedStar(weights));
  DataSet params = fitted();
  const pipeline::FinishedRun run = pipeline::runMap(g.get(), &params);
  ASSERT_TRUE(run.ok) << run.err;
  const auto* areas = g->getProperty<DoubleProperty>("areas");
  const auto* sizes = g->getProperty<DoubleProperty>("size");
  std::vector<node> light;
  double area = 0, weight = 0;
  for (node n : run.inputNodes)
    if (g->outdeg(n) == 0 && sizes->getNodeValue(n) <= 10) {
      light.push_back(n);
      area += areas->getNodeValue(n);
      weight += sizes->getNodeValue(n);
    }
  ASSERT_EQ(light.size(), 10u);
  std::sort(light.begin(), light.end(),
            [&](node a, node b) { return sizes->getNodeValue(a) < sizes->getNodeValue(b); });
  for (size_t i = 0; i < light.size(); ++i) {
    const double share = areas->getNodeValue(light[i]) / area, want = sizes->getNodeValue(light[i]) / weight;
    EXPECT_NEAR(share / want, 1, 0.05) << "weight " << sizes->getNodeValue(light[i]);
    if (i > 0) {
      EXPECT_GT(areas->getNodeValue(light[i]), areas->getNodeValue(light[i - 1])) << i;
    }
  }
  EXPECT_TRUE(map_check::checkFinishedMap(g.get()).empty());
}
