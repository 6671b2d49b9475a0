// createCurve for orders 3 to 8: time per call, points per second, and the
// process's peak resident memory after the order has run. Orders run in
// ascending order, so the peak after an order is that order's own peak.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <vector>

#include "oracle/oracle.h"

namespace {
double peakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

void CreateCurve(benchmark::State& state) {
  const unsigned order = unsigned(state.range(0));
  std::vector<orv::Vec2f> points;
  for (auto _ : state) {
    orv::GosperCurve::createCurve(order, points);
    benchmark::DoNotOptimize(points.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
  state.counters["points"] = double(points.size());
  state.counters["peak_MB"] = peakMegabytes();
}
}  // namespace

BENCHMARK(CreateCurve)->DenseRange(3, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
