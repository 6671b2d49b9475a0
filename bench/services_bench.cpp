// orvane-core services on large triangulated lattices: the barycentric
// embedding ("Barycenter") from a jittered start, the layout embedding and
// the planar-embedding test.
//
//   services_bench --benchmark_filter=Barycenter
//
// BM_MultigridBuild / BM_MultigridSolves: the barycentre's multigrid solver
// on the Laplacian of a 1000 x 1000 grid: building its hierarchy, two solves
// on two threads.
//
// Counters: iterations = conjugate-gradient iterations of the larger of the
// x and y solves; nodes = lattice size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include "host/amg.h"
#include "host/barycenter.h"
#include "host/graphtests.h"
#include "host/parallel.h"
#include "host/property.h"
#include "tests/host/lattice.h"

using namespace orv;

namespace {

// Hexagon radii giving about 100,000 and 1,000,000 nodes (3R(R + 1) + 1).
constexpr int kRadius100k = 182, kRadius1M = 577;

void BM_Barycenter(benchmark::State& state) {
  auto L = lattice::hexLattice(int(state.range(0)), 0.2, 42);
  std::unique_ptr<Graph> g(L.graph);
  std::vector<Coord> start;
  for (node n : g->nodes()) start.push_back(L.layout->getNodeValue(n));
  BarycenterReport rep;
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < start.size(); ++i) L.layout->setNodeValue(g->nodes()[i], start[i]);
    state.ResumeTiming();
    barycentricEmbedding(g.get(), L.layout, &rep);
  }
  state.counters["nodes"] = g->numberOfNodes();
  state.counters["iterations"] = rep.iterations;
  state.counters["fixed"] = rep.fixed;
  state.counters["levels"] = rep.levels;
  state.counters["residual"] = rep.residual;
}
BENCHMARK(BM_Barycenter)->Arg(kRadius100k)->Arg(kRadius1M)->Unit(benchmark::kMillisecond)->Iterations(1);

// The Laplacian of a side x side grid whose outside neighbours are fixed
// (degree 4 on every row), as the barycentre's systems look.
AmgHierarchy::Matrix gridLaplacian(int side) {
  std::vector<Eigen::Triplet<double>> t;
  auto id = [side](int r, int c) { return r * side + c; };
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      t.push_back({id(r, c), id(r, c), 4.0});
      if (c + 1 < side)
        t.push_back({id(r, c), id(r, c + 1), -1.0}), t.push_back({id(r, c + 1), id(r, c), -1.0});
      if (r + 1 < side)
        t.push_back({id(r, c), id(r + 1, c), -1.0}), t.push_back({id(r + 1, c), id(r, c), -1.0});
    }
  AmgHierarchy::Matrix A(side * side, side * side);
  A.setFromTriplets(t.begin(), t.end());
  return A;
}

// The multigrid hierarchy of a million unknowns.
void BM_MultigridBuild(benchmark::State& state) {
  const AmgHierarchy::Matrix A = gridLaplacian(1000);
  for (auto _ : state) {
    AmgHierarchy amg;
    amg.build(A);
    benchmark::DoNotOptimize(amg.numberOfLevels());
  }
}
BENCHMARK(BM_MultigridBuild)->Unit(benchmark::kMillisecond);

// Both solves of a 1000 x 1000 grid Laplacian from zero, as the barycentre
// runs them: Arg(0) each on a thread of its own with solve(), Arg(1) at once
// with solvePair() (the same bits, sharing the row-independent products).
void BM_MultigridSolves(benchmark::State& state) {
  AmgHierarchy amg;
  amg.build(gridLaplacian(1000));
  const Eigen::Index n = amg.levelSize(0);
  Eigen::VectorXd b(n), c(n);
  for (Eigen::Index i = 0; i < n; ++i) {
    b[i] = double((i * 7919) % 1000) / 1000.0 - 0.5;
    c[i] = double((i * 104729) % 1000) / 1000.0 - 0.5;
  }
  unsigned iterations = 0;
  for (auto _ : state) {
    Eigen::VectorXd x = Eigen::VectorXd::Zero(n), y = Eigen::VectorXd::Zero(n);
    AmgHierarchy::Solve sx, sy;
    if (state.range(0) == 1) {
      std::tie(sx, sy) = amg.solvePair(b, x, c, y, kBarycenterTolerance, kBarycenterMaxIterations);
    } else {
      bothOf(
          true, [&] { sx = amg.solve(b, x, kBarycenterTolerance, kBarycenterMaxIterations); },
          [&] { sy = amg.solve(c, y, kBarycenterTolerance, kBarycenterMaxIterations); });
    }
    iterations = std::max(sx.iterations, sy.iterations);
  }
  state.counters["iterations"] = iterations;
}
BENCHMARK(BM_MultigridSolves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every node embedded anew: between runs (untimed) every position moves,
// alternating between two jittered copies of the lattice.
void BM_ComputeEmbedding(benchmark::State& state) {
  auto L = lattice::hexLattice(kRadius1M, 0.2, 42);
  std::unique_ptr<Graph> g(L.graph);
  std::vector<Coord> positions[2];
  for (node n : g->nodes()) {
    const Coord& p = L.layout->getNodeValue(n);
    positions[0].push_back(p);
    positions[1].push_back(Coord(p.x + 0.01f * float(n.id % 7), p.y - 0.01f * float(n.id % 5), 0));
  }
  size_t run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<Coord>& to = positions[++run % 2];
    for (size_t i = 0; i < to.size(); ++i) L.layout->setNodeValue(g->nodes()[i], to[i]);
    state.ResumeTiming();
    L.layout->computeEmbedding(g.get());
  }
  state.counters["nodes"] = g->numberOfNodes();
}
BENCHMARK(BM_ComputeEmbedding)->Unit(benchmark::kMillisecond);

// The embedding again with nothing changed since the last one: every node is
// known to be in order.
void BM_ComputeEmbeddingUnchanged(benchmark::State& state) {
  auto L = lattice::hexLattice(kRadius1M, 0.2, 42);
  std::unique_ptr<Graph> g(L.graph);
  L.layout->computeEmbedding(g.get());
  for (auto _ : state) L.layout->computeEmbedding(g.get());
  state.counters["nodes"] = g->numberOfNodes();
}
BENCHMARK(BM_ComputeEmbeddingUnchanged)->Unit(benchmark::kMillisecond);

void BM_IsPlanarEmbedding(benchmark::State& state) {
  auto L = lattice::hexLattice(kRadius1M, 0.2, 42);
  std::unique_ptr<Graph> g(L.graph);
  bool planar = false;
  for (auto _ : state) benchmark::DoNotOptimize(planar = PlanarityTest::isPlanarEmbedding(g.get()));
  state.counters["nodes"] = g->numberOfNodes();
  state.counters["planar"] = planar;
}
BENCHMARK(BM_IsPlanarEmbedding)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
