// Graph hierarchy, elements, the shared cyclic edge order and iterators.
#include "host/graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "host/iterator.h"

using namespace orv;

namespace {

// root -> a -> b, each holding what the test puts there.
struct Hierarchy {
  std::unique_ptr<Graph> root{newGraph()};
  Graph* a = root->addSubGraph("a");
  Graph* b = a->addSubGraph("b");
};

// Every graph of the hierarchy holds what its subgraphs hold.
void expectNested(const Graph* g) {
  for (const Graph* c : g->subGraphs()) {
    for (node n : c->nodes()) EXPECT_TRUE(g->isElement(n)) << c->getName() << " node " << n.id;
    for (edge e : c->edges()) EXPECT_TRUE(g->isElement(e)) << c->getName() << " edge " << e.id;
    expectNested(c);
  }
}

}  // namespace

TEST(Graph, NewElementsJoinEveryAncestorAndIdsOnlyGrow) {
  Hierarchy h;
  node r = h.root->addNode();
  node x = h.b->addNode(), y = h.b->addNode();
  edge e = h.b->addEdge(x, y);
  for (Graph* g : {h.root.get(), h.a, h.b}) {
    EXPECT_TRUE(g->isElement(x));
    EXPECT_TRUE(g->isElement(e));
  }
  EXPECT_FALSE(h.a->isElement(r));
  h.root->delNode(r, true);
  node z = h.root->addNode();
  EXPECT_GT(z.id, y.id);  // r's id is not handed out again
  EXPECT_EQ(h.root->nodes(), (std::vector<node>{x, y, z}));
  expectNested(h.root.get());
}

TEST(Graph, AddingExistingElementsToASubgraph) {
  Hierarchy h;
  node x = h.root->addNode(), y = h.root->addNode(), z = h.root->addNode();
  edge xy = h.root->addEdge(x, y);
  h.b->addNode(z);  // joins a on the way
  EXPECT_TRUE(h.a->isElement(z));
  EXPECT_TRUE(h.b->isElement(z));
  h.b->addEdge(xy);  // brings its ends
  EXPECT_TRUE(h.a->isElement(xy));
  EXPECT_TRUE(h.b->isElement(x) && h.b->isElement(y));
  h.b->addNode(z);  // already there: nothing changes
  h.b->addEdge(xy);
  EXPECT_EQ(h.b->numberOfNodes(), 3u);
  EXPECT_EQ(h.b->numberOfEdges(), 1u);
  EXPECT_EQ(h.b->nodes(), (std::vector<node>{z, x, y}));  // insertion order of the subgraph
  expectNested(h.root.get());
}

TEST(Graph, DeletingFromOneGraphOrFromAll) {
  Hierarchy h;
  Graph* sibling = h.root->addSubGraph("sibling");
  node x = h.b->addNode(), y = h.b->addNode(), w = h.b->addNode();
  edge xy = h.b->addEdge(x, y), yw = h.b->addEdge(y, w);
  sibling->addEdge(xy);
  sibling->addEdge(yw);

  h.a->delNode(y);  // from a and b, with its edges there
  EXPECT_TRUE(h.root->isElement(y) && sibling->isElement(y));
  EXPECT_FALSE(h.a->isElement(y) || h.b->isElement(y));
  EXPECT_FALSE(h.a->isElement(xy) || h.b->isElement(yw));
  EXPECT_TRUE(h.root->isElement(xy));
  EXPECT_EQ(h.b->deg(x), 0u);
  EXPECT_EQ(h.root->deg(y), 2u);

  h.root->delEdge(yw, false);  // from the root and so from every subgraph
  EXPECT_FALSE(sibling->isElement(yw));
  EXPECT_EQ(sibling->deg(w), 0u);

  sibling->delNode(x, true);  // everywhere, storage too
  for (Graph* g : {h.root.get(), h.a, h.b, sibling}) EXPECT_FALSE(g->isElement(x));
  EXPECT_FALSE(h.root->isElement(xy));
  EXPECT_EQ(h.root->inOutEdges(y), std::vector<edge>{});
  expectNested(h.root.get());
}

