// Graph::reserve only allocates: the same building steps give the same ids,
// listings and counts with or without it, whatever number it is given.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/graph.h"

namespace orv {
namespace {

struct Built {
  std::vector<std::vector<edge>> rootLists, subLists;
  std::vector<node> subNodes;
  std::vector<edge> subEdges;
  std::vector<unsigned> degrees;
  bool operator==(const Built& o) const {
    return rootLists == o.rootLists && subLists == o.subLists && subNodes == o.subNodes &&
           subEdges == o.subEdges && degrees == o.degrees;
  }
};

// A fan grown through a subgraph, with deletions on the way, reserving
// `nodes` and `edges` first when asked.
Built build(bool reserve, size_t nodes, size_t edges) {
  std::unique_ptr<Graph> g(newGraph());
  for (int i = 0; i < 10; ++i) g->addNode();
  Graph* sub = g->addSubGraph();
  Graph* leaf = sub->addSubGraph();
  for (node n : g->nodes()) sub->addNode(n);
  if (reserve) leaf->reserve(nodes, edges);
  node prev = g->nodes().front();
  leaf->addNode(prev);  // an edge of a graph joins two of its own nodes
  for (int i = 0; i < 300; ++i) {
    const node n = leaf->addNode();
    const edge e = leaf->addEdge(prev, n);
    if (i % 7 == 3) leaf->delEdge(e, true);
    if (i % 5 == 1) sub->addEdge(n, g->nodes()[size_t(i) % 10]);
    prev = n;
  }
  Built b;
  for (node n : g->nodes()) {
    b.rootLists.push_back(g->inOutEdges(n));
    b.degrees.push_back(leaf->deg(n) * 1000 + sub->indeg(n));
    if (sub->isElement(n)) b.subLists.push_back(sub->inOutEdges(n));
  }
  b.subNodes = leaf->nodes();
  b.subEdges = sub->edges();
  return b;
}

TEST(GraphReserve, BuildsTheSameGraphWhateverItReserves) {
  const Built plain = build(false, 0, 0);
  for (size_t nodes : {0, 1, 300, 5000})
    for (size_t edges : {0, 7, 600, 20000})
      EXPECT_TRUE(build(true, nodes, edges) == plain) << nodes << ", " << edges;
}

}  // namespace
}  // namespace orv
