// orderTree(10) on 10,000 leaves with 20,000 links between random leaves,
// the leaves at the points of an order-5 Gosper curve. The argument is the
// branching factor: 10 (layers of 1, 10, 100, 1,000 and 10,000 nodes: three
// layers tried node by node, one as a whole) or 100 (one layer of 100 nodes
// tried node by node).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>

#include "host/property.h"
#include "oracle/oracle.h"
#include "ordering/treeordering.h"
#include "tests/support/trees.h"

using namespace orv;

namespace {

// A complete tree of the given branching factor with `leaves` leaves
// (a power of it), plus `links` links of weight 1 to 4 between distinct
// random leaves.
Graph* linkedTree(unsigned branching, unsigned leaves, unsigned links, unsigned seed) {
  Graph* g = newGraph();
  std::vector<node> level{g->addNode()};
  while (level.size() < leaves) {
    std::vector<node> next;
    for (node n : level)
      for (unsigned c = 0; c < branching; ++c) {
        node m = g->addNode();
        g->addEdge(n, m);
        next.push_back(m);
      }
    level.swap(next);
  }
  auto* weight = g->getProperty<DoubleProperty>("weight");
  testing_trees::Rng rng(seed);
  const unsigned last = unsigned(level.size() - 1);
  for (unsigned k = 0; k < links;) {
    node a = level[rng.range(0, last)], b = level[rng.range(0, last)];
    if (a == b) continue;
    weight->setEdgeValue(g->addEdge(a, b), double(rng.range(1, 4)));
    ++k;
  }
  return g;
}

void BM_OrderTree(benchmark::State& state) {
  std::vector<Vec2f> oracle;
  GosperCurve::createCurve(5, oracle);
  std::ostringstream sink;
  std::streambuf* out = std::cout.rdbuf(sink.rdbuf());
  double before = 0, after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Graph> g(linkedTree(unsigned(state.range(0)), 10000, 20000, 42));
    std::srand(666);
    sink.str("");
    state.ResumeTiming();
    TreeOrdering t(g.get(), oracle);
    t.initOrder();
    before = t.orderCost();
    benchmark::DoNotOptimize(t.orderTree(10));
    after = t.orderCost();
  }
  std::cout.rdbuf(out);
  state.counters["cost_ratio"] = after / before;
}
BENCHMARK(BM_OrderTree)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
