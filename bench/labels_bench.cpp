// The label stage ("labelize : ") alone on whole maps of 10,000 and 100,000
// leaves: a root with about sqrt(n) children of about sqrt(n) leaves each,
// every node labelled with its id. The pipeline runs once per size, untimed
// by the benchmark; labelize() is then timed on the finished map (it only
// overwrites the label paths, so it can run again and again).
//
// Counters: run_s, the wall time of the whole run (labelize included);
// share, one labelize over run_s; regions, the nodes with a polygon of at
// least 6 points; largest_polygon, the most points of one region.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "host/property.h"
#include "plugin/maplayout.h"

namespace {

// Sends std::cout and std::cerr to nowhere while it lives.
class Silence {
 public:
  Silence() : out_(std::cout.rdbuf(sink_.rdbuf())), err_(std::cerr.rdbuf(sink_.rdbuf())) {}
  ~Silence() {
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(err_);
  }

 private:
  std::ostringstream sink_;
  std::streambuf* out_;
  std::streambuf* err_;
};

struct Map {
  std::unique_ptr<orv::Graph> graph;
  std::unique_ptr<orv::AlgorithmContext> context;
  std::unique_ptr<orv::MapLayout> layout;
  double runSeconds = 0;
};

// The map of about `leaves` leaves, drawn on first use and kept.
Map& mapOf(unsigned leaves) {
  static std::map<unsigned, Map> maps;
  Map& m = maps[leaves];
  if (m.layout) return m;
  m.graph.reset(orv::newGraph());
  orv::Graph* g = m.graph.get();
  auto* labels = g->getProperty<orv::StringProperty>("viewLabel");
  const unsigned groups = unsigned(std::lround(std::sqrt(double(leaves))));
  orv::node root = g->addNode();
  for (unsigned i = 0; i < groups; ++i) {
    orv::node group = g->addNode();
    g->addEdge(root, group);
    for (unsigned j = 0; j < leaves / groups; ++j) g->addEdge(group, g->addNode());
  }
  for (orv::node n : g->nodes()) labels->setNodeValue(n, std::to_string(n.id));
  m.context.reset(new orv::AlgorithmContext(g, nullptr, nullptr));
  m.layout.reset(new orv::MapLayout(m.context.get()));
  Silence quiet;
  const auto start = std::chrono::steady_clock::now();
  m.layout->run();
  m.runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return m;
}

void Labelize(benchmark::State& state) {
  Map& m = mapOf(unsigned(state.range(0)));
  double seconds = 0;
  for (auto _ : state) {
    Silence quiet;
    const auto start = std::chrono::steady_clock::now();
    m.layout->labelize();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  unsigned regions = 0;
  size_t largest = 0;
  for (orv::node n : m.layout->tree->nodes()) {
    const size_t points = m.layout->polygons->getNodeValue(n).size();
    regions += points >= 6;
    largest = std::max(largest, points);
  }
  state.counters["run_s"] = m.runSeconds;
  state.counters["share"] = seconds / m.runSeconds;
  state.counters["regions"] = regions;
  state.counters["largest_polygon"] = double(largest);
}

BENCHMARK(Labelize)->Arg(10000)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