TEST(Graph, RemovalKeepsTheOrderOfTheOthers) {
  std::unique_ptr<Graph> g(newGraph());
  Graph* sub = g->addSubGraph();
  std::vector<node> kept;
  for (unsigned i = 0; i < 300; ++i) {
    node n = g->addNode();
    sub->addNode(n);
    if (i % 3 == 1) kept.push_back(n);
  }
  // Enough removals to compact the lists several times.
  for (node n : std::vector<node>(g->nodes()))
    if (n.id % 3 != 1) g->delNode(n, true);
  EXPECT_EQ(g->nodes(), kept);
  EXPECT_EQ(sub->nodes(), kept);
  EXPECT_EQ(g->getOneNode(), kept.front());
  for (node n : kept) EXPECT_TRUE(sub->isElement(n));
}

TEST(Graph, ReaddedElementsGoLastAndEachIsListedOnce) {
  // Removals and re-additions in a subgraph, read back at every step against
  // a plain list: a re-added node moves to the end, and every node is
  // listed once however many times it left and came back before the list
  // was read or compacted.
  std::unique_ptr<Graph> g(newGraph());
  Graph* sub = g->addSubGraph();
  std::vector<node> all, expected;
  for (unsigned i = 0; i < 150; ++i) {
    all.push_back(sub->addNode());
    expected.push_back(all.back());
  }
  unsigned state = 12345;
  for (int step = 0; step < 2000; ++step) {
    state = state * 1103515245u + 12345u;
    const node n = all[(state >> 8) % all.size()];
    if (sub->isElement(n)) {
      sub->delNode(n);
      expected.erase(std::find(expected.begin(), expected.end(), n));
    } else {
      sub->addNode(n);
      expected.push_back(n);
    }
    ASSERT_EQ(sub->numberOfNodes(), expected.size());
    if (step % 97 == 0) {
      ASSERT_EQ(sub->nodes(), expected) << "step " << step;
    }
  }
  EXPECT_EQ(sub->nodes(), expected);
  for (node n : all)
    EXPECT_EQ(sub->isElement(n), std::find(expected.begin(), expected.end(), n) != expected.end());
}

TEST(Graph, ListsWithRemovedEntriesReadLikeTheirLiveElements) {
  // A root and a subgraph after a few removals (too few to compact: the
  // lists keep dead entries), read through every accessor of the listing.
  std::unique_ptr<Graph> g(newGraph());
  Graph* sub = g->addSubGraph();
  std::vector<node> ns, live;
  for (int i = 0; i < 120; ++i) ns.push_back(sub->addNode());
  std::vector<edge> es, liveEdges;
  for (int i = 0; i + 1 < 120; ++i) es.push_back(sub->addEdge(ns[i], ns[i + 1]));
  // The first and the last node go, so front() and back() skip dead entries.
  for (int i = 0; i < 120; ++i)
    if (i == 0 || i == 119 || i % 10 == 4) sub->delNode(ns[i]);
  for (node n : ns)
    if (sub->isElement(n)) live.push_back(n);
  for (edge e : es)
    if (sub->isElement(e)) liveEdges.push_back(e);
  const ElementRange<node> listed = sub->nodes();
  EXPECT_EQ(listed, live);
  EXPECT_EQ(std::vector<node>(listed), live);
  EXPECT_EQ(listed.size(), live.size());
  EXPECT_EQ(listed.front(), live.front());
  EXPECT_EQ(listed.back(), live.back());
  for (size_t i = 0; i < live.size(); i += 7) EXPECT_EQ(listed[i], live[i]) << i;
  EXPECT_EQ(sub->edges(), liveEdges);
  EXPECT_EQ(sub->getOneNode(), live.front());
  EXPECT_EQ(toVector(sub->getNodes()), live);
  EXPECT_EQ(toVector(sub->getEdges()), liveEdges);
}

