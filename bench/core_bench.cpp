// orvane-core services the driver and the glyph data use, at map sizes.
//
//   core_bench                      every case
//   core_bench --benchmark_filter=Bspline
//
// BM_BsplinePair: 2,000 pairs of cubic curves of 800 points over 200 control
//   points (z = 0), a centre line and its normalised copy sampled together
//   as the glyph data samples them; one thread.
// BM_GosperCurve/7: the oracle of order 7 (823,544 points), as a run of
//   100,000 leaves asks for it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/bspline.h"
#include "oracle/oracle.h"

using namespace orv;

namespace {

void BM_BsplinePair(benchmark::State& state) {
  uint64_t s = 7;
  auto next = [&] {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return float(s >> 40) / float(1 << 24);
  };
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

void BM_GosperCurve(benchmark::State& state) {
  std::vector<Vec2f> oracle;
  for (auto _ : state) {
    GosperCurve::createCurve(unsigned(state.range(0)), oracle);
    benchmark::DoNotOptimize(oracle.data());
  }
}
BENCHMARK(BM_GosperCurve)->Arg(7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
