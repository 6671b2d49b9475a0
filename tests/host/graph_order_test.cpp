// setEdgeOrder on hubs small enough to be checked by scanning and large
// enough to be checked by sorting: the same refills and the same refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "host/graph.h"

namespace orv {
namespace {

struct Hub {
  std::unique_ptr<Graph> g{newGraph()};
  node hub;
  edge loop, foreign;
  explicit Hub(int spokes) {
    hub = g->addNode();
    for (int i = 0; i < spokes; ++i) g->addEdge(hub, g->addNode());
    loop = g->addEdge(hub, hub);  // held in two slots
    for (int i = 0; i < 3; ++i) g->addEdge(hub, g->addNode());
    foreign = g->addEdge(g->addNode(), g->addNode());
  }
  std::vector<edge> slots() const { return g->rootAdjacency(hub).toVector(); }
};

// The slots of every `stride`-th position from `first` refilled with their
// edges in reverse, as the storage should read afterwards.
std::vector<edge> reversedSlots(const std::vector<edge>& adj, size_t first, size_t stride,
                                std::vector<edge>& order) {
  std::vector<size_t> at;
  for (size_t p = first; p < adj.size(); p += stride) at.push_back(p);
  order.clear();
  for (size_t p : at) order.push_back(adj[p]);
  std::reverse(order.begin(), order.end());
  std::vector<edge> expected = adj;
  for (size_t i = 0; i < at.size(); ++i) expected[at[i]] = order[i];
  return expected;
}

TEST(GraphEdgeOrder, RefillsNamedSlotsAndRefusesOtherOrdersAtEverySize) {
  for (int spokes : {4, 12, 40, 100}) {
    for (size_t stride : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << spokes << " spokes, stride " << stride);
      Hub h(spokes);
      const std::vector<edge> adj = h.slots();
      std::vector<edge> order;
      const std::vector<edge> expected = reversedSlots(adj, 0, stride, order);
      // A stride that skips one of the loop's two slots names it once: refused.
      const bool namesLoopOnce = std::count(order.begin(), order.end(), h.loop) == 1;
      h.g->setEdgeOrder(h.hub, order);
      EXPECT_EQ(h.slots(), namesLoopOnce ? adj : expected);

      const std::vector<edge> now = h.slots();
      std::vector<edge> bad = order;
      bad.back() = h.foreign;
      std::vector<edge> twice = order;
      twice.back() = twice.front() == twice.back() ? twice[1] : twice.front();
      std::vector<edge> longer = now;
      longer.push_back(now.front());
      for (const std::vector<edge>& refused : {bad, twice, longer}) {
        h.g->setEdgeOrder(h.hub, refused);
        EXPECT_EQ(h.slots(), now);
      }
    }
  }
}

TEST(GraphEdgeOrder, ASubgraphMovesOnlyItsOwnSlots) {
  for (int spokes : {6, 60}) {
    SCOPED_TRACE(spokes);
    Hub h(spokes);
    Graph* sub = h.g->addSubGraph();
    const std::vector<edge> adj = h.slots();
    for (size_t p = 0; p < adj.size(); p += 2)
      if (adj[p] != h.loop) sub->addEdge(adj[p]);
    std::vector<edge> order = sub->inOutEdges(h.hub);
    std::reverse(order.begin(), order.end());
    sub->setEdgeOrder(h.hub, order);
    EXPECT_EQ(sub->inOutEdges(h.hub), order);
    std::vector<edge> outside, outsideBefore;
    for (edge e : h.slots())
      if (!sub->isElement(e)) outside.push_back(e);
    for (edge e : adj)
      if (!sub->isElement(e)) outsideBefore.push_back(e);
    EXPECT_EQ(outside, outsideBefore);
    for (size_t p = 0; p < adj.size(); ++p) EXPECT_EQ(sub->isElement(h.slots()[p]), sub->isElement(adj[p]));
  }
}

}  // namespace
}  // namespace orv
