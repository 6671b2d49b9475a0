// gridClean: nodes of degree below 2 go, nodes at a taken position merge into
// the first one there.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "host/property.h"
#include "voronoi/gridstage.h"

using namespace orv;

namespace {

// A root graph `all` and its subgraph `g`, holding the nodes added with
// `at` (placed in the root's "viewLayout") and the edges added with `join`.
struct Fixture {
  std::unique_ptr<Graph> all{newGraph()};
  Graph* g = all->addSubGraph();
  LayoutProperty* layout = all->getProperty<LayoutProperty>("viewLayout");
  node at(float x, float y) {
    node n = g->addNode();
    layout->setNodeValue(n, Coord(x, y, 0));
    return n;
  }
  void join(node a, node b) { g->addEdge(a, b); }
  std::vector<node> neighbours(node n) const {
    std::vector<node> v = g->inOutNodes(n);
    std::sort(v.begin(), v.end());
    return v;
  }
  // Runs gridClean on g, returning what it wrote to its notes.
  std::string clean() {
    std::ostringstream notes;
    gridClean(g, notes);
    return notes.str();
  }
};

}  // namespace

TEST(GridClean, ANodeAtATakenPositionMergesIntoTheFirst) {
  Fixture f;
  node p = f.at(0, 0), a = f.at(1, 0), b = f.at(0, 1), q = f.at(0.0001f, -0.0002f), c = f.at(-1, 0);
  f.join(p, a);
  f.join(p, b);
  f.join(q, b);  // shared neighbour: no second edge
  f.join(q, c);
  f.join(q, p);  // joined to the keeper: no loop
  f.join(a, b);
  f.join(c, b);
  EXPECT_EQ(f.clean(), "");
  EXPECT_FALSE(f.g->isElement(q));
  EXPECT_TRUE(f.all->isElement(q)) << "q stays in the ancestors";
  EXPECT_EQ(f.neighbours(p), (std::vector<node>{a, b, c}));
  EXPECT_FALSE(f.g->existEdge(p, p, false).isValid());
  EXPECT_EQ(f.g->deg(p), 3u);
  EXPECT_EQ(f.g->deg(b), 3u);
}

TEST(GridClean, ANodeOfDegreeOneGoesFromEveryGraph) {
  Fixture f;
  node a = f.at(0, 0), b = f.at(1, 0), c = f.at(0, 1), d = f.at(5, 5);
  f.join(a, b);
  f.join(b, c);
  f.join(c, a);
  f.join(d, a);
  EXPECT_EQ(f.clean(), "del node deg < 2\n");
  EXPECT_FALSE(f.all->isElement(d));
  EXPECT_EQ(f.g->numberOfNodes(), 3u);
  EXPECT_EQ(f.g->numberOfEdges(), 3u);
}

// One pass: a node whose degree drops below 2 after its turn stays.
TEST(GridClean, IsASinglePass) {
  Fixture f;
  node a = f.at(0, 0), b = f.at(1, 0), c = f.at(0, 1), w = f.at(-1, -1), lone = f.at(-2, -2);
  f.join(a, b);
  f.join(b, c);
  f.join(c, a);
  f.join(w, a);
  f.join(w, lone);  // w has degree 2 at its turn; lone, after it, has 1
  EXPECT_EQ(f.clean(), "del node deg < 2\n");
  EXPECT_FALSE(f.all->isElement(lone));
  EXPECT_TRUE(f.g->isElement(w));
  EXPECT_EQ(f.g->deg(w), 1u);
}
