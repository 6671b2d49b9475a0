// Clean-up: on request the run removes its working subgraphs and the grid's
// nodes, leaving the input graph with its own nodes and the new properties.
#include <gtest/gtest.h>

#include <memory>

#include "host/property.h"
#include "plugin/maplayout.h"
#include "tests/support/trees.h"

using namespace orv;

TEST(Cleanup, RemovesTheGridNodesAndBothSubgraphs) {
  // The state the pipeline leaves: tree (a clone), grid holding the leaves
  // and nodes of its own, and "subgrid" below grid.
  std::unique_ptr<Graph> g(testing_trees::completeBinary(3));
  const std::vector<node> own = g->nodes();
  const unsigned ownEdges = g->numberOfEdges();
  AlgorithmContext ctx(g.get(), nullptr, nullptr);
  MapLayout ml(&ctx);
  ml.tree = g->cloneSubgraph("unnamed");
  ml.grid = g->addSubGraph("unnamed");
  auto* marks = g->getLocalProperty<DoubleProperty>("marks");
  for (node n : own)
    if (g->outdeg(n) == 0) ml.grid->addNode(n);
  std::vector<node> gridOwn;
  for (int i = 0; i < 10; ++i) gridOwn.push_back(ml.grid->addNode());
  for (size_t i = 0; i < gridOwn.size(); ++i) {
    ml.grid->addEdge(gridOwn[i], gridOwn[(i + 1) % gridOwn.size()]);
    ml.grid->addEdge(ml.grid->nodes()[i % 8], gridOwn[i]);
  }
  ml.grid->cloneSubgraph("subgrid");
  for (node n : g->nodes()) marks->setNodeValue(n, n.id + 0.5);

  ml.cleanup();

  EXPECT_EQ(g->nodes(), own);
  EXPECT_EQ(g->numberOfEdges(), ownEdges);
  EXPECT_TRUE(g->subGraphs().empty());
  for (node n : gridOwn) EXPECT_FALSE(g->isElement(n));
  for (node n : own) EXPECT_EQ(marks->getNodeValue(n), n.id + 0.5);
}
