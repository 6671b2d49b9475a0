// The command's cell budget: the discretisation it asks the plugin for when
// --discretisation is not given, counted as the plugin counts cells.
#include <gtest/gtest.h>

#include <memory>

#include "host/leafcells.h"
#include "tests/support/trees.h"
#include "tool/cli.h"

using namespace tessarea;

namespace {
// A root with `leaves` leaves of weights 1 to 7 in turn: an ordinary folder.
orv::Graph* starOfOneToSeven(unsigned leaves) {
  orv::Graph* g = testing_trees::star(leaves);
  auto* size = g->getProperty<orv::DoubleProperty>("size");
  unsigned i = 0;
  for (orv::node n : g->outNodes(g->sourceNode())) size->setNodeValue(n, double(i++ % 7 + 1));
  return g;
}

unsigned long long cells(orv::Graph* g, const Options& o, int discretisation) {
  return orv::weightedLeafCount(g, g->getProperty<orv::DoubleProperty>("size"),
                                {o.weighting, discretisation, o.minCells});
}
}  // namespace

TEST(CellBudget, TheLargestDiscretisationWithinTheBudget) {
  std::unique_ptr<orv::Graph> g(starOfOneToSeven(1000));
  struct Case {
    const char* what;
    orv::LeafWeighting weighting;
    int minCells;
    unsigned long long budget;
  };
  const Case cases[] = {
      {"proportional", orv::LeafWeighting::Proportional, 1, 20000},
      {"proportional, mincells 5", orv::LeafWeighting::Proportional, 5, 20000},
      {"affine", orv::LeafWeighting::Affine, 1, 20000},
      {"a tight budget", orv::LeafWeighting::Proportional, 1, 1500},
  };
  for (const Case& c : cases) {
    Options o;
    o.weighting = c.weighting;
    o.minCells = c.minCells;
    const int d = discretisationFor(g.get(), o, c.budget);
    EXPECT_LT(d, kMaxDiscretisation) << c.what;
    EXPECT_LE(cells(g.get(), o, d), c.budget) << c.what;
    EXPECT_GT(cells(g.get(), o, d + 1), c.budget) << c.what;
  }
}

TEST(CellBudget, SmallTreesKeepTheDefaultAndTheOptionWins) {
  std::unique_ptr<orv::Graph> small(starOfOneToSeven(20));
  Options o;
  EXPECT_EQ(kMaxDiscretisation, 100);
  EXPECT_EQ(discretisationFor(small.get(), o), 100) << "within the budget: as before";
  std::unique_ptr<orv::Graph> big(starOfOneToSeven(1000));
  EXPECT_EQ(discretisationFor(big.get(), o, 10), 1) << "the least when even that is over";
  o.discretisation = 250;
  EXPECT_EQ(discretisationFor(big.get(), o, 10), 250) << "--discretisation overrides the budget";
}

TEST(CellBudget, WidelySpreadWeightsGetAFinerDiscretisation) {
  // One leaf a thousand times heavier than its 999 siblings: at 100 they
  // would round to no cell and all take the one minimum cell.
  std::unique_ptr<orv::Graph> g(starOfOneToSeven(1000));
  auto* size = g->getProperty<orv::DoubleProperty>("size");
  for (orv::node n : g->outNodes(g->sourceNode())) size->setNodeValue(n, 1);
  size->setNodeValue(g->outNodes(g->sourceNode()).front(), 1000);
  const Options o;
  const int d = discretisationFor(g.get(), o);
  EXPECT_GT(d, 1000) << "a light leaf gets a cell of its own weight";
  const unsigned long long target = kCellsPerLeaf * 1000;
  EXPECT_LE(cells(g.get(), o, d), target);
  EXPECT_GT(cells(g.get(), o, d + 1), target);
}

TEST(CellBudget, AStarOfAHundredThousandFilesFitsTheBudget) {
  // The folder that ran out of memory at 4.3 million cells.
  std::unique_ptr<orv::Graph> g(starOfOneToSeven(100000));
  const Options o;
  const int d = discretisationFor(g.get(), o);
  EXPECT_LT(d, 100);
  EXPECT_LE(cells(g.get(), o, d), kCellBudget);
  EXPECT_GT(cells(g.get(), o, 100), kCellBudget);
}
