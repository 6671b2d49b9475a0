// Child ordering by links: positions, augmentation, the layer search, bad input.
#include "ordering/treeordering.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>

#include "host/property.h"
#include "tests/support/trees.h"

using namespace orv;

namespace {

// Redirects a stream into a string for the lifetime of the object.
class Capture {
 public:
  explicit Capture(std::ostream& s) : s_(s), old_(s.rdbuf(buf_.rdbuf())) {}
  ~Capture() { s_.rdbuf(old_); }
  std::string text() const { return buf_.str(); }

 private:
  std::ostream& s_;
  std::ostringstream buf_;
  std::streambuf* old_;
};

// Points on the x axis, one unit apart: the cost is then the weighted sum of
// the position gaps of the links.
std::vector<Vec2f> lineOracle(size_t n) {
  std::vector<Vec2f> o;
  for (size_t i = 0; i < n; ++i) o.emplace_back(float(i), 0.f);
  return o;
}

// n points on a grid, `width` a row, rows one after another, one unit apart.
std::vector<Vec2f> gridOracle(size_t n, size_t width) {
  std::vector<Vec2f> o;
  for (size_t k = 0; k < n; ++k) o.emplace_back(float(k % width), float(k / width));
  return o;
}

// A tree built node by node, plus weighted links.
struct Linked {
  std::unique_ptr<Graph> g{newGraph()};
  DoubleProperty* weight = g->getProperty<DoubleProperty>("weight");
  node add(node parent = node()) {
    node n = g->addNode();
    if (parent.isValid()) g->addEdge(parent, n);
    return n;
  }
  edge link(node a, node b, double w = 1) {
    edge e = g->addEdge(a, b);
    weight->setEdgeValue(e, w);
    return e;
  }
};

// Every node's children, in node order of g.
std::vector<std::vector<node>> childLists(const Graph* g, const Graph* tree) {
  std::vector<std::vector<node>> out;
  for (node n : g->nodes()) out.push_back(tree->outNodes(n));
  return out;
}

std::vector<std::set<node>> childSets(const Graph* g, const Graph* tree) {
  std::vector<std::set<node>> out;
  for (auto& v : childLists(g, tree)) out.emplace_back(v.begin(), v.end());
  return out;
}

// The layer number and distance of every "Optimzation of layer" line; every
// other line must be a warning.
struct LayerLine {
  int layer;
  long distance;
};
std::vector<LayerLine> layerLines(const std::string& text) {
  std::vector<LayerLine> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("[WARNING] : ", 0) == 0) continue;
    LayerLine l{};
    unsigned size = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "Optimzation of layer %d : nb nodes: %u => distance : %ld", &l.layer,
                          &size, &l.distance),
              3)
        << line;
    lines.push_back(l);
  }
  return lines;
}
std::vector<int> visitedLayers(const std::string& text) {
  std::vector<int> v;
  for (const LayerLine& l : layerLines(text)) v.push_back(l.layer);
  return v;
}

// Positions as promised: leaves numbered 0..L-1 in depth-first order of
// `tree`, an inner node at the middle of its children's span and orderMin
// its first leaf.
void expectPositions(TreeOrdering& t, const Graph* g) {
  std::set<double> leafPositions;
  size_t leaves = 0;
  for (node n : g->nodes()) {
    std::vector<node> kids = t.tree->outNodes(n);
    if (kids.empty()) {
      ++leaves;
      leafPositions.insert(t.order[n]);
      ASSERT_EQ(t.order[n], t.orderMin[n]) << n.id;
      continue;
    }
    double lo = 1e300, hi = -1e300;
    for (size_t k = 0; k < kids.size(); ++k) {
      lo = std::min(lo, t.order[kids[k]]);
      hi = std::max(hi, t.order[kids[k]]);
      if (k > 0) {
        ASSERT_LT(t.orderMin[kids[k - 1]], t.orderMin[kids[k]]) << n.id;
      }
    }
    ASSERT_EQ(t.order[n], (lo + hi) / 2) << n.id;
    ASSERT_EQ(t.orderMin[n], t.orderMin[kids[0]]) << n.id;
  }
  ASSERT_EQ(leafPositions.size(), leaves);
  EXPECT_EQ(*leafPositions.begin(), 0);
  EXPECT_EQ(*leafPositions.rbegin(), double(leaves - 1));
}

}  // namespace

