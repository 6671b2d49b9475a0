// The region stages of the pipeline, stage by stage, on random trees of
// 10,000 and 100,000 leaves (fixed seed, no weights: one dummy leaf each).
//
// Each case runs MapLayout::run once and times the stages from its progress
// text: a stage runs from the flush of its label to its "[completed]" (the
// hull closure from "convexhull.." to "ok ..." on standard error; the border
// triangles from the barycentre completion to the next label). Counters, in
// seconds: contours, merge, borders, hull, triangulate, barycenter, bands,
// rebuild (the three leaf stages); grid nodes and edges after the merge, the
// borders and the triangulation; and the iterations the barycentric solve
// takes on that grid (solved once more, on a copy of the positions, when the
// stage starts; its time is not in the stage's).
//
//   polygons_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/barycenter.h"
#include "host/property.h"
#include "plugin/maplayout.h"
#include "tests/support/flush_tap.h"
#include "tests/support/trees.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Entry {
  double at;  // seconds since the run started
  std::string text;
};
// The time of the first entry at or after `from` whose text starts with
// `prefix`, and its index; -1 when there is none.
std::pair<double, long> find(const std::vector<Entry>& log, const std::string& prefix, long from = 0) {
  for (size_t i = size_t(from); i < log.size(); ++i)
    if (log[i].text.rfind(prefix, 0) == 0) return {log[i].at, long(i)};
  return {-1, -1};
}

void RegionStages(benchmark::State& state) {
  const unsigned leaves = unsigned(state.range(0));
  for (auto _ : state) {
    std::unique_ptr<orv::Graph> g(testing_trees::randomTree(leaves, 2024));
    orv::BarycenterReport report;
    double solveTime = 0;
    const Clock::time_point start = Clock::now();
    auto since = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    std::vector<Entry> outLog, errLog;
    FlushTap out([&](const std::string& text) {
      outLog.push_back({since(), text});
      if (text != "barycenter layout : ") return;
      // The grid as the relaxation receives it: solve a copy of its positions.
      const Clock::time_point t0 = Clock::now();
      orv::Graph* grid = g->subGraphs()[1];
      auto* l = g->getLocalProperty<orv::LayoutProperty>("viewLayout");
      orv::LayoutProperty copy(g.get());
      for (orv::node n : grid->nodes()) copy.setNodeValue(n, l->getNodeValue(n));
      orv::barycentricEmbedding(grid, &copy, &report);
      solveTime = std::chrono::duration<double>(Clock::now() - t0).count();
    });
    FlushTap err([&](const std::string& text) { errLog.push_back({since(), text}); });
    std::streambuf* oldOut = std::cout.rdbuf(&out);
    std::streambuf* oldErr = std::cerr.rdbuf(&err);
    orv::AlgorithmContext ctx(g.get(), nullptr, nullptr);
    orv::MapLayout(&ctx).run();
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);

    auto stage = [&](const char* name, const std::string& label) {
      auto [begin, i] = find(outLog, label);
      auto [end, j] = find(outLog, "[completed]", i);
      state.counters[name] = end - begin;
      return j;
    };
    auto gridAfter = [&](const char* prefix, long j) {
      std::istringstream s(outLog[size_t(j)].text.substr(14));  // after "[completed] : "
      unsigned nodes = 0, edges = 0;
      char slash;
      s >> nodes >> slash >> edges;
      state.counters[std::string(prefix) + "_nodes"] = nodes;
      state.counters[std::string(prefix) + "_edges"] = edges;
    };
    stage("contours", "Compute polygons of leaves : ");
    gridAfter("merge", stage("merge", "Merges polygons recursively : "));
    gridAfter("borders", stage("borders", "compute borders : "));
    state.counters["hull"] = find(errLog, "ok ...").first - find(errLog, "convexhull..").first;
    gridAfter("triangulated", stage("triangulate", "triangulate grid : "));
    long bary = stage("barycenter", "barycenter layout : ");
    state.counters["barycenter"] = state.counters["barycenter"] - solveTime;
    state.counters["bands"] = find(outLog, "rebuild leaves nodes : ").first - outLog[size_t(bary)].at;
    state.counters["rebuild"] =
        find(outLog, "[completed]", find(outLog, "delete dummy nodes ... ").second).first -
        find(outLog, "rebuild leaves nodes : ").first;
    state.counters["bary_iterations"] = report.iterations;
    state.counters["bary_moved"] = report.moved;
  }
}

}  // namespace

BENCHMARK(RegionStages)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
