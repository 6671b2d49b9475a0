// The tessarea command's readers and writers at the sizes users bring:
// 100,000 leaves (110,000 or so nodes) in the common text formats, and the
// writers and the branch colouring on a map of that size whose
// regions are hexagons. The plugin itself is measured by bench/scaling.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "host/property.h"
#include "tool/colours.h"
#include "tool/png_writer.h"
#include "tool/readers.h"
#include "tool/writers.h"

using namespace tessarea;

namespace {

// Times parsing of three text formats and writing or colouring of one large map, using Google
// Benchmark. The reader benchmarks build their input as a string in memory and then parse it
// repeatedly, so no file access enters the timing. The others share one lazily built map through
// benchMap(), and the writers among them run through writeBench, which owns the timed loop and the
// counters. Inputs are built from indices without randomness, so runs are comparable.
constexpr unsigned kLeaves = 100000, kFanOut = 10;

// Leaf i lives at a/<i / 1000>/<i / 100>/f<i>: three levels of folders.
std::string leafPath(unsigned i) {
  // Integer division makes the folders: leaf 12345 becomes a/12/123/f12345, so a lowest folder
  // holds 100 leaves.
  return "a/" + std::to_string(i / 1000) + "/" + std::to_string(i / 100) + "/f" + std::to_string(i);
}

std::string csvPaths() {
  std::string s = "path,size\n";
  // Sizes cycle through 1 to 977 and are never zero: leaf 976 gets 977 and leaf 977 starts again
  // at 1.
  for (unsigned i = 0; i < kLeaves; ++i) s += leafPath(i) + "," + std::to_string(i % 977 + 1) + "\n";
  return s;
}

std::string duListing() {
  std::string s;
  // Lists leaves alone, size first and tab-separated; folders appear just as parts of the paths.
  for (unsigned i = 0; i < kLeaves; ++i) s += std::to_string(i % 977 + 1) + "\t" + leafPath(i) + "\n";
  return s;
}

std::string nestedJson() {
  std::string s = "{\"name\":\"root\",\"children\":[";
  for (unsigned g = 0; g < kLeaves / kFanOut; ++g) {
    // The comma goes before every group but the first, which leaves no trailing comma to break the
    // JSON.
    s += g ? ",{\"name\":\"g" : "{\"name\":\"g";
    s += std::to_string(g) + "\",\"children\":[";
    for (unsigned k = 0; k < kFanOut; ++k)
      s += std::string(k ? "," : "") + "{\"name\":\"leaf" + std::to_string(k) +
           "\",\"value\":" + std::to_string(k + 1) + "}";
    s += "]}";
  }
  return s + "]}";
}

void BM_ReadCsvPaths(benchmark::State& state) {
  // Built ahead of the loop so that generating the text is not timed.
  const std::string text = csvPaths();
  for (auto _ : state) benchmark::DoNotOptimize(readCsv(text, "bench", {}, "bench").size());
  // The rate counts leaves, not the folders the reader also has to create.
  state.SetItemsProcessed(state.iterations() * kLeaves);
}
void BM_ReadDu(benchmark::State& state) {
  const std::string text = duListing();
  for (auto _ : state) benchmark::DoNotOptimize(readDu(text, "bench", "bench").size());
  state.SetItemsProcessed(state.iterations() * kLeaves);
}
void BM_ReadNestedJson(benchmark::State& state) {
  const std::string text = nestedJson();
  for (auto _ : state) benchmark::DoNotOptimize(readJson(text, "bench", {}).size());
  state.SetItemsProcessed(state.iterations() * kLeaves);
}

// A root, kLeaves / kFanOut groups of kFanOut leaves, every node a hexagon
// of 12 points (a leaf's size) with a band of 12 triangles per group and a
// two-point label path.
struct BenchMap {
  InputTree tree;
  std::unique_ptr<orv::Graph> graph{orv::newGraph()};
  BenchMap() {
    auto* outline = graph->getLocalProperty<orv::CoordVectorProperty>("viewPolygonCoords");
    auto* band = graph->getLocalProperty<orv::CoordVectorProperty>("viewTriangles");
    auto* label = graph->getLocalProperty<orv::CoordVectorProperty>("viewLabelPaths");
    auto* labelSize = graph->getLocalProperty<orv::DoubleVectorProperty>("viewLabelPathsSize");
    auto add = [&](uint32_t parent, std::string name, float cx, float cy, float r) {
      // The tree's index also serves as the graph's node id below, so both must gain their nodes
      // in the same order.
      uint32_t n = tree.addNode("", std::move(name), 1.0);
      graph->addNode();
      if (parent == kNone)
        tree.root = n;
      else
        tree.attach(parent, n);
      std::vector<orv::Coord> ring;
      // Angles run from k = 11 down to 0 in steps of about 30 degrees (0.5236 rad), so the ring's
      // angle decreases from point to point.
      for (int k = 12; k-- > 0;)
        ring.push_back({cx + r * std::cos(k * 0.5236f), cy + r * std::sin(k * 0.5236f)});
      outline->setNodeValue(orv::node(n), ring);
      label->setNodeValue(orv::node(n), {{cx - r / 2, cy}, {cx + r / 2, cy}});
      labelSize->setNodeValue(orv::node(n), {r / 4, r / 4});
      // True for the root and its groups but not for leaves. The kNone test must come first, as it
      // keeps kNone from being used as an index.
      if (parent == kNone || tree.parent[parent] == kNone) {
        std::vector<orv::Coord> tri;
        // Fans the ring about its centre, 36 coordinates in all; the modulo joins point 11 back to
        // point 0.
        for (size_t k = 0; k < ring.size(); ++k)
          for (const orv::Coord& c : {ring[k], ring[(k + 1) % 12], orv::Coord(cx, cy)}) tri.push_back(c);
        band->setNodeValue(orv::node(n), tri);
      }
      return n;
    };
    uint32_t root = add(kNone, "root", 0, 0, 1000);
    for (unsigned g = 0; g < kLeaves / kFanOut; ++g) {
      // Groups stand in a 100 by 100 grid, 20 apart, so circles of radius 10 just touch. Group 250
      // is column 50, row 2, at (0, -960).
      float gx = float(g % 100) * 20 - 1000, gy = float(g / 100) * 20 - 1000;
      uint32_t group = add(root, "group " + std::to_string(g), gx, gy, 10);
      // Leaves fill rows of four, 4 apart: leaf 9 is column 1, row 2, offset (-2, 4) from its
      // group's centre.
      for (unsigned k = 0; k < kFanOut; ++k)
        add(group, "leaf " + std::to_string(k), gx + float(k % 4) * 4 - 6, gy + float(k / 4) * 4 - 4, 2);
    }
  }
};

BenchMap& benchMap() {
  // Built on the first call and kept for the whole run, so callers fetch it before their timed
  // loop and must leave it unchanged for later benchmarks.
  static BenchMap m;
  return m;
}

template <typename Write>
void writeBench(benchmark::State& state, Write write) {
  BenchMap& m = benchMap();
  MapData map(m.tree, m.graph.get());
  const std::vector<orv::Color> fill = plainColours(map);
  size_t bytes = 0;
  for (auto _ : state) {
    // A fresh sink per iteration keeps output from piling up, so bytes ends as the size of one
    // document.
    TextSink out;
    write(map, fill, out);
    bytes = out.text().size();
  }
  // Counts every node, 110,001 here, whereas the readers' rates count leaves.
  state.SetItemsProcessed(state.iterations() * int64_t(m.tree.size()));
  state.counters["MB"] = double(bytes) / 1e6;
}

// Argument 1: outlines smoothed (tool/smooth.h), 0: exact.
void BM_WriteSvg(benchmark::State& state) {
  const bool smooth = state.range(0) != 0;
  writeBench(state, [smooth](const MapData& map, const std::vector<orv::Color>& fill, TextSink& out) {
    writeSvg(map, fill, 1200, out, smooth);
  });
}
void BM_WritePng(benchmark::State& state) {
  const bool smooth = state.range(0) != 0;
  writeBench(state, [smooth](const MapData& map, const std::vector<orv::Color>& fill, TextSink& out) {
    // pngImage returns its bytes, so they are stored in the sink for writeBench to measure.
    out.text() = pngImage(map, fill, 1200, 96, smooth);
  });
}
void BM_WriteGeoJson(benchmark::State& state) {
  // The colours go unused but stay in the signature because writeBench passes them to every
  // writer.
  writeBench(state, [](const MapData& map, const std::vector<orv::Color>&, TextSink& out) {
    writeGeoJson(map, GeoProjection::WebMercator, out);
  });
}
void BM_WriteLayoutJson(benchmark::State& state) {
  writeBench(state, [](const MapData& map, const std::vector<orv::Color>& fill, TextSink& out) {
    writeLayoutJson(map, fill, false, out);
  });
}
void BM_BranchColours(benchmark::State& state) {
  // Skips writeBench since there is no text to measure; the map view is set up outside the timing.
  BenchMap& m = benchMap();
  MapData map(m.tree, m.graph.get());
  for (auto _ : state) benchmark::DoNotOptimize(branchColours(map).size());
  state.SetItemsProcessed(state.iterations() * int64_t(m.tree.size()));
}

}  // namespace

BENCHMARK(BM_ReadCsvPaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNestedJson)->Unit(benchmark::kMillisecond);
// Registers two runs, exact and smoothed; the function reads state.range(0), so it needs an Arg.
BENCHMARK(BM_WriteSvg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteGeoJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteLayoutJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BranchColours)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