TEST(TreeOrdering, PositionsFollowTheTreeOrder) {
  std::unique_ptr<Graph> g(testing_trees::randomTree(300, 7));
  std::vector<Vec2f> oracle = lineOracle(300);
  TreeOrdering t(g.get(), oracle);
  ASSERT_EQ(t.inputError(), "");
  t.initOrder();
  expectPositions(t, g.get());
  // Renumbering one subtree after reversing its children keeps its run.
  node child;
  for (node n : g->nodes())
    if (n != t.rootNode && t.tree->outdeg(n) > 2) child = n;
  ASSERT_TRUE(child.isValid());
  std::vector<edge> edges = t.tree->outEdges(child);
  std::reverse(edges.begin(), edges.end());
  t.tree->setEdgeOrder(child, edges);
  double pos = t.orderMin[child];
  t.computeOrder(child, pos);
  expectPositions(t, g.get());
}

TEST(TreeOrdering, NoLinksChangesNothing) {
  std::unique_ptr<Graph> g(testing_trees::randomTree(60, 3));
  auto before = childLists(g.get(), g.get());
  std::vector<Vec2f> oracle = lineOracle(60);
  TreeOrdering t(g.get(), oracle);
  EXPECT_EQ(t.maxLayerWithVoirLink, 0);
  Capture out(std::cout);
  Graph* result = t.orderTree(5);
  ASSERT_EQ(result, t.tree);
  EXPECT_EQ(out.text(), "Optimzation of layer 1 : nb nodes: 1 => distance : 0\n");
  EXPECT_EQ(t.orderCost(), 0);
  EXPECT_EQ(childLists(g.get(), result), before);
  EXPECT_EQ(result->numberOfEdges(), g->numberOfNodes() - 1);
}

// Depth of the deepest link end: 0, 2, 3. Without tries every layer is
// visited once per sweep: the first sweep stops short of the deepest layer,
// the second reaches it; nothing is reordered and rand() is left alone.
TEST(TreeOrdering, ZeroTriesOnlySweeps) {
  struct Case {
    unsigned linkDepth;
    std::vector<int> layers;
  };
  for (const Case& c : std::vector<Case>{{1, {1, 1, 2}}, {2, {1, 2, 1, 2, 3}}, {3, {1, 2, 3, 1, 2, 3, 4}}}) {
    Linked f;
    node root = f.add();
    node a = f.add(root), b = f.add(root);
    for (unsigned d = 1; d < c.linkDepth; ++d) {
      f.add(a);
      f.add(b);
      a = f.add(a);
      b = f.add(b);
    }
    auto before = childLists(f.g.get(), f.g.get());
    f.link(a, b, 3);
    std::vector<Vec2f> oracle = lineOracle(64);
    TreeOrdering t(f.g.get(), oracle);
    EXPECT_EQ(t.maxLayerWithVoirLink, int(c.linkDepth));
    std::srand(5);
    const int expectedRand = std::rand();
    std::srand(5);
    Capture out(std::cout);
    Graph* result = t.orderTree(0);
    EXPECT_EQ(visitedLayers(out.text()), c.layers) << c.linkDepth;
    EXPECT_EQ(childLists(f.g.get(), result), before);
    EXPECT_EQ(std::rand(), expectedRand);
  }
}

// A root with leaves x, y, z and a link x-z: the barycentre sort moves x next
// to z (y, x, z), which lowers the cost from 2 to 1; ties between x and z keep
// x first. With one try no permutation is drawn.
TEST(TreeOrdering, OneTryIsTheBarycentreSort) {
  Linked f;
  node root = f.add();
  node x = f.add(root), y = f.add(root), z = f.add(root);
  f.link(x, z);
  std::vector<Vec2f> oracle = lineOracle(3);
  TreeOrdering t(f.g.get(), oracle);
  std::srand(9);
  const int expectedRand = std::rand();
  std::srand(9);
  Capture out(std::cout);
  Graph* result = t.orderTree(1);
  EXPECT_EQ(std::rand(), expectedRand);
  EXPECT_EQ(result->outNodes(root), (std::vector<node>{y, x, z}));
  EXPECT_EQ(out.text(),
            "Optimzation of layer 1 : nb nodes: 1 => distance : 2\n"
            "Optimzation of layer 1 : nb nodes: 1 => distance : 1\n"
            "Optimzation of layer 1 : nb nodes: 1 => distance : 1\n"
            "Optimzation of layer 2 : nb nodes: 3 => distance : 1\n");
  EXPECT_EQ(t.orderCost(), 1);
}

