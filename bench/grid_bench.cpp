// The grid stage alone (filler rings, Triangle, circumcentre grid, clip,
// gridClean, bends, embeddings) on a star of 10,000 and 100,000 leaves, after
// the oracle and leaf placement, which are not timed.
//
// Counters: grid nodes and edges, the process's peak resident memory
// (getrusage; run one size per process for its own peak, e.g.
// --benchmark_filter=GridStage/100000) and the growth of resident memory
// across the stage.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include "host/property.h"
#include "oracle/oracle.h"
#include "plugin/maplayout.h"
#include "tests/support/trees.h"
#include "voronoi/gridstage.h"

namespace {

double residentMiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peakMiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_maxrss) / 1024.0;
}

void GridStage(benchmark::State& state) {
  const unsigned leaves = unsigned(state.range(0));
  std::ostringstream notes;
  orv::StageLog log;
  log.notes = &notes;
  double nodes = 0, edges = 0, growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<orv::Graph> g(testing_trees::star(leaves));
    const orv::node root = g->sourceNode();
    orv::AlgorithmContext ctx(g.get(), nullptr, nullptr);
    orv::MapLayout ml(&ctx);
    ml.start = root;
    ml.tree = g->cloneSubgraph("unnamed");
    ml.grid = g->addSubGraph("unnamed");
    for (ml.level = 3; std::pow(7.0, double(ml.level)) < double(leaves);) ++ml.level;
    ml.l = g->getLocalProperty<orv::LayoutProperty>("viewLayout");
    orv::GosperCurve::createCurve(ml.level, ml.oracle);
    ml.pos = 0;
    ml.geoDraw(root, g.get(), ml.l, ml.pos);
    const double before = residentMiB();
    state.ResumeTiming();

    orv::prepareMapGrid({g.get(), ml.tree, ml.grid, ml.l, ml.oracle, ml.level, ml.mapN, ml.orders, log});

    state.PauseTiming();
    growth = residentMiB() - before;
    nodes = ml.grid->numberOfNodes();
    edges = ml.grid->numberOfEdges();
    notes.str("");
    g.reset();
    state.ResumeTiming();
  }
  state.counters["grid_nodes"] = nodes;
  state.counters["grid_edges"] = edges;
  state.counters["peak_MiB"] = peakMiB();
  state.counters["stage_growth_MiB"] = growth;
}

BENCHMARK(GridStage)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
