// Leaf weighting: dummy leaves in proportion to weight, subtree sums, the
// curve order that follows from the leaf count, and the leaf-count limit.
#include "plugin/weighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>

#include "host/dataset.h"
#include "host/leafcells.h"
#include "plugin/maplayout.h"
#include "tests/support/trees.h"

using namespace orv;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A run of the algorithm object itself, so that its run state (dummy leaves,
// leaf count, curve order) can be read afterwards.
struct PipelineRun {
  // Owned here and declared before ml, so that the algorithm object is destroyed before the graph
  // and the parameters it was given.
  std::unique_ptr<Graph> g;
  DataSet params;
  std::unique_ptr<MapLayout> ml;
  std::string out, err;
  bool ok = false;
  // Takes ownership of the graph. A discretisation of 0 leaves the key unset, so the run falls
  // back to its default; 0 itself cannot be passed this way.
  explicit PipelineRun(Graph* graph, int discretisation = 0) : g(graph) {
    if (discretisation) params.set("discretisation", discretisation);
  }
  // Stores the result without asserting it, because some tests expect a refusal. The streams are
  // restored before the captured text is copied out, and the object stays in ml for reading.
  void go() {
    AlgorithmContext ctx(g.get(), &params, nullptr);
    ml = std::make_unique<MapLayout>(&ctx);
    std::ostringstream o, e;
    auto* oldOut = std::cout.rdbuf(o.rdbuf());
    auto* oldErr = std::cerr.rdbuf(e.rdbuf());
    ok = ml->run();
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    out = o.str();
    err = e.str();
  }
};

// A root with one leaf per weight.
Graph* starWithWeights(const std::vector<double>& weights) {
  Graph* g = testing_trees::star(unsigned(weights.size()));
  auto* size = g->getProperty<DoubleProperty>("size");
  node root = g->sourceNode();
  size_t i = 0;
  // Weights go to the leaves in outNodes order. The star was made with one leaf per weight, so the
  // index stays within the vector.
  for (node n : g->outNodes(root)) size->setNodeValue(n, weights[i++]);
  return g;
}
}  // namespace

TEST(Weighting, DummyLeavesPerWeight) {
  struct Case {
    const char* what;
    std::vector<double> weights;
    int discretisation;  // 0: the default, 100
    size_t dummies;      // all leaves together
    // A leaf that receives dummies is no longer a leaf, while one that receives none still counts.
    // In the not-a-number case that makes 102 dummies plus the untouched leaf, 103.
    unsigned leavesAfter;
  };
  // The count is (weight - minimum) / maximum * discretisation, rounded down, plus 1. For 10 and
  // 20 the larger gets (20 - 10) / 20 * 100 + 1 = 51. With discretisation 1 and weights 0, 5, 10
  // the middle one gets 0.5 rounded down to 0, plus 1, and the total is 1 + 1 + 2 = 4.
  const Case cases[] = {
      {"equal positive weights: one each", {4, 4, 4}, 0, 3, 3},
      {"all zero: one each", {0, 0, 0, 0}, 0, 4, 4},
      {"0 and 10: 1 and 101", {0, 10}, 0, 102, 102},
      {"10 and 20: 1 and 51, the divisor is the maximum", {10, 20}, 0, 52, 52},
      {"discretisation 1, minimum 0: the maximum gets 2", {0, 5, 10}, 1, 4, 4},
      {"discretisation 1, minimum above 0: one each", {5, 10}, 1, 2, 2},
      {"negative minimum: -10 and 10 give 1 and 201", {-10, 10}, 0, 202, 202},
      {"all negative: one each", {-3, -1}, 0, 2, 2},
      {"not a number: no dummy leaf, ignored by min and max", {kNaN, 0, 10}, 0, 102, 103},
      {"infinite maximum: that leaf none, the other one", {kInf, 5}, 0, 1, 2},
      {"infinite minimum: the other leaf none", {-kInf, 5}, 0, 0, 2},
      {"count past 32 bits: none", {0, 1}, std::numeric_limits<int>::max(), 1, 2},
  };
  for (const Case& c : cases) {
    PipelineRun r(starWithWeights(c.weights), c.discretisation);
    r.go();
    ASSERT_TRUE(r.ok) << c.what;
    EXPECT_EQ(r.ml->nodeToDelete.size(), c.dummies) << c.what;
    EXPECT_EQ(r.ml->nbleaves, c.leavesAfter) << c.what;
  }
}