// Values that tie keep the order the list had before the sort; here every
// node of the list ties with a third of the others.
TEST(TreeOrdering, BarycentreSortIsStable) {
  std::unique_ptr<Graph> g(testing_trees::star(60));
  std::vector<Vec2f> oracle = lineOracle(60);
  TreeOrdering t(g.get(), oracle);
  t.graphAugmentation();
  const std::vector<node>& nodes = g->nodes();
  for (node n : nodes) t.order[n] = double((nodes.size() - n.id) % 3);
  t.oneStep(1);  // no links: every node keeps its value, then takes its rank
  std::vector<node> expected;
  for (int v = 0; v < 3; ++v)
    for (node n : nodes)
      if ((nodes.size() - n.id) % 3 == size_t(v)) expected.push_back(n);
  EXPECT_EQ(t.orderList, expected);
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(t.order[expected[k]], double(k));
}

// The edges of "arrange" and their "count" after the augmentation, listed as
// (source, target, count) in edge order.
TEST(TreeOrdering, AugmentationLiftsLinks) {
  struct Joined {
    unsigned source, target;
    double count;
    bool operator==(const Joined& o) const {
      return source == o.source && target == o.target && count == o.count;
    }
  };
  // root(0) - a(1) - a1(2) - a2(3) - a3(4); root - b(5) - c(6)
  struct Case {
    const char* what;
    unsigned from, to;
    double linkCount;
    std::vector<Joined> added;  // the edges made for the link, in order
    bool warning;
  };
  const double w = 2.5;
  std::vector<Case> cases = {
      {"siblings", 1, 5, 2 * w, {}, false},
      {"three levels deeper", 4, 5, w, {{3, 5, w}, {2, 5, w}, {1, 5, 2 * w}}, false},
      {"shallower end first", 5, 4, w, {{3, 5, w}, {2, 5, w}, {1, 5, 2 * w}}, false},
      {"cousins", 2, 6, 2 * w, {{1, 5, w}}, false},
      {"ancestor", 4, 1, w, {{3, 1, w}, {2, 1, w}, {1, 1, w}}, true},
      {"loop", 3, 3, w, {}, true},
  };
  for (const Case& c : cases) {
    Linked f;
    node root = f.add();
    node a = f.add(root), a1 = f.add(a), a2 = f.add(a1);
    f.add(a2);
    f.add(f.add(root));
    edge e = f.link(node(c.from), node(c.to), w);
    const unsigned edgesBefore = f.g->numberOfEdges();
    std::vector<Vec2f> oracle = lineOracle(8);
    TreeOrdering t(f.g.get(), oracle);
    Capture out(std::cout);
    t.graphAugmentation();
    auto* count = f.g->getProperty<DoubleProperty>("count");
    std::vector<Joined> got;
    for (edge j : t.arrange->edges())
      got.push_back({t.arrange->source(j).id, t.arrange->target(j).id, count->getEdgeValue(j)});
    std::vector<Joined> expected{{c.from, c.to, c.linkCount}};
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_TRUE(got == expected) << c.what;
    EXPECT_EQ(f.g->numberOfEdges(), edgesBefore + c.added.size()) << c.what;
    EXPECT_EQ(t.arrange->numberOfNodes(), f.g->numberOfNodes()) << c.what;
    EXPECT_EQ(t.tree->numberOfEdges(), 6u) << c.what;
    const std::string warning =
        "[WARNING] : edge_id[" + std::to_string(e.id) +
        "] in input graph is a loop or link between a node and one of its ancestors\n";
    EXPECT_EQ(out.text(), c.warning ? warning : "") << c.what;
  }
}

// 200 leaves under 20 parents, 300 random links between leaves: the tries
// lower the cost, and every node keeps its parent and its children.
TEST(TreeOrdering, OptimiserLowersTheCostAndKeepsTheTree) {
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    Linked f;
    testing_trees::Rng rng(seed);
    node root = f.add();
    std::vector<node> leaves;
    for (int p = 0; p < 20; ++p) {
      node parent = f.add(root);
      for (int k = 0; k < 10; ++k) leaves.push_back(f.add(parent));
    }
    std::vector<node> parents;
    for (node n : f.g->nodes()) parents.push_back(getFather(f.g.get(), n));
    auto kids = childSets(f.g.get(), f.g.get());
    for (int k = 0; k < 300; ++k) {
      node a = leaves[rng.range(0, 199)], b = leaves[rng.range(0, 199)];
      if (a != b) f.link(a, b, 1 + rng.range(0, 3));
    }
    std::vector<Vec2f> oracle = gridOracle(210, 15);
    TreeOrdering t(f.g.get(), oracle);
    t.initOrder();
    const double before = t.orderCost();
    std::srand(unsigned(seed));
    Capture out(std::cout);
    Graph* result = t.orderTree(10);
    ASSERT_NE(result, nullptr);
    EXPECT_LT(t.orderCost(), before) << seed;
    for (node n : f.g->nodes()) EXPECT_EQ(getFather(result, n), parents[n.id]);
    EXPECT_EQ(childSets(f.g.get(), result), kids);
    EXPECT_EQ(result->numberOfEdges(), 220u);
    expectPositions(t, f.g.get());
  }
}