TEST(Graph, ThreadsListAGraphWithRemovalsAtTheSameTime) {
  // Listing writes nothing, so two threads may list a graph whose lists hold
  // dead entries while no thread changes it (a data race under
  // ThreadSanitizer if a read dropped them); both see the live elements in
  // order, the same as after the lists are compacted.
  std::unique_ptr<Graph> g(newGraph());
  Graph* sub = g->addSubGraph();
  std::vector<node> ns;
  for (int i = 0; i < 3000; ++i) ns.push_back(sub->addNode());
  std::vector<edge> es;
  for (int i = 0; i + 1 < 3000; ++i) es.push_back(sub->addEdge(ns[i], ns[(i * 7 + 1) % 3000]));
  for (int i = 0; i < 3000; i += 4) sub->delNode(ns[i]);
  g->delNode(ns[1], true);
  std::vector<node> expectedNodes[2];
  std::vector<edge> expectedEdges[2];
  for (node n : ns)
    if (sub->isElement(n)) expectedNodes[1].push_back(n);
  for (node n : ns)
    if (g->isElement(n)) expectedNodes[0].push_back(n);
  for (const Graph* h : {g.get(), sub})
    for (edge e : es)
      if (h->isElement(e)) expectedEdges[h == sub].push_back(e);
  std::vector<node> seenNodes[2][2];
  std::vector<edge> seenEdges[2][2];
  auto list = [&](int worker) {
    for (int graph = 0; graph < 2; ++graph) {
      const Graph* h = graph == 0 ? g.get() : sub;
      for (node n : h->nodes()) seenNodes[worker][graph].push_back(n);
      seenEdges[worker][graph] = h->edges();
    }
  };
  std::thread other(list, 1);
  list(0);
  other.join();
  for (int worker = 0; worker < 2; ++worker)
    for (int graph = 0; graph < 2; ++graph) {
      EXPECT_EQ(seenNodes[worker][graph], expectedNodes[graph]) << worker << " " << graph;
      EXPECT_EQ(seenEdges[worker][graph], expectedEdges[graph]) << worker << " " << graph;
    }
  // Compacting (enough removals that dead entries outnumber live ones)
  // keeps the order of what is left.
  std::vector<node> left;
  for (node n : expectedNodes[1])
    if (n.id % 4 == 3)
      left.push_back(n);
    else
      sub->delNode(n);
  EXPECT_EQ(sub->nodes(), left);
}

TEST(Graph, DegreesAreCountedPerGraph) {
  std::unique_ptr<Graph> g(newGraph());
  node a = g->addNode(), b = g->addNode(), c = g->addNode();
  g->addEdge(a, b);
  edge ac = g->addEdge(a, c);
  g->addEdge(c, a);
  g->addEdge(b, b);  // a loop counts as one in and one out
  Graph* sub = g->addSubGraph();
  sub->addEdge(ac);
  struct Case {
    const Graph* g;
    node n;
    unsigned in, out;
  };
  for (const Case& c : {Case{g.get(), a, 1, 2}, Case{g.get(), b, 2, 1}, Case{g.get(), c, 1, 1},
                        Case{sub, a, 0, 1}, Case{sub, c, 1, 0}, Case{sub, b, 0, 0}}) {
    EXPECT_EQ(c.g->indeg(c.n), c.in);
    EXPECT_EQ(c.g->outdeg(c.n), c.out);
    EXPECT_EQ(c.g->deg(c.n), c.in + c.out);
  }
  EXPECT_EQ(g->sourceNode(), node());  // every node has an in-edge
  EXPECT_EQ(sub->sourceNode(), a);
  EXPECT_EQ(g->inNeighbour(b, 1), a);
  EXPECT_EQ(g->inNeighbour(b, 2), b);
  EXPECT_EQ(g->existEdge(c, a), g->edges()[2]);
  EXPECT_EQ(sub->existEdge(c, a), edge());
  EXPECT_EQ(sub->existEdge(c, a, false), ac);
}

TEST(Graph, DegreesPastSixteenBitsStayExact) {
  // A hub with more edges than 16 bits count, in a subgraph too; the other
  // nodes' counts survive the hub passing that bound, and removals count down.
  std::unique_ptr<Graph> g(newGraph());
  Graph* sub = g->addSubGraph();
  node other = sub->addNode(), hub = sub->addNode();
  sub->addEdge(other, hub);
  sub->addEdge(hub, hub);
  std::vector<edge> spokes;
  for (unsigned i = 0; i < 70000; ++i) spokes.push_back(sub->addEdge(hub, sub->addNode()));
  for (const Graph* h : {static_cast<const Graph*>(g.get()), static_cast<const Graph*>(sub)}) {
    EXPECT_EQ(h->outdeg(hub), 70001u);
    EXPECT_EQ(h->indeg(hub), 2u);
    EXPECT_EQ(h->outdeg(other), 1u);
    EXPECT_EQ(h->indeg(sub->opposite(spokes.back(), hub)), 1u);
  }
  for (unsigned i = 0; i < 10; ++i) sub->delEdge(spokes[i]);
  EXPECT_EQ(sub->deg(hub), 69993u);
  EXPECT_EQ(g->deg(hub), 70003u);
  EXPECT_EQ(sub->indeg(sub->opposite(spokes[0], hub)), 0u);
  EXPECT_EQ(sub->cloneSubgraph()->outdeg(hub), 69991u);
}

