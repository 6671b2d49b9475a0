#include "plugin/glyph.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "host/bspline.h"
#include "host/parallel.h"
#include "plugin/maplayout.h"

namespace orv {

Coord centroid(const std::vector<Coord>& poly, double& area) {
  const size_t m = poly.size();
  double a = 0, x = 0, y = 0;
  for (size_t k = 0; k < m; ++k) {
    const Coord& p = poly[k];
    const Coord& q = poly[(k + 1) % m];
    const float cross = p.x * q.y - q.x * p.y;
    a += cross;
    x += double(p.x + q.x) * cross;
    y += double(p.y + q.y) * cross;
  }
  a *= 0.5;
  area = a;
  return Coord(float(x / (6 * a)), float(y / (6 * a)), 0);
}

void MapLayout::sizeAndCentroid() {
  auto* cent = graph->getProperty<LayoutProperty>("centroid");
  auto* areas = graph->getProperty<DoubleProperty>("areas");
  for (node n : tree->nodes()) {
    double area;
    cent->setNodeValue(n, centroid(polygons->getNodeValue(n), area));
    // Region outlines are clockwise, so their signed area is negative; the
    // output is the region's area itself.
    areas->setNodeValue(n, std::fabs(area));
  }
}

namespace {
// The normalisation frame of one node: its outline's bounding box.
struct Frame {
  Coord min, max;
  explicit Frame(const std::vector<Coord>& outline) : min(outline[0]), max(outline[0]) {
    for (const Coord& p : outline) {
      min = minCoord(min, p);
      max = maxCoord(max, p);
    }
  }
  Coord operator()(const Coord& p) const {
    return Coord((p.x - min.x) / (max.x - min.x) - 0.5f, (p.y - min.y) / (max.y - min.y) - 0.5f, 0);
  }
  void map(const std::vector<Coord>& in, std::vector<Coord>& out) const {
    out.clear();
    out.reserve(in.size());
    for (const Coord& p : in) out.push_back((*this)(p));
  }
};

// A third of the distance from a to b, widened from float.
double thirdOfDistance(const Coord& a, const Coord& b) { return double((a - b).norm() / 3.f); }
}  // namespace

namespace {
// The inputs of one node's glyph data.
struct GlyphInputs {
  const CoordVectorProperty *polygon, *polygon2, *triangles, *labelPath;
  const BooleanVectorProperty* trianglesBorder;
  const DoubleVectorProperty* labelSize;
};

// The glyph outputs of one node, in the order they are written.
struct Glyph {
  bool made = false;
  std::vector<Coord> centerLine, centerLineN, polygonN, polygon2N, band, bandN;
  std::vector<double> bandTex, centerSizes, centerSizesN;
  std::vector<Coord> labelPathN;
  std::vector<double> labelSizeN;
};

// Forms the glyph data of n, or leaves `made` false when its outlines are too
// short; `controls` and `controlsN` are buffers reused between nodes.
void makeGlyph(const GlyphInputs& in, node n, Glyph& g, std::vector<Coord>& controls,
               std::vector<Coord>& controlsN) {
  const std::vector<Coord>& outline = in.polygon->getNodeValue(n);
  const std::vector<Coord>& outline2 = in.polygon2->getNodeValue(n);
  if (outline.size() < 3 || outline2.size() < 3) return;
  g.made = true;
  const Frame frame(outline);
  const std::vector<Coord>& tris = in.triangles->getNodeValue(n);
  const std::vector<bool>& border = in.trianglesBorder->getNodeValue(n);
  // The band is the corners of the whole triangles with z = 0, plain and
  // through N (which gives z = 0 itself).
  const size_t triangles = tris.size() / 3;
  frame.map(tris, g.bandN);
  g.bandN.resize(3 * triangles);
  const std::vector<Coord>& triN = g.bandN;
  g.band.assign(tris.begin(), tris.begin() + 3 * triangles);
  for (Coord& p : g.band) p.z = 0;

  controls.clear();
  controlsN.clear();
  g.centerSizes.reserve(triangles);
  g.centerSizesN.reserve(triangles);
  g.bandTex.reserve(6 * triangles);
  for (size_t k = 0; k + 2 < tris.size(); k += 3) {
    // The second corner's flag says which edge of the triangle lies on the
    // band's middle, and which half of the texture square it takes.
    const bool second = border[k + 1];
    const size_t i = second ? k + 1 : k, j = second ? k + 2 : k + 1;
    controls.push_back((tris[i] + tris[j]) * 0.5f);
    controlsN.push_back((triN[i] + triN[j]) * 0.5f);
    g.centerSizes.push_back(thirdOfDistance(tris[i], tris[j]));
    g.centerSizesN.push_back(thirdOfDistance(triN[i], triN[j]));
    static const double kHalfWithSecond[6] = {0, 0, 1, 0, 1, 1};
    static const double kHalfWithout[6] = {0, 0, 1, 1, 0, 1};
    const double* uv = second ? kHalfWithSecond : kHalfWithout;
    g.bandTex.insert(g.bandTex.end(), uv, uv + 6);
  }
  const unsigned curvePoints = unsigned(4 * controls.size());
  computeOpenUniformBsplinePoints(controls, controlsN, g.centerLine, g.centerLineN, 3, curvePoints);

  frame.map(outline, g.polygonN);
  frame.map(outline2, g.polygon2N);
  frame.map(in.labelPath->getNodeValue(n), g.labelPathN);
  // The larger of the two maxima less the smaller of the two minima, not
  // the larger extent.
  const double d = std::max(frame.max.x, frame.max.y) - std::min(frame.min.x, frame.min.y);
  const std::vector<double>& sizes = in.labelSize->getNodeValue(n);
  g.labelSizeN.reserve(sizes.size());
  for (double s : sizes) g.labelSizeN.push_back(s / d);
}

// Glyph data is formed and written this many nodes at a time, so that the
// records it passes through stay few beside the values they hand over.
constexpr size_t kBlock = 4096;
}  // namespace

void prepareGlyphData(Graph* graph) {
  Graph* father = graph->parentGraph();
  auto coords = [&](const char* name) { return father->getLocalProperty<CoordVectorProperty>(name); };
  auto doubles = [&](const char* name) { return father->getLocalProperty<DoubleVectorProperty>(name); };
  GlyphInputs in;
  in.triangles = coords("viewTriangles");
  in.trianglesBorder = father->getLocalProperty<BooleanVectorProperty>("viewTrianglesBorder");
  in.polygon = coords("viewPolygonCoords");
  in.polygon2 = coords("viewPolygonCoords2");
  auto* polygonN = coords("viewPolygonCoordsNormalized");
  auto* polygon2N = coords("viewPolygonCoords2Normalized");
  auto* band = coords("viewBorderPolygon");
  auto* bandN = coords("viewBorderPolygonNormalized");
  auto* bandTex = doubles("viewBorderPolygonTexCoords");
  auto* centerLine = coords("viewBorderPolygonCenterLine");
  auto* centerSizes = doubles("viewBorderPolygonCenterLineSizes");
  auto* centerLineN = coords("viewBorderPolygonCenterLineNormalized");
  auto* centerSizesN = doubles("viewBorderPolygonCenterLineSizesNormalized");
  auto* labelPathN = coords("viewLabelPathsNormalized");
  auto* labelSizeN = doubles("viewLabelPathsSizeNormalized");
  in.labelPath = coords("viewLabelPaths");
  in.labelSize = doubles("viewLabelPathsSize");

  // Each node's data reads only the inputs, so the nodes of a block are
  // formed by every thread, taking runs of nodes through one counter, each
  // node's record by one of them. The properties are written in node order
  // by one task, taking each vector's storage: a block's records while the
  // others form the next block's (the inputs and the outputs are different
  // properties) and the writer joins them once done, the last block's at the
  // end.
  const std::vector<node>& nodes = graph->nodes();
  const size_t blocks = (nodes.size() + kBlock - 1) / kBlock;
  std::vector<Glyph> records[2];
  auto write = [&](size_t block) {
    std::vector<Glyph>& glyphs = records[block % 2];
    for (size_t i = 0; i < glyphs.size(); ++i) {
      Glyph& g = glyphs[i];
      if (!g.made) continue;
      const node n = nodes[block * kBlock + i];
      centerLine->setNodeValue(n, std::move(g.centerLine));
      centerLineN->setNodeValue(n, std::move(g.centerLineN));
      polygonN->setNodeValue(n, std::move(g.polygonN));
      polygon2N->setNodeValue(n, std::move(g.polygon2N));
      band->setNodeValue(n, std::move(g.band));
      bandN->setNodeValue(n, std::move(g.bandN));
      bandTex->setNodeValue(n, std::move(g.bandTex));
      centerSizes->setNodeValue(n, std::move(g.centerSizes));
      centerSizesN->setNodeValue(n, std::move(g.centerSizesN));
      labelPathN->setNodeValue(n, std::move(g.labelPathN));
      labelSizeN->setNodeValue(n, std::move(g.labelSizeN));
    }
  };
  for (size_t block = 0; block < blocks; ++block) {
    const size_t first = block * kBlock, count = std::min(kBlock, nodes.size() - first);
    std::vector<Glyph>& glyphs = records[block % 2];
    glyphs.assign(count, Glyph());
    std::atomic<size_t> next{0};
    auto form = [&] {
      std::vector<Coord> controls, controlsN;
      takeInRuns(next, count, grain::kRegionRun,
                 [&](size_t i) { makeGlyph(in, nodes[first + i], glyphs[i], controls, controlsN); });
    };
    runTasks(count >= grain::kRegions ? threadCount() : 1, [&](size_t task) {
      if (task == 0 && block > 0) write(block - 1);
      form();
    });
  }
  if (blocks > 0) write(blocks - 1);
}

}  // namespace orv
