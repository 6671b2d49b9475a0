// Graph::addEdges leaves a hierarchy exactly as the same addEdge calls, one
// by one in the same order, would: ids, cyclic orders, every graph's lists
// and counters, and the node versions an embedding's record is checked by.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/graph.h"
#include "host/parallel.h"

namespace orv {
namespace {

using Ends = std::vector<std::pair<node, node>>;

// Everything a reader of the hierarchy can see after the edges came.
struct Seen {
  unsigned edgeCapacity = 0;
  std::vector<std::vector<edge>> rootOrders;
  std::vector<unsigned> versions;
  // Per graph of the hierarchy (root, sub, leaf, clone): its lists and counts.
  std::vector<std::vector<node>> nodes;
  std::vector<std::vector<edge>> edges;
  std::vector<std::vector<unsigned>> degrees;
  bool operator==(const Seen& o) const {
    return edgeCapacity == o.edgeCapacity && rootOrders == o.rootOrders && versions == o.versions &&
           nodes == o.nodes && edges == o.edges && degrees == o.degrees;
  }
};

// The graph that receives the edges, in the hierarchy root > sub > leaf,
// where clone mirrors sub until it takes lists of its own.
enum class Receiver { kRoot, kSub, kLeaf, kClone };

// Six nodes, all in sub, the first four in leaf; a ring in sub; then `ends`
// (indices of the nodes) added through the receiver in one batch or one by one.
Seen build(Receiver receiver, const std::vector<std::pair<int, int>>& ends, bool batch) {
  std::unique_ptr<Graph> g(newGraph());
  std::vector<node> ns;
  for (int i = 0; i < 6; ++i) ns.push_back(g->addNode());
  Graph* sub = g->addSubGraph("sub");
  sub->addNodes(ns);
  for (int i = 0; i < 6; ++i) sub->addEdge(ns[size_t(i)], ns[size_t((i + 1) % 6)]);
  Graph* leaf = sub->addSubGraph("leaf");
  for (int i = 0; i < 4; ++i) leaf->addNode(ns[size_t(i)]);
  Graph* clone = sub->cloneSubgraph("clone");
  Graph* to = receiver == Receiver::kRoot   ? g.get()
              : receiver == Receiver::kSub  ? sub
              : receiver == Receiver::kLeaf ? leaf
                                            : clone;
  Ends pairs;
  for (const auto& e : ends) pairs.push_back({ns[size_t(e.first)], ns[size_t(e.second)]});
  if (batch)
    to->addEdges(pairs);
  else
    for (const auto& p : pairs) to->addEdge(p.first, p.second);
  Seen s;
  s.edgeCapacity = g->edgeCapacity();
  for (node n : ns) {
    s.rootOrders.push_back(g->rootAdjacency(n).toVector());
    s.versions.push_back(g->storage().nodes[n.id].version);
  }
  for (const Graph* h : {static_cast<const Graph*>(g.get()), static_cast<const Graph*>(sub),
                         static_cast<const Graph*>(leaf), static_cast<const Graph*>(clone)}) {
    s.nodes.push_back(h->nodes());
    s.edges.push_back(h->edges());
    std::vector<unsigned> d;
    for (node n : ns) d.push_back(h->indeg(n) * 100 + h->outdeg(n));
    s.degrees.push_back(d);
  }
  return s;
}

TEST(GraphAddEdges, LeavesTheHierarchyAsOneAddEdgeACallWould) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> ends;
  };
  // Ends among the first four nodes, which every graph holds.
  const Case cases[] = {
      {"nothing", {}},
      {"one chord", {{0, 2}}},
      {"a fan from one node, growing its list past its first blocks",
       {{0, 2}, {0, 3}, {1, 3}, {3, 0}, {2, 0}}},
      {"a second edge between joined nodes, both ways", {{0, 1}, {1, 0}}},
      {"a loop", {{2, 2}, {2, 3}}},
  };
  const Receiver receivers[] = {Receiver::kRoot, Receiver::kSub, Receiver::kLeaf, Receiver::kClone};
  for (unsigned threads : {1u, 4u}) {
    setThreadCount(threads);
    for (const Case& c : cases)
      for (Receiver r : receivers)
        EXPECT_TRUE(build(r, c.ends, true) == build(r, c.ends, false))
            << c.what << ", receiver " << int(r) << ", threads " << threads;
  }
  setThreadCount(0);
}

TEST(GraphAddEdges, GivesConsecutiveIdsFromTheCapacity) {
  std::unique_ptr<Graph> g(newGraph());
  const node a = g->addNode(), b = g->addNode(), c = g->addNode();
  const edge gone = g->addEdge(a, b);
  g->delEdge(gone, true);  // its id is not handed out again
  const unsigned first = g->edgeCapacity();
  g->addEdges({{a, b}, {b, c}, {c, a}});
  ASSERT_EQ(g->numberOfEdges(), 3u);
  const node ends[][2] = {{a, b}, {b, c}, {c, a}};
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(g->source(edge(first + i)), ends[i][0]);
    EXPECT_EQ(g->target(edge(first + i)), ends[i][1]);
    EXPECT_TRUE(g->isElement(edge(first + i)));
  }
}

}  // namespace
}  // namespace orv
