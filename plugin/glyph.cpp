#include "plugin/glyph.h"

#include <algorithm>
#include <cmath>

#include "host/bspline.h"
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
    for (const Coord& p : in) out.push_back((*this)(p));
  }
};

// A third of the distance from a to b, widened from float.
double thirdOfDistance(const Coord& a, const Coord& b) { return double((a - b).norm() / 3.f); }
}  // namespace

void prepareGlyphData(Graph* graph) {
  Graph* father = graph->getSuperGraph();
  auto coords = [&](const char* name) { return father->getLocalProperty<CoordVectorProperty>(name); };
  auto doubles = [&](const char* name) { return father->getLocalProperty<DoubleVectorProperty>(name); };
  auto* triangles = coords("viewTriangles");
  auto* trianglesBorder = father->getLocalProperty<BooleanVectorProperty>("viewTrianglesBorder");
  auto* polygon = coords("viewPolygonCoords");
  auto* polygon2 = coords("viewPolygonCoords2");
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
  auto* labelPath = coords("viewLabelPaths");
  auto* labelSize = doubles("viewLabelPathsSize");

  // Buffers reused from node to node.
  std::vector<Coord> outN, triN, vertices, verticesN, controls, controlsN, curve;
  std::vector<double> sizes, sizesN, tex, labelSizes;
  for (node n : graph->nodes()) {
    const std::vector<Coord>& outline = polygon->getNodeValue(n);
    const std::vector<Coord>& outline2 = polygon2->getNodeValue(n);
    if (outline.size() < 3 || outline2.size() < 3) continue;
    const Frame frame(outline);
    const std::vector<Coord>& tris = triangles->getNodeValue(n);
    const std::vector<bool>& border = trianglesBorder->getNodeValue(n);
    frame.map(tris, triN);

    controls.clear();
    controlsN.clear();
    sizes.clear();
    sizesN.clear();
    vertices.clear();
    verticesN.clear();
    tex.clear();
    for (size_t k = 0; k + 2 < tris.size(); k += 3) {
      // The second corner's flag says which edge of the triangle lies on the
      // band's middle, and which half of the texture square it takes.
      const bool second = border[k + 1];
      const size_t i = second ? k + 1 : k, j = second ? k + 2 : k + 1;
      controls.push_back((tris[i] + tris[j]) * 0.5f);
      controlsN.push_back((triN[i] + triN[j]) * 0.5f);
      sizes.push_back(thirdOfDistance(tris[i], tris[j]));
      sizesN.push_back(thirdOfDistance(triN[i], triN[j]));
      for (size_t c = k; c < k + 3; ++c) {
        vertices.emplace_back(tris[c].x, tris[c].y, 0);
        verticesN.emplace_back(triN[c].x, triN[c].y, 0);
      }
      static const double kHalfWithSecond[6] = {0, 0, 1, 0, 1, 1};
      static const double kHalfWithout[6] = {0, 0, 1, 1, 0, 1};
      const double* uv = second ? kHalfWithSecond : kHalfWithout;
      tex.insert(tex.end(), uv, uv + 6);
    }
    const unsigned curvePoints = unsigned(4 * controls.size());
    computeOpenUniformBsplinePoints(controls, curve, 3, curvePoints);
    centerLine->setNodeValue(n, curve);
    computeOpenUniformBsplinePoints(controlsN, curve, 3, curvePoints);
    centerLineN->setNodeValue(n, curve);

    frame.map(outline, outN);
    polygonN->setNodeValue(n, outN);
    frame.map(outline2, outN);
    polygon2N->setNodeValue(n, outN);
    band->setNodeValue(n, vertices);
    bandN->setNodeValue(n, verticesN);
    bandTex->setNodeValue(n, tex);
    centerSizes->setNodeValue(n, sizes);
    centerSizesN->setNodeValue(n, sizesN);
    frame.map(labelPath->getNodeValue(n), outN);
    labelPathN->setNodeValue(n, outN);
    // The larger of the two maxima less the smaller of the two minima, not
    // the larger extent.
    const double d = std::max(frame.max.x, frame.max.y) - std::min(frame.min.x, frame.min.y);
    labelSizes.clear();
    for (double s : labelSize->getNodeValue(n)) labelSizes.push_back(s / d);
    labelSizeN->setNodeValue(n, labelSizes);
  }
}

}  // namespace orv
