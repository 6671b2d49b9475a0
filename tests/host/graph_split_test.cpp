// Graph::splitEdge leaves a hierarchy exactly as the calls it stands for, one
// at a time, would: ids, cyclic orders (with the edges the splitting graph
// does not hold), every graph's lists and counters, and the node versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "host/graph.h"

namespace orv {
namespace {

// Everything a reader of the hierarchy can see after the splits.
struct Seen {
  unsigned edgeCapacity = 0;
  std::vector<std::vector<edge>> rootOrders;
  std::vector<unsigned> versions;
  std::vector<std::pair<edge, edge>> halves;
  // Per graph of the hierarchy (root, sub, clone): its lists and counts.
  std::vector<std::vector<edge>> edges;
  std::vector<std::vector<unsigned>> degrees;
  bool operator==(const Seen& o) const {
    return edgeCapacity == o.edgeCapacity && rootOrders == o.rootOrders && versions == o.versions &&
           halves == o.halves && edges == o.edges && degrees == o.degrees;
  }
};

enum class Splitter { kRoot, kSub, kClone };

// One split: the edge between two nodes (indices; the new middle nodes take
// the indices from 6 on, in the order of the splits), cut from `near`.
struct Step {
  int near, far;
};

// Six nodes; in the root only, the edge 0-3 before and the edge 2-5 after a
// ring 0-1-...-5 of sub, so that nodes 0, 2, 3 and 5 hold an edge sub does
// not; clone mirrors sub. The steps go through the splitter, each with a new
// middle node, by splitEdge or by the sequence it stands for.
Seen build(Splitter splitter, const std::vector<Step>& steps, bool oneCall) {
  std::unique_ptr<Graph> g(newGraph());
  std::vector<node> ns;
  for (int i = 0; i < 6; ++i) ns.push_back(g->addNode());
  Graph* sub = g->addSubGraph("sub");
  sub->addNodes(ns);
  g->addEdge(ns[0], ns[3]);
  for (size_t i = 0; i < 6; ++i) sub->addEdge(ns[i], ns[(i + 1) % 6]);
  g->addEdge(ns[2], ns[5]);
  Graph* clone = sub->cloneSubgraph("clone");
  Graph* to = splitter == Splitter::kRoot ? g.get() : splitter == Splitter::kSub ? sub : clone;
  Seen s;
  for (const Step& step : steps) {
    const node near = ns[size_t(step.near)], far = ns[size_t(step.far)];
    const edge e = to->existEdge(near, far, false);
    EXPECT_TRUE(e.isValid()) << step.near << "-" << step.far;
    if (!e.isValid()) return s;
    const node mid = to->addNode();
    ns.push_back(mid);
    if (oneCall) {
      s.halves.push_back(to->splitEdge(e, near, mid));
      continue;
    }
    std::vector<edge> order = to->inOutEdges(far);
    to->delEdge(e, true);
    const edge a = to->addEdge(near, mid), b = to->addEdge(mid, far);
    std::replace(order.begin(), order.end(), e, b);
    to->setEdgeOrder(far, order);
    s.halves.push_back({a, b});
  }
  s.edgeCapacity = g->edgeCapacity();
  for (node n : ns) {
    s.rootOrders.push_back(g->rootAdjacency(n).toVector());
    s.versions.push_back(g->storage().nodes[n.id].version);
  }
  for (const Graph* h : {static_cast<const Graph*>(g.get()), static_cast<const Graph*>(sub),
                         static_cast<const Graph*>(clone)}) {
    s.edges.push_back(h->edges());
    std::vector<unsigned> d;
    for (node n : ns) d.push_back(h->indeg(n) * 100 + h->outdeg(n));
    s.degrees.push_back(d);
  }
  return s;
}

TEST(GraphSplitEdge, LeavesTheHierarchyAsTheCallsItStandsFor) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a far end holding only ring edges", {{0, 1}}},
      {"an edge sub does not hold after the split one, at the far end", {{1, 2}}},
      {"an edge sub does not hold before the split one, at the far end", {{4, 3}}},
      {"the split edge last at the far end: its order stays", {{5, 4}}},
      {"near is the split edge's target", {{2, 1}, {4, 3}}},
      {"the far half split again, from the middle node", {{1, 2}, {6, 2}}},
      {"the near half split again, towards the middle node", {{1, 2}, {1, 6}}},
      {"every ring edge, a far end twice", {{0, 1}, {2, 1}, {2, 3}, {4, 3}, {4, 5}, {0, 5}}},
  };
  for (Splitter splitter : {Splitter::kRoot, Splitter::kSub, Splitter::kClone})
    for (const Case& c : cases)
      EXPECT_TRUE(build(splitter, c.steps, true) == build(splitter, c.steps, false))
          << c.what << ", splitter " << int(splitter);
}

TEST(GraphSplitEdge, TheNewHalvesTakeTheSplitEdgesPlaceAtTheFarEnd) {
  // The far end holds an edge the splitting graph does not, after the split
  // one: it moves one slot earlier, and the half takes the split edge's rank
  // among the graph's edges.
  std::unique_ptr<Graph> g(newGraph());
  const node a = g->addNode(), b = g->addNode(), c = g->addNode(), d = g->addNode();
  Graph* sub = g->addSubGraph("sub");
  sub->addNodes({a, b, c, d});
  const edge ab = sub->addEdge(a, b), bc = sub->addEdge(b, c);
  const edge outside = g->addEdge(b, d);
  const edge bd = sub->addEdge(b, d);
  const node mid = sub->addNode();
  const auto halves = sub->splitEdge(ab, a, mid);
  EXPECT_EQ(g->source(halves.first), a);
  EXPECT_EQ(g->target(halves.first), mid);
  EXPECT_EQ(g->source(halves.second), mid);
  EXPECT_EQ(g->target(halves.second), b);
  EXPECT_EQ(halves.second.id, halves.first.id + 1);
  EXPECT_FALSE(g->isElement(ab));
  EXPECT_EQ(sub->inOutEdges(b), (std::vector<edge>{halves.second, bc, bd}));
  EXPECT_EQ(g->rootAdjacency(b).toVector(), (std::vector<edge>{halves.second, outside, bc, bd}));
  EXPECT_EQ(sub->inOutEdges(a), (std::vector<edge>{halves.first}));
}

}  // namespace
}  // namespace orv
