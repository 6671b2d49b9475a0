// The root's edge lists, kept in shared blocks, read as per-node lists
// would: after any mix of additions, deletions, reorders and node deletions
// every node lists exactly its edges in order, and a node's list stays put
// while edges come and go at other nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "host/graph.h"

namespace orv {
namespace {

// A graph and, beside it, each node's list as a plain vector.
struct Modelled {
  std::unique_ptr<Graph> g{newGraph()};
  std::vector<std::vector<edge>> lists;

  node addNode() {
    lists.emplace_back();
    return g->addNode();
  }
  void addEdge(node a, node b) {
    const edge e = g->addEdge(a, b);
    lists[a.id].push_back(e);
    lists[b.id].push_back(e);
  }
  void delEdge(edge e) {
    for (node end : {g->source(e), g->target(e)}) {
      auto& l = lists[end.id];
      l.erase(std::remove(l.begin(), l.end(), e), l.end());
    }
    g->delEdge(e, true);
  }
  void delNode(node n) {
    for (edge e : std::vector<edge>(lists[n.id])) {
      const node other = g->opposite(e, n);
      auto& l = lists[other.id];
      l.erase(std::remove(l.begin(), l.end(), e), l.end());
    }
    lists[n.id].clear();
    g->delNode(n, true);
  }
  void reverseOrder(node n) {
    std::reverse(lists[n.id].begin(), lists[n.id].end());
    g->setEdgeOrder(n, lists[n.id]);
  }
  // Every node's root list is its model's.
  void expectSame(const char* when) const {
    for (unsigned id = 0; id < lists.size(); ++id)
      ASSERT_EQ(g->rootAdjacency(node(id)).toVector(), lists[id]) << when << ", node " << id;
  }
};

struct Mix {
  const char* name;
  unsigned nodes, steps;
  int addPercent, delEdgePercent, reorderPercent;  // the rest deletes a node
};

TEST(AdjacencyStorage, EveryListReadsAsItsModelAfterAnyMixOfChanges) {
  const Mix mixes[] = {
      {"additions only: lists grow through every small class", 40, 3000, 100, 0, 0},
      {"a hub of thousands of edges", 2, 5000, 100, 0, 0},
      {"additions and edge deletions: freed blocks are taken again", 200, 20000, 70, 25, 5},
      {"node deletions among them", 300, 20000, 75, 10, 5},
  };
  for (const Mix& mix : mixes) {
    SCOPED_TRACE(mix.name);
    Modelled m;
    std::mt19937 rng(7);
    std::vector<node> alive;
    for (unsigned i = 0; i < mix.nodes; ++i) alive.push_back(m.addNode());
    for (unsigned step = 0; step < mix.steps; ++step) {
      const int roll = int(rng() % 100);
      const node a = alive[rng() % alive.size()], b = alive[rng() % alive.size()];
      if (roll < mix.addPercent) {
        m.addEdge(a, b);  // loops too: a loop is listed twice
      } else if (roll < mix.addPercent + mix.delEdgePercent) {
        if (!m.lists[a.id].empty()) m.delEdge(m.lists[a.id][rng() % m.lists[a.id].size()]);
      } else if (roll < mix.addPercent + mix.delEdgePercent + mix.reorderPercent) {
        m.reverseOrder(a);
      } else if (alive.size() > 2) {
        m.delNode(a);
        alive.erase(std::find(alive.begin(), alive.end(), a));
        alive.push_back(m.addNode());
      }
    }
    m.expectSame("at the end");
  }
}

TEST(AdjacencyStorage, AListStaysWhereItIsWhileOtherNodesGrow) {
  Modelled m;
  const node kept = m.addNode(), other = m.addNode();
  for (int i = 0; i < 5; ++i) m.addEdge(kept, other);
  const EdgeSpan before = m.g->rootAdjacency(kept);
  // Enough growth elsewhere to fill several chunks and move the other
  // node's list through every class up to 100,000 edges.
  std::vector<node> fresh;
  for (int i = 0; i < 1000; ++i) fresh.push_back(m.addNode());
  for (int i = 0; i < 400000; ++i) m.addEdge(other, fresh[size_t(i) % fresh.size()]);
  EXPECT_EQ(m.g->rootAdjacency(kept).data(), before.data());
  EXPECT_EQ(before.toVector(), m.lists[kept.id]);
  m.expectSame("after the growth");
}

}  // namespace
}  // namespace orv