// Links between any two nodes, inner ones included. These seeds once ended
// with a higher cost than they started with: node-by-node tries were measured
// while the rest of the layer still held an order that was about to be put
// back, and with the middles of the ancestors out of date. The cost must never
// rise, and the cost it ends with is no higher than any distance it printed.
TEST(TreeOrdering, NeverEndsAboveItsStart) {
  for (uint64_t seed : {2, 35, 65, 215, 264, 294}) {
    for (unsigned nbTry : {2u, 3u, 5u}) {
      testing_trees::Rng rng(seed);
      std::unique_ptr<Graph> g(testing_trees::randomTree(150 + seed % 100, seed, false, 8, 5));
      auto* weight = g->getProperty<DoubleProperty>("weight");
      const std::vector<node> nodes = g->nodes();
      for (int k = 0; k < 200; ++k) {
        node a = nodes[rng.range(0, unsigned(nodes.size()) - 1)];
        node b = nodes[rng.range(0, unsigned(nodes.size()) - 1)];
        if (a != b) weight->setEdgeValue(g->addEdge(a, b), 1 + rng.range(0, 3));
      }
      std::vector<Vec2f> oracle = gridOracle(400, 20);
      Capture out(std::cout);
      TreeOrdering t(g.get(), oracle);
      t.initOrder();
      const double before = t.orderCost();
      std::srand(unsigned(seed));
      ASSERT_NE(t.orderTree(nbTry), nullptr);
      const double after = t.orderCost();
      EXPECT_LE(after, before) << seed << " " << nbTry;
      std::vector<LayerLine> printed = layerLines(out.text());
      for (size_t k = 1; k < printed.size(); ++k) EXPECT_LE(printed[k].distance, printed[k - 1].distance);
      EXPECT_LT(after, double(printed.back().distance + 1)) << seed << " " << nbTry;
    }
  }
}

// Outside the limits nothing is read out of bounds: orderTree says why and
// returns null.
TEST(TreeOrdering, RejectsInputOutsideItsLimits) {
  struct Case {
    const char* what;
    std::function<Graph*(Linked&)> build;  // gives the input graph
    size_t oracle;
    const char* reason;
  };
  std::vector<Case> cases = {
      {"oracle shorter than the leaves",
       [](Linked& f) {
         node r = f.add();
         for (int k = 0; k < 3; ++k) f.add(r);
         return f.g.get();
       },
       2, "the oracle holds 2 points for 3 leaves"},
      {"no source",
       [](Linked& f) {
         node a = f.add(), b = f.add(a);
         f.g->addEdge(b, a);
         return f.g.get();
       },
       4, "rooted tree"},
      {"two sources",
       [](Linked& f) {
         node a = f.add(), b = f.add(), c = f.add(a);
         f.g->addEdge(b, c);
         return f.g.get();
       },
       4, "rooted tree"},
      {"two roots joined by a link only",
       [](Linked& f) {
         node a = f.add(), b = f.add();
         f.link(a, b);
         return f.g.get();
       },
       4, "rooted tree"},
      {"empty graph", [](Linked& f) { return f.g.get(); }, 4, "rooted tree"},
      {"node id above the count",
       [](Linked& f) {
         node gone = f.add(), a = f.add();
         f.add(a);
         f.g->delNode(gone, true);
         return f.g.get();
       },
       4, "node id 2 is not below the node count 2"},
      {"weight of another kind",
       [](Linked& f) {
         node a = f.add(), b = f.add(a);
         Graph* sg = f.g->addSubGraph();
         sg->getLocalProperty<IntegerProperty>("weight");
         sg->addEdge(f.g->existEdge(a, b));
         return sg;
       },
       4, "must be double properties"},
  };
  for (const Case& c : cases) {
    Linked f;
    Graph* input = c.build(f);
    std::vector<Vec2f> oracle = lineOracle(c.oracle);
    TreeOrdering t(input, oracle);
    EXPECT_NE(t.inputError().find(c.reason), std::string::npos) << c.what << ": " << t.inputError();
    Capture out(std::cout), err(std::cerr);
    EXPECT_EQ(t.orderTree(10), nullptr) << c.what;
    EXPECT_EQ(out.text(), "") << c.what;
    EXPECT_NE(err.text().find(c.reason), std::string::npos) << c.what << ": " << err.text();
  }
}