TEST(Weighting, InternalWeightsBecomeSumsOfTheirLeaves) {
  PipelineRun r(testing_trees::randomTree(60, 7, true));
  Graph* g = r.g.get();
  auto* size = g->getProperty<DoubleProperty>("size");
  // Indexed by node id, hence sized by capacity. The leaf weights are read before the run, which
  // writes to the same property and hangs dummy leaves below these nodes.
  std::vector<double> leafWeight(g->nodeCapacity(), 0);
  std::vector<node> original = g->nodes();
  for (node n : original)
    if (g->outdeg(n) == 0) leafWeight[n.id] = size->getNodeValue(n);
  r.go();
  ASSERT_TRUE(r.ok);
  // Each original node's weight is the sum of the original leaves below it.
  std::vector<double> sum(leafWeight);
  // Relies on nodes() listing parents before children. Going backwards, a node's sum is complete
  // by the time it is added to its parent.
  for (auto it = original.rbegin(); it != original.rend(); ++it) {  // children after parents
    node p = g->inNeighbour(*it);
    if (p.isValid()) sum[p.id] += sum[it->id];
  }
  // The tolerance is relative to the sum, so a sum of zero must be met exactly. Original leaves
  // are checked too: the weights of their dummies have to add up to what the leaf had.
  for (node n : original) EXPECT_NEAR(size->getNodeValue(n), sum[n.id], 1e-9 * sum[n.id]) << n.id;
}

// With a depth of 100000, a version that recursed once per level could exhaust the call stack.
// Each inner node has a single child, so the leaf's 3.5 must arrive at the root unchanged.
TEST(Weighting, UpdateSizeOnADeepChain) {
  std::unique_ptr<Graph> g(testing_trees::chain(100000));
  auto* size = g->getProperty<DoubleProperty>("size");
  node leaf = g->nodes().back();
  size->setNodeValue(leaf, 3.5);
  updateSize(g.get(), g->sourceNode(), size);
  // ASSERT stops at the first wrong node instead of reporting up to 100000 of them.
  for (node n : g->nodes()) ASSERT_EQ(size->getNodeValue(n), 3.5);
}

TEST(Weighting, CurveOrderFollowsTheLeafCount) {
  // Two leaves of weights 0 and 1: 1 + (discretisation + 1) leaves.
  struct Case {
    int discretisation;
    unsigned leaves, level;
  };
  // The level is the smallest power of seven that holds the leaves: 343 = 7^3 still fits level 3
  // and 344 needs level 4; 2401 = 7^4 fits level 4 and 2402 needs level 5.
  for (Case c : {Case{341, 343, 3}, Case{342, 344, 4}, Case{2399, 2401, 4}, Case{2400, 2402, 5}}) {
    PipelineRun r(starWithWeights({0, 1}), c.discretisation);
    r.go();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.ml->nbleaves, c.leaves);
    EXPECT_EQ(r.ml->level, c.level) << c.leaves;
    EXPECT_NE(r.out.find("Generate Oracle level :" + std::to_string(c.level) + " ... "), std::string::npos);
  }
  PipelineRun single(testing_trees::singleNode());
  single.go();
  // One leaf would fit a much smaller curve, so this shows that the level does not go below 3.
  EXPECT_EQ(single.ml->level, 3u);
}

TEST(Weighting, PastTheLeafLimitTheRunStopsBeforeMakingAnything) {
  // 0 and 1 with this discretisation: 1 + 5,764,801 leaves, one too many.
  for (int d : {5764800, std::numeric_limits<int>::max() - 1}) {
    PipelineRun r(starWithWeights({0, 1}), d);
    Graph* g = r.g.get();
    node root = g->sourceNode();
    auto* size = g->getProperty<DoubleProperty>("size");
    // A marker: summing the leaves would replace it with 0 + 1 = 1, so finding -1 afterwards shows
    // that the refusal came before any weight was written.
    size->setNodeValue(root, -1);
    const unsigned nodesBefore = g->numberOfNodes();
    r.go();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(g->subGraphs().empty());
    EXPECT_EQ(g->numberOfNodes(), nodesBefore);
    EXPECT_TRUE(r.ml->nodeToDelete.empty());
    EXPECT_EQ(size->getNodeValue(root), -1) << "weights are left as they were";
    // One leaf for weight 0 and d + 1 for weight 1. The sum is done in unsigned long long because
    // d + 2 does not fit an int for the larger d.
    const unsigned long long leaves = 2ull + unsigned(d);
    EXPECT_EQ(r.err, "Tessarea: the weighting would make " + std::to_string(leaves) +
                         " leaves, more than the limit of 5764801\n");
  }
}

