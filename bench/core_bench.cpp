// orvane-core's B-spline sampling at the glyph data's sizes.
//
//   core_bench
//
// BM_BsplinePair: 2,000 pairs of cubic curves of 800 points over 200 control
//   points (z = 0), a centre line and its normalised copy sampled together
//   as the glyph data samples them; one thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/bspline.h"
#include "tests/support/trees.h"

using namespace orv;

namespace {

void BM_BsplinePair(benchmark::State& state) {
  testing_trees::Rng rng(7);
  auto next = [&] { return float(rng.next() >> 40) / float(1 << 24); };
  std::vector<Coord> a(200), b(200);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = Coord(100 * next(), 100 * next(), 0);
    b[i] = Coord(next() - 0.5f, next() - 0.5f, 0);
  }
  std::vector<Coord> curveA, curveB;
  for (auto _ : state) {
    for (int k = 0; k < 2000; ++k) {
      computeOpenUniformBsplinePoints(a, b, curveA, curveB, 3, 800);
      benchmark::DoNotOptimize(curveA.data());
      benchmark::DoNotOptimize(curveB.data());
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2000 * 800);
}
BENCHMARK(BM_BsplinePair)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
