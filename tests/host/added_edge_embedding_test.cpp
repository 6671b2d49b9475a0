// embedAddedEdge against computeEmbedding: two equal hierarchies get the same
// random edges, one embedding each new edge's ends with embedAddedEdge, the
// other with computeEmbedding per end; every node's cyclic order must agree
// after every step. Points on a small lattice give many equal angles (ties
// kept in the order of the edges), edges added to the root alone put edges
// outside the subgraph in the storage, and moved nodes leave embeddings that
// no longer hold.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/property.h"

using namespace orv;

namespace {

struct Hierarchy {
  std::unique_ptr<Graph> root{newGraph()};
  Graph* sub = root->addSubGraph("sub");
  LayoutProperty* layout = root->getLocalProperty<LayoutProperty>("viewLayout");
};

}  // namespace

TEST(EmbedAddedEdge, AgreesWithAFullEmbeddingOfBothEnds) {
  Hierarchy fast, full;
  const int side = 5;
  for (int i = 0; i < side * side; ++i)
    for (Hierarchy* h : {&fast, &full}) {
      node n = h->sub->addNode();
      h->layout->setNodeValue(n, Coord(float(i % side), float(i / side), 0));
    }
  fast.layout->computeEmbedding(fast.sub);
  full.layout->computeEmbedding(full.sub);
  uint64_t s = 99;
  auto next = [&](unsigned bound) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return unsigned((s >> 33) % bound);
  };
  const unsigned count = side * side;
  for (int step = 0; step < 600; ++step) {
    const node a(next(count)), b(next(count));
    const unsigned kind = next(20);
    if (a == b) continue;
    if (kind == 0) {
      const Coord moved(float(next(side)), float(next(side)) + 0.5f, 0);
      fast.layout->setNodeValue(a, moved);
      full.layout->setNodeValue(a, moved);
    } else if (kind == 1) {
      fast.root->addEdge(a, b);
      full.root->addEdge(a, b);
    } else {
      fast.layout->embedAddedEdge(fast.sub->addEdge(a, b), fast.sub);
      full.sub->addEdge(a, b);
      full.layout->computeEmbedding(a, full.sub);
      full.layout->computeEmbedding(b, full.sub);
    }
    for (unsigned id = 0; id < count; ++id)
      ASSERT_EQ(fast.root->rootAdjacency(node(id)).toVector(), full.root->rootAdjacency(node(id)).toVector())
          << "node " << id << " after step " << step;
  }
}