TEST(Graph, OneCyclicOrderSharedByTheHierarchy) {
  std::unique_ptr<Graph> g(newGraph());
  node hub = g->addNode();
  std::vector<edge> es;
  std::vector<node> ends;
  for (int i = 0; i < 5; ++i) {
    ends.push_back(g->addNode());
    es.push_back(g->addEdge(hub, ends.back()));
  }
  Graph* sub = g->addSubGraph();
  for (int i : {1, 2, 4}) sub->addEdge(es[i]);
  EXPECT_EQ(sub->inOutEdges(hub), (std::vector<edge>{es[1], es[2], es[4]}));

  // Reordering through the subgraph moves the root's slots of those edges only.
  sub->setEdgeOrder(hub, {es[4], es[1], es[2]});
  EXPECT_EQ(g->inOutEdges(hub), (std::vector<edge>{es[0], es[4], es[1], es[3], es[2]}));
  EXPECT_EQ(sub->inOutEdges(hub), (std::vector<edge>{es[4], es[1], es[2]}));
  EXPECT_EQ(sub->inOutNodes(hub), (std::vector<node>{ends[4], ends[1], ends[2]}));

  // A subset naming two edges: the parent-like edge es[0] keeps its slot.
  g->setEdgeOrder(hub, {es[3], es[4]});
  EXPECT_EQ(g->inOutEdges(hub), (std::vector<edge>{es[0], es[3], es[1], es[4], es[2]}));

  // Orders that are not rearrangements of the node's edges change nothing.
  edge other = g->addEdge(ends[0], ends[1]);
  const std::vector<edge> before = g->inOutEdges(hub);
  for (const std::vector<edge>& bad :
       {std::vector<edge>{es[1], other}, std::vector<edge>{es[1], es[1]}, std::vector<edge>{edge(12345)}}) {
    g->setEdgeOrder(hub, bad);
    EXPECT_EQ(g->inOutEdges(hub), before);
  }
  g->swapEdgeOrder(hub, es[0], es[2]);
  EXPECT_EQ(g->inOutEdges(hub).front(), es[2]);
}

TEST(Graph, EdgeMapIteratorStartsAfterTheGivenEdgeWithinTheGraph) {
  std::unique_ptr<Graph> g(newGraph());
  node hub = g->addNode();
  std::vector<edge> es;
  for (int i = 0; i < 4; ++i) es.push_back(g->addEdge(hub, g->addNode()));
  Graph* sub = g->addSubGraph();
  for (int i : {0, 2, 3}) sub->addEdge(es[i]);
  struct Case {
    const Graph* g;
    edge from;
    std::vector<edge> walk;
  };
  for (const Case& c : {Case{g.get(), es[1], {es[2], es[3], es[0], es[1]}},
                        Case{g.get(), es[3], {es[0], es[1], es[2], es[3]}},
                        Case{sub, es[0], {es[2], es[3], es[0]}},  // es[1] is not in sub
                        Case{sub, es[3], {es[0], es[2], es[3]}}}) {
    EdgeMapIterator it(c.g, c.from, hub);
    std::vector<edge> walk;
    while (it.hasNext()) walk.push_back(it.next());
    EXPECT_EQ(walk, c.walk) << "from " << c.from.id;
  }
}

