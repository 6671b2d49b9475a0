// Leaf cells: the dummy-leaf count of both weightings, the total the leaf
// limit is checked with, the largest discretisation within a budget, and the
// footprint the memory budget is checked with.
#include "host/leafcells.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <numeric>

#include "tests/support/trees.h"

using namespace orv;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr LeafWeighting kAffine = LeafWeighting::Affine;
constexpr LeafWeighting kProportional = LeafWeighting::Proportional;

// A root with one leaf per weight, in order.
Graph* starWithWeights(const std::vector<double>& weights) {
  Graph* g = testing_trees::star(unsigned(weights.size()));
  auto* size = g->getProperty<DoubleProperty>("size");
  size_t i = 0;
  for (node n : g->outNodes(g->sourceNode())) size->setNodeValue(n, weights[i++]);
  return g;
}
}  // namespace

TEST(LeafCells, DummyLeavesOfEachLeafUnderBothRules) {
  struct Case {
    const char* what;
    LeafCellRule rule;
    std::vector<double> weights;
    std::vector<long long> dummies;  // per leaf, in order
  };
  const int kMax = std::numeric_limits<int>::max();
  const Case cases[] = {
      {"affine: 20 against 40 is 1 against 51", {kAffine, 100, 1}, {20, 30, 40}, {1, 26, 51}},
      {"affine ignores mincells", {kAffine, 100, 5}, {0, 10}, {1, 101}},
      {"affine: all zero, one each", {kAffine, 100, 1}, {0, 0}, {1, 1}},
      {"proportional: 20 against 40 is 50 against 100", {kProportional, 100, 1}, {20, 30, 40}, {50, 75, 100}},
      {"proportional rounds half away from zero", {kProportional, 10, 1}, {25, 34, 100}, {3, 3, 10}},
      {"proportional: round() gives 0, mincells 1", {kProportional, 100, 1}, {0.4, 1000}, {1, 100}},
      {"proportional: mincells lifts the light leaves only", {kProportional, 10, 4}, {1, 5, 10}, {4, 5, 10}},
      {"proportional: weight 0 gets mincells", {kProportional, 100, 3}, {0, 7}, {3, 100}},
      {"proportional: all zero, mincells each", {kProportional, 100, 2}, {0, 0}, {2, 2}},
      {"proportional: equal weights, the whole discretisation", {kProportional, 20, 1}, {4, 4}, {20, 20}},
      // Negative and non-finite weights keep the affine count.
      {"proportional: a negative weight keeps its affine count",
       {kProportional, 100, 1},
       {-10, 0, 10},
       {1, 1, 100}},
      {"proportional: all negative, one each", {kProportional, 100, 3}, {-3, -1}, {1, 1}},
      {"proportional: not a number, none; ignored by the range",
       {kProportional, 100, 1},
       {kNaN, 5, 10},
       {0, 50, 100}},
      {"proportional: infinite maximum, the others mincells", {kProportional, 100, 2}, {kInf, 5}, {0, 2}},
      {"affine: past 32 bits, none", {kAffine, kMax, 1}, {0, 1}, {1, 0}},
      {"proportional: the whole 32-bit range", {kProportional, kMax, 1}, {0, 1}, {1, kMax}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Graph> g(starWithWeights(c.weights));
    auto* size = g->getProperty<DoubleProperty>("size");
    double minS, maxS;
    leafWeightRange(g.get(), size, minS, maxS);
    std::vector<long long> got;
    unsigned long long cells = 0;
    for (node n : g->outNodes(g->sourceNode())) {
      got.push_back(dummyLeafCount(size->getNodeValue(n), minS, maxS, c.rule));
      cells += got.back() > 1 ? got.back() : 1;
    }
    EXPECT_EQ(got, c.dummies) << c.what;
    EXPECT_EQ(weightedLeafCount(g.get(), size, c.rule), cells) << c.what;
  }
}

TEST(LeafCells, WithoutWeightsEveryLeafIsOneCell) {
  std::unique_ptr<Graph> g(testing_trees::randomTree(50, 3));
  unsigned leaves = 0;
  for (node n : g->nodes()) leaves += g->outdeg(n) == 0;
  EXPECT_EQ(weightedLeafCount(g.get(), nullptr, {kProportional, 100, 7}), leaves);
}

TEST(LeafCells, LargestDiscretisationWithinABudget) {
  // Weights 1 to 7, seven leaves: proportional cells at discretisation d are
  // the sum of max(1, round(k d / 7)).
  std::unique_ptr<Graph> g(starWithWeights({1, 2, 3, 4, 5, 6, 7}));
  auto* size = g->getProperty<DoubleProperty>("size");
  struct Case {
    LeafCellRule rule;  // its discretisation is the greatest allowed
    unsigned long long budget;
    int discretisation;
  };
  const Case cases[] = {
      {{kProportional, 100, 1}, 1000000, 100},  // small trees keep the greatest
      {{kProportional, 100, 1}, 400, 100},      // exactly 400 cells at 100
      {{kProportional, 100, 1}, 399, 99},
      {{kProportional, 100, 1}, 7, 1},  // the least even when it is over
      {{kProportional, 100, 1}, 3, 1},
      {{kProportional, 100, 10}, 70, 10},  // ten cells each until the heaviest needs more
      {{kAffine, 100, 1}, 100, 32},        // affine: 100 cells at 32, 103 at 33
  };
  for (const Case& c : cases) {
    const int d = largestDiscretisation(g.get(), size, c.rule, c.budget);
    EXPECT_EQ(d, c.discretisation) << c.budget;
    if (d > 1) {
      EXPECT_LE(weightedLeafCount(g.get(), size, {c.rule.weighting, d, c.rule.minCells}), c.budget);
    }
    if (d < c.rule.discretisation) {
      EXPECT_GT(weightedLeafCount(g.get(), size, {c.rule.weighting, d + 1, c.rule.minCells}), c.budget);
    }
  }
}

TEST(LeafCells, FootprintCountsTheCellsAndGrowsLinearlyWithDepth) {
  // Its cells are the leaf count after weighting, whatever the shape.
  struct Case {
    const char* what;
    Graph* g;
    LeafCellRule rule;
  };
  const Case cases[] = {
      {"a star of weights 1 to 7", starWithWeights({1, 2, 3, 4, 5, 6, 7}), {kProportional, 100, 1}},
      {"affine", starWithWeights({1, 2, 3, 4, 5, 6, 7}), {kAffine, 100, 1}},
      {"a random weighted tree", testing_trees::randomTree(300, 5, true), {kProportional, 20, 2}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Graph> g(c.g);
    const auto* size = g->getProperty<DoubleProperty>("size");
    const MapFootprint f = mapFootprint(g.get(), size, c.rule);
    EXPECT_EQ(f.cells, weightedLeafCount(g.get(), size, c.rule)) << c.what;
    LeafCellRule finer = c.rule;
    finer.discretisation *= 4;
    EXPECT_GT(mapFootprint(g.get(), size, finer).bytes, f.bytes) << c.what << ": a finer discretisation";
  }
  // Every level of a chain is a band around the same cells: twice the depth,
  // twice the bands, never the square. The deepest is walked without
  // recursion.
  std::unique_ptr<Graph> shallow(testing_trees::chain(1000)), deep(testing_trees::chain(200000));
  const MapFootprint a = mapFootprint(shallow.get(), nullptr, {}), b = mapFootprint(deep.get(), nullptr, {});
  EXPECT_EQ(a.cells, b.cells);
  EXPECT_NEAR(b.bandNodes / a.bandNodes, 199999.0 / 999.0, 1e-9);
  EXPECT_GT(b.bandNodes, b.cellNodes) << "a deep chain's memory is its bands'";
  std::unique_ptr<Graph> star(starWithWeights(std::vector<double>(1000, 1.0)));
  const MapFootprint s = mapFootprint(star.get(), nullptr, {});
  EXPECT_LT(s.bandNodes, s.cellNodes) << "a star's memory is its cells'";
}

TEST(LeafCells, WeightingNamesReadBack) {
  for (LeafWeighting w : {kAffine, kProportional}) {
    LeafWeighting read = w == kAffine ? kProportional : kAffine;
    EXPECT_TRUE(parseLeafWeighting(leafWeightingName(w), read));
    EXPECT_EQ(read, w);
  }
  LeafWeighting unchanged = kAffine;
  for (const char* name : {"", "Affine", "linear", "proportional "})
    EXPECT_FALSE(parseLeafWeighting(name, unchanged)) << name;
  EXPECT_EQ(unchanged, kAffine);
}
