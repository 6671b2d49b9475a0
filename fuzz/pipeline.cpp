// The whole map from a random small tree: the plugin's run and every
// writer. The bytes choose
//   - the shape: up to 300 nodes, each new node below the previous one (a
//     chain), below the root (a star) or below any earlier node;
//   - every node's name: up to 15 arbitrary bytes;
//   - every leaf's weight, from values that break naive arithmetic: 0,
//     negative, NaN, infinities, 1e308, the smallest subnormal (but no
//     mix that makes millions of cells within the plugin's limit);
//   - the discretisation (1 to 8, so that a run stays small) and clean-up.
// The weights go to the plugin as they are, past the readers' checks.
// Promises checked: the run succeeds (or refuses a weighting past the
// plugin's limit); merged regions are simple, apart and add up before the
// borders are drawn; each output parses, shows every node once and carries
// its names as text.
#include <cmath>
#include <limits>
#include <memory>

#include "fuzz/harness.h"
#include "host/dataset.h"
#include "host/graph.h"
#include "host/property.h"
#include "tests/support/map_check.h"
#include "tool/colours.h"
#include "tool/html_writer.h"
#include "tool/png_writer.h"
#include "tool/writers.h"

namespace {

using tessarea::InputTree;

constexpr unsigned kMaxNodes = 300;
constexpr int kWidth = 320;  // small pictures keep the PNG writer quick

double weightFor(uint8_t choice) {
  static const double kWeights[] = {0,
                                    1,
                                    2,
                                    3,
                                    7,
                                    0.5,
                                    1000,
                                    -1,
                                    -1e308,
                                    1e308,
                                    1e-300,
                                    5e-324,
                                    std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    42};
  return kWeights[choice % std::size(kWeights)];
}

InputTree randomTree(fuzz::Bytes& in) {
  InputTree t;
  const unsigned n = 1 + in.u16() % kMaxNodes;
  t.root = t.addNode("", "");
  for (unsigned i = 1; i < n; ++i) {
    const uint8_t how = in.byte();
    const uint32_t parent = how % 4 == 0 ? 0 : how % 4 == 1 ? i - 1 : in.u16() % i;
    t.attach(parent, t.addNode("", ""));
  }
  for (unsigned i = 0; i < n; ++i) t.name[i] = in.text(in.byte() % 16);
  for (unsigned i = 0; i < n; ++i)
    if (t.isLeaf(i)) t.weight[i] = weightFor(in.byte());
  return t;
}

// The graph as the command builds it, but with the raw weights in "size".
std::unique_ptr<orv::Graph> graphOf(const InputTree& t) {
  std::unique_ptr<orv::Graph> g(orv::newGraph());
  for (uint32_t n = 0; n < t.size(); ++n) g->addNode();
  for (uint32_t n = 0; n < t.size(); ++n)
    for (uint32_t c : t.children[n]) g->addEdge(orv::node(n), orv::node(c));
  auto* label = g->getLocalProperty<orv::StringProperty>("viewLabel");
  auto* size = g->getLocalProperty<orv::DoubleProperty>("size");
  for (uint32_t n = 0; n < t.size(); ++n) {
    label->setNodeValue(orv::node(n), t.name[n]);
    if (t.isLeaf(n)) size->setNodeValue(orv::node(n), t.weight[n]);
  }
  return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  const InputTree tree = randomTree(in);
  orv::DataSet params;
  params.set("discretisation", 1 + in.byte() % 8);
  if (in.byte() % 2) params.set("cleanup", true);

  std::unique_ptr<orv::Graph> g = graphOf(tree);
  auto* polygons = g->getLocalProperty<orv::CoordVectorProperty>("viewPolygonCoords");
  auto* layout = g->getLocalProperty<orv::LayoutProperty>("viewLayout");
  map_check::Problems merged;
  const std::map<std::string, std::function<void()>> probes = {{"compute borders : ", [&] {
                                                                  map_check::RegionCheck check;
                                                                  check.polygons = polygons;
                                                                  check.leafPositions = layout;
                                                                  merged = map_check::checkRegions(
                                                                      map_check::treeOf(g.get()), check);
                                                                }}};
  std::string out, err;
  if (!map_check::runWithProbes(g.get(), probes, &out, &err, &params)) {
    // The one refusal a tree may meet: a weighting past the plugin's limit.
    if (err.find("more than the limit of") != std::string::npos) return 0;
    fuzz::require({"the run failed", out.substr(0, 2000), err.substr(0, 2000)}, "the run");
  }
  fuzz::require(merged, "the merged regions");

  const tessarea::MapData map(tree, g.get());
  const std::vector<orv::Color> fill = tessarea::branchColours(map);
  tessarea::TextSink svg, geo, rawGeo, layoutJson;
  std::string html;
  tessarea::writeSvg(map, fill, kWidth, svg);
  fuzz::require(output_check::svgProblems(svg.text(), tree), "the SVG");
  tessarea::writeGeoJson(map, tessarea::GeoProjection::WebMercator, geo);
  fuzz::require(output_check::geoJsonProblems(geo.text(), tree, false), "the GeoJSON");
  tessarea::writeGeoJson(map, tessarea::GeoProjection::Raw, rawGeo);
  fuzz::require(output_check::geoJsonProblems(rawGeo.text(), tree, true), "the raw GeoJSON");
  tessarea::writeLayoutJson(map, fill, true, layoutJson);
  fuzz::require(output_check::layoutProblems(layoutJson.text(), tree), "the layout JSON");
  tessarea::writeHtml(map, fill, kWidth, html);
  fuzz::require(output_check::htmlProblems(html, tree), "the page");
  fuzz::require(output_check::pngProblems(tessarea::pngImage(map, fill, kWidth, 96), kWidth), "the PNG");
  return 0;
}
