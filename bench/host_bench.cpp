// orvane-core graph core at the sizes the map pipeline reaches.
//
//   host_bench                      every case
//   host_bench --benchmark_filter=Iterate
//
// BM_BuildInSubgraph: 1,000,000 nodes and 3,000,000 edges added through a
//   subgraph (so every element also joins the root).
// BM_IterateIncidentEdges/large_root:0|1: every node's incident edges listed
//   in a subgraph of 100,000 nodes and 300,000 edges whose root holds only it
//   (0) or ten times as much (1); items are edges visited, so the same time
//   per item in both shows a cost of O(degree), not O(graph).
// BM_CloneSubgraph: a clone of a subgraph of 1,000,000 nodes and 3,000,000
//   edges.
// BM_LayoutSetAndRead: one layout value set, then read, per node.
// BM_EmbedMovedGraph: the whole-graph embedding of the 1,000,000-node graph
//   after every position moved (as after the barycentre), scattered ids
//   and neighbours as in a grid built by stages.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/graph.h"
#include "host/property.h"
#include "tests/support/trees.h"

using namespace orv;

namespace {

// Adds `nodes` new nodes to g, each with out-edges to the next new node, to
// the one 1,000 further on, and to a pseudo-random one: three edges per node,
// about six incident edges each.
void build(Graph* g, unsigned nodes) {
  std::vector<node> ns;
  ns.reserve(nodes);
  for (unsigned i = 0; i < nodes; ++i) ns.push_back(g->addNode());
  testing_trees::Rng rng(12345);
  for (unsigned i = 0; i < nodes; ++i) {
    g->addEdge(ns[i], ns[(i + 1) % nodes]);
    g->addEdge(ns[i], ns[(i + 1000) % nodes]);
    g->addEdge(ns[i], ns[rng.range(0, nodes - 1)]);
  }
}

void BM_BuildInSubgraph(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<Graph> root(newGraph());
    Graph* sub = root->addSubGraph("sub");
    build(sub, 1000000);
    benchmark::DoNotOptimize(sub->numberOfEdges());
    state.PauseTiming();
    root.reset();  // freeing is not part of the build
    state.ResumeTiming();
  }
  state.counters["nodes"] = 1000000;
  state.counters["edges"] = 3000000;
}
BENCHMARK(BM_BuildInSubgraph)->Unit(benchmark::kMillisecond);

// A clone subgraph of a subgraph of 1,000,000 nodes and 3,000,000 edges, as
// the barycentre stage makes of the grid.
void BM_CloneSubgraph(benchmark::State& state) {
  std::unique_ptr<Graph> root(newGraph());
  Graph* sub = root->addSubGraph("sub");
  build(sub, 1000000);
  for (auto _ : state) {
    Graph* clone = sub->cloneSubgraph("clone");
    benchmark::DoNotOptimize(clone->numberOfEdges());
    state.PauseTiming();
    sub->removeSubgraph(clone);
    state.ResumeTiming();
  }
  state.counters["nodes"] = 1000000;
  state.counters["edges"] = 3000000;
}
BENCHMARK(BM_CloneSubgraph)->Unit(benchmark::kMillisecond);

// The same subgraph of 100,000 nodes and 300,000 edges, in a root that holds
// only it or also 900,000 other nodes and 2,700,000 other edges (made first,
// so the subgraph's ids come after them).
void BM_IterateIncidentEdges(benchmark::State& state) {
  std::unique_ptr<Graph> root(newGraph());
  if (state.range(0)) build(root.get(), 900000);
  Graph* sub = root->addSubGraph("measured");
  build(sub, 100000);
  size_t visited = 0;
  for (auto _ : state) {
    unsigned sum = 0;
    for (node n : sub->nodes())
      sub->forEachInOutEdge(n, [&](edge e) {
        sum += e.id;
        ++visited;
      });
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(visited));
  state.counters["root_nodes"] = root->numberOfNodes();
  state.counters["sub_edges"] = sub->numberOfEdges();
}
BENCHMARK(BM_IterateIncidentEdges)->ArgName("large_root")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The framework-style iterator over the same 100,000-node subgraph, in a
// root of only it: the cost of a copied listing per node.
void BM_IterateIncidentEdgesWithIterators(benchmark::State& state) {
  std::unique_ptr<Graph> root(newGraph());
  Graph* sub = root->addSubGraph("sub");
  build(sub, 100000);
  size_t visited = 0;
  for (auto _ : state) {
    unsigned sum = 0;
    for (node n : sub->nodes()) {
      Iterator<edge>* it = sub->getInOutEdges(n);
      while (it->hasNext()) {
        sum += it->next().id;
        ++visited;
      }
      delete it;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(visited));
}
BENCHMARK(BM_IterateIncidentEdgesWithIterators)->Unit(benchmark::kMillisecond);

void BM_LayoutSetAndRead(benchmark::State& state) {
  std::unique_ptr<Graph> root(newGraph());
  Graph* sub = root->addSubGraph("sub");
  build(sub, 1000000);
  auto* layout = sub->getProperty<LayoutProperty>("viewLayout");
  for (auto _ : state) {
    for (node n : sub->nodes()) layout->setNodeValue(n, Coord(float(n.id), 1.f, 0.f));
    double sum = 0;
    for (node n : sub->nodes()) sum += layout->getNodeValue(n).x;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 1000000);
}
BENCHMARK(BM_LayoutSetAndRead)->Unit(benchmark::kMillisecond);

void BM_EmbedMovedGraph(benchmark::State& state) {
  std::unique_ptr<Graph> root(newGraph());
  Graph* sub = root->addSubGraph("sub");
  build(sub, 1000000);
  auto* layout = sub->getProperty<LayoutProperty>("viewLayout");
  uint64_t s = 99;
  std::vector<Coord> positions[2];
  for (std::vector<Coord>& v : positions)
    for (unsigned i = 0; i < 1000000; ++i) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      v.emplace_back(float(s >> 44), float((s >> 20) & 0xfffff), 0.f);
    }
  unsigned round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<Coord>& v = positions[round++ % 2];
    for (node n : sub->nodes()) layout->setNodeValue(n, v[n.id]);
    state.ResumeTiming();
    layout->computeEmbedding(sub);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 1000000);
}
BENCHMARK(BM_EmbedMovedGraph)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
