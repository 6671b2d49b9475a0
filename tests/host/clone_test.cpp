// A clone made by cloneSubgraph reads as a subgraph filled element by
// element with the same nodes and edges, whatever changes come after it,
// through its parent, through itself or through the whole hierarchy.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/graph.h"

namespace orv {
namespace {

struct Hierarchy {
  std::unique_ptr<Graph> root{newGraph()};
  Graph* sub = nullptr;
  Graph* clone = nullptr;  // sub->cloneSubgraph()
  Graph* copy = nullptr;   // sub->addSubGraph(), filled as sub is
  std::vector<node> n;

  Hierarchy() {
    for (int i = 0; i < 12; ++i) n.push_back(root->addNode());
    sub = root->addSubGraph("sub");
    for (int i = 0; i < 10; ++i) sub->addNode(n[size_t(i)]);
    for (int i = 0; i < 9; ++i) sub->addEdge(n[size_t(i)], n[size_t(i + 1)]);
    sub->addEdge(n[3], n[7]);
    sub->addEdge(n[5], n[5]);
    root->addEdge(n[10], n[11]);
    clone = sub->cloneSubgraph("clone");
    copy = sub->addSubGraph("copy");
    for (node m : sub->nodes()) copy->addNode(m);
    for (edge e : sub->edges()) copy->addEdge(e);
  }
};

void expectSameListing(const Graph* a, const Graph* b, const char* what) {
  EXPECT_EQ(a->nodes().size(), b->nodes().size()) << what;
  EXPECT_TRUE(a->nodes() == std::vector<node>(b->nodes())) << what;
  EXPECT_TRUE(a->edges() == std::vector<edge>(b->edges())) << what;
  const Graph* root = a->rootGraph();
  for (node m : root->nodes()) {
    EXPECT_EQ(a->isElement(m), b->isElement(m)) << what << ", node " << m.id;
    EXPECT_EQ(a->indeg(m), b->indeg(m)) << what << ", node " << m.id;
    EXPECT_EQ(a->outdeg(m), b->outdeg(m)) << what << ", node " << m.id;
    if (a->isElement(m)) {
      EXPECT_EQ(a->inOutEdges(m), b->inOutEdges(m)) << what << ", node " << m.id;
    }
  }
  for (edge e : root->edges()) EXPECT_EQ(a->isElement(e), b->isElement(e)) << what << ", edge " << e.id;
}

TEST(Clone, ReadsAsACopyAfterAnyChange) {
  struct Case {
    const char* what;
    // Applied once to the hierarchy, with `g` the clone, then once more
    // with `g` the copy (changes through sub or the root: the first time only).
    void (*change)(Hierarchy& h, Graph* g, bool first);
  };
  const Case cases[] = {
      {"nothing", [](Hierarchy&, Graph*, bool) {}},
      {"an edge added to the parent",
       [](Hierarchy& h, Graph*, bool first) {
         if (first) h.sub->addEdge(h.n[0], h.n[9]);
       }},
      {"a node added to the parent",
       [](Hierarchy& h, Graph*, bool first) {
         if (first) h.sub->addNode(h.n[10]);
       }},
      {"an edge removed from the parent",
       [](Hierarchy& h, Graph*, bool first) {
         if (first) h.sub->delEdge(h.sub->existEdge(h.n[3], h.n[7]));
       }},
      {"a node removed from the parent",
       [](Hierarchy& h, Graph*, bool first) {
         if (first) h.sub->delNode(h.n[5]);
       }},
      {"a node deleted from every graph",
       [](Hierarchy& h, Graph*, bool first) {
         if (first) h.root->delNode(h.n[4], true);
       }},
      {"an edge of the root added to the clone itself",
       [](Hierarchy& h, Graph* g, bool) { g->addEdge(h.root->existEdge(h.n[10], h.n[11])); }},
      {"an edge removed from the clone alone",
       [](Hierarchy& h, Graph* g, bool) { g->delEdge(g->existEdge(h.n[2], h.n[3])); }},
      {"a node removed from the clone alone", [](Hierarchy& h, Graph* g, bool) { g->delNode(h.n[7]); }},
      {"a subgraph of the clone gains a node",
       [](Hierarchy& h, Graph* g, bool) { g->addSubGraph()->addNode(h.n[11]); }},
  };
  for (const Case& c : cases) {
    Hierarchy h;
    c.change(h, h.clone, true);
    c.change(h, h.copy, false);
    expectSameListing(h.clone, h.copy, c.what);
    // The parent keeps its own listing: the change reached it only when made
    // through it, or through the whole hierarchy, or added below it.
    Hierarchy fresh;
    c.change(fresh, fresh.copy, true);
    expectSameListing(h.sub, fresh.sub, c.what);
  }
}

TEST(Clone, ClonesOfClonesAndSiblingsFollowTheirSource) {
  Hierarchy h;
  Graph* nested = h.clone->cloneSubgraph("nested");
  Graph* sibling = h.clone->cloneSubgraph("sibling", true);
  h.sub->delNode(h.n[2]);  // reaches all three, through the hierarchy
  expectSameListing(nested, h.copy, "nested, after a removal through the parent");
  expectSameListing(sibling, h.copy, "sibling, after a removal through the parent");
  const edge toSub = h.sub->addEdge(h.n[0], h.n[8]);  // reaches none of them
  const edge toClone = h.clone->addEdge(h.n[1], h.n[9]);
  EXPECT_TRUE(h.clone->isElement(toClone));
  EXPECT_TRUE(h.sub->isElement(toClone));
  EXPECT_FALSE(nested->isElement(toClone));
  EXPECT_FALSE(h.clone->isElement(toSub));
  EXPECT_FALSE(sibling->isElement(toSub));
  expectSameListing(nested, h.copy, "nested, after additions above it");
  h.clone->removeSubgraph(nested);
  h.sub->addNode(h.n[11]);
  EXPECT_FALSE(h.clone->isElement(h.n[11]));
}

}  // namespace
}  // namespace orv
