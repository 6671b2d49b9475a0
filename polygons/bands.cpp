// The border-triangle stage: band triangles, region outlines and border rings
// at the relaxed positions.
#include "polygons/bands.h"

#include <iostream>

#include "plugin/maplayout.h"
#include "polygons/contours.h"

namespace orv {

bool readBand(const Graph* grid, const std::vector<node>& ring, BandReadBack& band) {
  band.outline.clear();
  band.triangles.clear();
  band.onRing.clear();
  bool whole = true;
  std::vector<node> nTriangles;  // the successor, then the band-side neighbours
  const size_t k = ring.size();
  for (size_t i = 0; i < k; ++i) {
    node a = ring[i], b = ring[(i + 1) % k], c = ring[(i + 2) % k];
    edge ebc = getEdge(grid, b, c);
    if (!ebc.isValid()) {
      std::cout << "X_TERRIBLE" << std::endl;
      whole = false;
      continue;
    }
    nTriangles.assign(1, c);
    for (EdgeMapIterator it(grid, ebc, b); it.hasNext();) {
      node tgt = grid->opposite(it.next(), b);
      if (tgt == c) {
        std::cout << "X_UNBEILEVEBALE :" << std::endl;
        continue;
      }
      if (tgt == a) break;
      nTriangles.push_back(tgt);
    }
    if (nTriangles.size() == 1) {
      whole = false;
      continue;
    }
    // The walk meets the band-side neighbours from the successor's side to
    // the predecessor's, against the ring's sense; the outline takes them the
    // other way round, so that consecutive ring nodes hand over at the apex
    // of the triangle on their shared ring edge and the outline runs once
    // around the band instead of stepping back at every ring node.
    for (size_t j = nTriangles.size() - 1; j >= 1; --j) {
      if (band.outline.empty() || band.outline.back() != nTriangles[j]) band.outline.push_back(nTriangles[j]);
      band.triangles.insert(band.triangles.end(), {b, nTriangles[j - 1], nTriangles[j]});
      band.onRing.insert(band.onRing.end(), {true, j == 1, false});
    }
  }
  return whole;
}

void MapLayout::buildBorderTriangles() {
  CoordVectorProperty* viewTriangles = graph->getLocalProperty<CoordVectorProperty>("viewTriangles");
  BooleanVectorProperty* viewTrianglesBorder = graph->getLocalProperty<BooleanVectorProperty>("viewTrianglesBorder");
  BandReadBack band;
  std::vector<Coord> triangles, poly, ringPoly;
  for (node n : tree->nodes()) {
    triangles.clear();
    auto it = nodesPolygon.find(n);
    const bool readBack = it != nodesPolygon.end() && !it->second.empty() && readBand(grid, it->second, band);
    if (!readBack) band.onRing.clear();
    if (readBack) {
      for (node t : band.triangles) triangles.push_back(l->getNodeValue(t));
      const std::vector<node>& pol = band.outline;
      poly.clear();
      // The last entry closes the outline onto the first; it is not repeated.
      for (size_t j = 0; pol.size() > 1 && j + 1 < pol.size(); ++j) {
        Coord p = l->getNodeValue(pol[j]);
        if (j == 0 || (p - l->getNodeValue(pol[j - 1])).norm() > 1e-05) poly.push_back(p);
      }
      ringPoly.clear();
      for (node r : it->second) ringPoly.push_back(l->getNodeValue(r));
      externPolygon[n] = pol;
      polygons->setNodeValue(n, poly);
      polygons2->setNodeValue(n, ringPoly);
    } else if (tree->outdeg(n) != 0) {
      // No border ring (abandoned, or nothing inside the outline to split),
      // or a band that cannot be read whole: the region keeps its outline
      // from the merge stage, on the grid nodes it was made of at their
      // relaxed positions, and its band values stay empty.
      std::vector<node>& outline = externPolygon[n];
      outline.clear();
      poly.clear();
      for (const Coord& p : polygons->getNodeValue(n)) {
        auto at = mapN.find(Vec2f(p.x, p.y));
        if (at == mapN.end()) {
          poly.push_back(p);
          continue;
        }
        outline.push_back(at->second);
        poly.push_back(l->getNodeValue(at->second));
      }
      polygons->setNodeValue(n, poly);
      polygons2->setNodeValue(n, {});
    }
    // Leaves get empty triangle lists; their cells are rebuilt next.
    viewTriangles->setNodeValue(n, triangles);
    viewTrianglesBorder->setNodeValue(n, band.onRing);
  }
}

}  // namespace orv
