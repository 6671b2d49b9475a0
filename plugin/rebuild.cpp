// Leaf rebuilding: positions, sizes and shapes from the final polygons, and
// the removal of the dummy leaves of the weighting.
#include "plugin/maplayout.h"

namespace orv {

void MapLayout::recomputeCentersAndSizes() {
  for (node n : tree->nodes()) {
    shape->setNodeValue(n, 50);
    const std::vector<Coord>& poly = polygons->getNodeValue(n);
    // A node without a polygon has no extent: it keeps its position and gets
    // a flat size, so that nothing reads past an empty polygon.
    if (poly.empty()) {
      size->setNodeValue(n, Size(0, 0, 1));
      continue;
    }
    Coord minC = poly[0], maxC = poly[0];
    for (size_t i = 1; i < poly.size(); ++i) {
      minC = minCoord(minC, poly[i]);
      maxC = maxCoord(maxC, poly[i]);
    }
    layout->setNodeValue(n, (minC + maxC) * 0.5f);
    size->setNodeValue(n, Size(maxC.x - minC.x, maxC.y - minC.y, 1));
  }
}

void MapLayout::deleteDummyNodes() {
  for (node n : nodeToDelete) graph->delNode(n, true);
}

}  // namespace orv