// Given a log, every text goes there and none to the standard streams: the
// layer lines and the ancestor warning to its stage stream, the input's fault
// to its notes.
TEST(TreeOrdering, WritesThroughTheLogItIsGiven) {
  struct Case {
    const char* what;
    std::function<void(Linked&)> build;
    const char* stages;
    const char* notes;
  };
  const std::vector<Case> cases = {
      {"a link to an ancestor",
       [](Linked& f) {
         node root = f.add();
         f.link(f.add(root), root);
       },
       "[WARNING] : edge_id[1] in input graph is a loop or link between a node and one of its ancestors\n"
       "Optimzation of layer 1 : nb nodes: 1 => distance : 0\n"
       "Optimzation of layer 1 : nb nodes: 1 => distance : 0\n"
       "Optimzation of layer 2 : nb nodes: 1 => distance : 0\n",
       ""},
      {"two sources",
       [](Linked& f) {
         node a = f.add(), b = f.add(), c = f.add(a);
         f.g->addEdge(b, c);
       },
       "",
       "TreeOrdering: the edges of weight 0 do not form a rooted tree (one source, one parent for every "
       "other node, all connected); no child is reordered\n"},
  };
  for (const Case& c : cases) {
    Linked f;
    c.build(f);
    std::vector<Vec2f> oracle = lineOracle(4);
    std::ostringstream stages, notes;
    StageLog log;
    log.stages = &stages;
    log.notes = &notes;
    Capture out(std::cout), err(std::cerr);
    TreeOrdering t(f.g.get(), oracle, log);
    t.orderTree(2);
    EXPECT_EQ(stages.str(), c.stages) << c.what;
    EXPECT_EQ(notes.str(), c.notes) << c.what;
    EXPECT_EQ(out.text(), "") << c.what;
    EXPECT_EQ(err.text(), "") << c.what;
  }
}

// A caterpillar 100,000 deep: depths, positions and the search need no deep
// call stack.
TEST(TreeOrdering, DeepTrees) {
  const unsigned depth = 100000;
  std::unique_ptr<Graph> g(testing_trees::caterpillar(depth));
  auto* weight = g->getProperty<DoubleProperty>("weight");
  // Leaves of the first two spine nodes: ids 1 and 3.
  weight->setEdgeValue(g->addEdge(node(1), node(3)), 1);
  std::vector<Vec2f> oracle = lineOracle(depth + 1);
  TreeOrdering t(g.get(), oracle);
  ASSERT_EQ(t.inputError(), "");
  auto* d = g->getProperty<DoubleProperty>("depth");
  EXPECT_EQ(d->getNodeValue(g->nodes().back()), double(depth));
  EXPECT_EQ(t.maxLayerWithVoirLink, 2);
  Capture out(std::cout);
  ASSERT_EQ(t.orderTree(3), t.tree);
  expectPositions(t, g.get());
}

// The layer lines show the cost of links of any finite weight as an integer:
// past 2^31 as it is, past 2^63 and when the sum is infinite as the largest.
TEST(TreeOrdering, LayerLinesShowCostsOfAnyWeight) {
  struct Case {
    double weight;
    const char* distance;  // the cost 2 * weight as the first line shows it
  };
  const Case cases[] = {
      {1e9, "2000000000"},
      {1.5e9, "3000000000"},
      {1e19, "9223372036854775807"},
      {1e308, "9223372036854775807"},  // 2e308 is infinite
  };
  for (const Case& c : cases) {
    Linked f;
    node root = f.add();
    node x = f.add(root);
    f.add(root);
    node z = f.add(root);
    f.link(x, z, c.weight);
    std::vector<Vec2f> oracle = lineOracle(3);
    TreeOrdering t(f.g.get(), oracle);
    Capture out(std::cout);
    t.orderTree(1);
    const std::string first = out.text().substr(0, out.text().find('\n'));
    EXPECT_EQ(first, std::string("Optimzation of layer 1 : nb nodes: 1 => distance : ") + c.distance)
        << c.weight;
  }
}