TEST(Weighting, PastTheMemoryBudgetTheRunStopsBeforeMakingAnything) {
  struct Case {
    const char* what;
    // The graphs are made with the table, and each passes to a PipelineRun when its turn comes. A
    // loop that ended early would leave the rest without an owner.
    Graph* g;
    int discretisation;
    double budget;       // 0: not set
    const char* advice;  // nullptr: the run draws the map
  };
  // The refused cases stay below the leaf limit, 300002 leaves in one and a single weighted leaf
  // in the other, so it must be the memory budget that stops them.
  const Case cases[] = {
      {"no budget: no limit", starWithWeights({0, 1}), 3000, 0, nullptr},
      {"within the budget", starWithWeights({0, 1}), 30, 1e9, nullptr},
      {"fine cells past it", starWithWeights({0, 1}), 300000, 1e9, "lower the discretisation"},
      {"nested bands past it", testing_trees::chain(5000), 100, 1e8,
       "the border bands of its inner nodes take most of it: draw fewer inner regions"},
  };
  for (const Case& c : cases) {
    PipelineRun r(c.g, c.discretisation);
    if (c.budget > 0) r.params.set("memorybudget", c.budget);
    const unsigned nodesBefore = r.g->numberOfNodes();
    r.go();
    EXPECT_EQ(r.ok, c.advice == nullptr) << c.what;
    if (!c.advice) continue;
    EXPECT_TRUE(r.g->subGraphs().empty()) << c.what;
    EXPECT_EQ(r.g->numberOfNodes(), nodesBefore) << c.what;
    // rfind with position 0 can match at the start alone, which makes this a prefix test. The
    // amounts in the message are left open, so a change in the estimate does not break the test.
    EXPECT_EQ(r.err.rfind("Tessarea: the map would take about ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" of memory, more than the budget of "), std::string::npos) << r.err;
    // Compares the tail of the message, one character longer than the advice because of the
    // closing newline.
    EXPECT_EQ(r.err.substr(r.err.size() - std::strlen(c.advice) - 1), c.advice + std::string("\n")) << r.err;
  }
}

TEST(Weighting, TheWeightingParameterChoosesTheRule) {
  struct Case {
    const char* what;
    const char* weighting;  // nullptr: not set
    int mincells;           // 0: not set
    std::vector<double> weights;
    int discretisation;
    size_t dummies;
  };
  // Proportional gives weight / maximum * discretisation: 20 / 40 * 100 = 50 beside 100. With
  // mincells 30, weight 1 would get 2.5 and is raised to 30. For -10 and 10 with discretisation
  // 10, the negative leaf gets 1 and the other 10, together 11, where affine would give 1 + 21.
  const Case cases[] = {
      {"default affine: 20 against 40 is 1 and 51", nullptr, 0, {20, 40}, 100, 52},
      {"affine", "affine", 0, {20, 40}, 100, 52},
      {"proportional: 50 and 100", "proportional", 0, {20, 40}, 100, 150},
      {"proportional, mincells 30: 30 and 100", "proportional", 30, {1, 40}, 100, 130},
      {"proportional, mincells below 1 counts as 1", "proportional", -4, {0.1, 40}, 100, 101},
      {"proportional, a negative weight keeps its affine count", "proportional", 0, {-10, 10}, 10, 11},
  };
  for (const Case& c : cases) {
    PipelineRun r(starWithWeights(c.weights), c.discretisation);
    if (c.weighting) r.params.set("weighting", std::string(c.weighting));
    if (c.mincells) r.params.set("mincells", c.mincells);
    // The count the command sizes its maps with, before the run.
    LeafCellRule rule{LeafWeighting::Affine, c.discretisation, c.mincells < 1 ? 1 : c.mincells};
    if (c.weighting) {
      ASSERT_TRUE(parseLeafWeighting(c.weighting, rule.weighting));
    }
    // Must be counted before go(), which adds dummy leaves to the graph and rewrites the weights
    // that the count reads.
    const unsigned long long counted =
        weightedLeafCount(r.g.get(), r.g->getProperty<DoubleProperty>("size"), rule);
    r.go();
    ASSERT_TRUE(r.ok) << c.what;
    EXPECT_EQ(r.ml->nodeToDelete.size(), c.dummies) << c.what;
    // Each leaf in these cases gets at least one dummy, so the leaves after the run are exactly
    // the dummies.
    EXPECT_EQ(r.ml->nbleaves, c.dummies) << c.what;
    EXPECT_EQ(counted, r.ml->nbleaves) << c.what;
  }
}

TEST(Weighting, TheLeafLimitCountsTheProportionalRule) {
  // Two leaves of weight 1: one cell each when affine, the whole
  // discretisation each when proportional, together past the limit.
  const int d = 3000000;
  // Equal weights under the affine rule make two leaves whatever the discretisation, so a value
  // this high still runs.
  PipelineRun affine(starWithWeights({1, 1}), d);
  affine.params.set("weighting", std::string("affine"));
  affine.go();
  EXPECT_TRUE(affine.ok);
  PipelineRun proportional(starWithWeights({1, 1}), d);
  proportional.params.set("weighting", std::string("proportional"));
  const unsigned nodesBefore = proportional.g->numberOfNodes();
  proportional.go();
  // Each leaf's 3000000 cells would pass alone, so the refusal shows that the limit applies to the
  // sum, 6000000.
  EXPECT_FALSE(proportional.ok);
  EXPECT_EQ(proportional.g->numberOfNodes(), nodesBefore);
  EXPECT_EQ(proportional.err,
            "Tessarea: the weighting would make 6000000 leaves, more than the limit of 5764801\n");
}