TEST(Graph, IteratorsListInCyclicOrderAndStableOnesSnapshot) {
  std::unique_ptr<Graph> g(newGraph());
  node a = g->addNode(), b = g->addNode(), c = g->addNode();
  edge ab = g->addEdge(a, b), ca = g->addEdge(c, a), aa = g->addEdge(a, a);
  EXPECT_EQ(toVector(g->getInOutEdges(a)), (std::vector<edge>{ab, ca, aa, aa}));
  EXPECT_EQ(toVector(g->getOutEdges(a)), (std::vector<edge>{ab, aa, aa}));
  EXPECT_EQ(toVector(g->getInEdges(a)), (std::vector<edge>{ca, aa, aa}));
  EXPECT_EQ(toVector(g->getInOutNodes(a)), (std::vector<node>{b, c, a, a}));
  EXPECT_EQ(toVector(g->getOutNodes(a)), (std::vector<node>{b, a, a}));
  EXPECT_EQ(toVector(g->getInNodes(a)), (std::vector<node>{c, a, a}));

  // Deleting while walking a snapshot: every node of the snapshot is seen.
  StableIterator<node> it(g->getNodes());
  EXPECT_EQ(it.size(), 3u);
  std::vector<node> seen;
  while (it.hasNext()) {
    node n = it.next();
    seen.push_back(n);
    if (n == a) g->delNode(b, true);
    g->addNode();
  }
  EXPECT_EQ(seen, (std::vector<node>{a, b, c}));
  EXPECT_EQ(g->numberOfNodes(), 5u);
}

TEST(Graph, SubgraphsCloneAndRemove) {
  std::unique_ptr<Graph> g(newGraph());
  node a = g->addNode(), b = g->addNode();
  g->addEdge(a, b);
  Graph* child = g->cloneSubgraph("child");
  Graph* sibling = child->cloneSubgraph("sibling", true);
  Graph* grandchild = child->cloneSubgraph("grandchild");
  EXPECT_EQ(sibling->parentGraph(), g.get());
  EXPECT_EQ(grandchild->parentGraph(), child);
  EXPECT_EQ(grandchild->rootGraph(), g.get());
  EXPECT_EQ(g->getSubGraph("child"), child);
  EXPECT_EQ(g->getSubGraph("grandchild"), nullptr);  // direct children only
  for (Graph* s : {child, sibling, grandchild}) {
    EXPECT_EQ(s->nodes(), g->nodes());
    EXPECT_EQ(s->edges(), g->edges());
  }
  g->removeSubgraph(child);
  EXPECT_EQ(g->subGraphs(), std::vector<Graph*>{sibling});
  EXPECT_EQ(g->numberOfNodes(), 2u);
  Graph* free = newGraph();
  EXPECT_EQ(free->rootGraph(), free);
  delete free;
}

TEST(Graph, ACloneOfAGraphWithRemovalsListsWhatItListsAndThenGoesItsOwnWay) {
  std::unique_ptr<Graph> g(newGraph());
  Graph* sub = g->addSubGraph();
  std::vector<node> ns;
  for (int i = 0; i < 200; ++i) ns.push_back(sub->addNode());
  std::vector<edge> es;
  for (int i = 0; i + 1 < 200; ++i) es.push_back(sub->addEdge(ns[i], ns[(i * 7 + 3) % 200]));
  // Enough removals that the lists hold dead entries and compact.
  for (int i = 0; i < 200; i += 3) sub->delNode(ns[i]);
  for (int i = 1; i < 199; i += 5) sub->delEdge(es[i]);
  Graph* clone = sub->cloneSubgraph("clone");
  EXPECT_EQ(clone->nodes(), sub->nodes());
  EXPECT_EQ(clone->edges(), sub->edges());
  for (node n : ns) {
    EXPECT_EQ(clone->isElement(n), sub->isElement(n));
    EXPECT_EQ(clone->indeg(n), sub->indeg(n));
    EXPECT_EQ(clone->outdeg(n), sub->outdeg(n));
    if (sub->isElement(n)) {
      EXPECT_EQ(clone->inOutEdges(n), sub->inOutEdges(n));
    }
  }
  // From here on the two are separate graphs.
  node kept = sub->nodes()[1];
  const unsigned degree = sub->deg(kept);
  clone->delNode(kept);
  EXPECT_TRUE(sub->isElement(kept));
  EXPECT_EQ(sub->deg(kept), degree);
  EXPECT_FALSE(clone->isElement(kept));
  node added = sub->addNode();
  EXPECT_FALSE(clone->isElement(added));
  EXPECT_EQ(clone->numberOfNodes() + 2, sub->numberOfNodes());
}
