#include "labels/labelize.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <memory>

#include "host/property.h"
#include "plugin/maplayout.h"
#include "polygons/contours.h"
#include "voronoi/VoronoiGridBuilder.h"
#include "voronoi/gridstage.h"

namespace orv {

bool RegionLabeller::fit(const std::vector<Coord>& polygon, double txtSize, std::vector<Coord>& path,
                         std::vector<double>& sizes) {
  std::unique_ptr<Graph> polygraph(newGraph());
  Graph* g = polygraph.get();
  LayoutProperty* layout = g->getLocalProperty<LayoutProperty>("viewLayout");

  // The contour ring, then the Voronoi vertices of its points.
  isOnContour_.clear();
  node first, prev;
  for (const Coord& p : polygon) {
    node n = g->addNode();
    layout->setNodeValue(n, p);
    isOnContour_.insert(n);
    if (prev.isValid())
      g->addEdge(prev, n);
    else
      first = n;
    prev = n;
  }
  if (prev != first) g->addEdge(prev, first);
  VoronoiGridBuilder::computeVoronoiDiagram(g);
  gridClean(g);
  // Only the vertices inside the region approximate its medial axis.
  snapshot_ = g->nodes();
  for (node n : snapshot_)
    if (!isOnContour_.count(n) && !isInside(polygon, layout->getNodeValue(n))) g->delNode(n, true);

  const std::vector<node> longuestPath = findLonguestMedialPath(g, isOnContour_);
  Vec2d resa, resb;
  double resr = 0;
  const double areaM1 = findPath5(g, longuestPath, isOnContour_, txtSize, resa, resb, resr, &polygon);
  // Stays 0 when the medial path is too short to have a run.
  double areaM2 = 0;
  const std::vector<node> res = pathCleaner(g, pathCleaner2(g, longuestPath, isOnContour_, txtSize, areaM2));

  if (areaM1 > areaM2) {
    path.assign({Coord(float(resa.x), float(resa.y), 0), Coord(float(resb.x), float(resb.y), 0)});
    sizes.assign(2, resr);
    return true;
  }
  // An empty cleaned path (a medial path of fewer than three nodes, or no run
  // above 0) has no size to take: such a region gets the box when it scored
  // above 0 (above, since areaM2 is then 0), and otherwise no label at all.
  if (res.empty()) return false;
  double sizeM = std::numeric_limits<double>::max();
  double pathLength = 0;
  path.clear();
  for (size_t i = 0; i < res.size(); ++i) {
    sizeM = std::min(sizeM, minDist(res[i], g, isOnContour_));
    path.push_back(layout->getNodeValue(res[i]));
    if (i > 0) pathLength += double((path[i] - path[i - 1]).norm());
  }
  // txtSize characters as wide as they are high must fit along the path.
  sizeM = std::min(sizeM, pathLength / txtSize);
  sizes.assign(path.size(), sizeM);
  return true;
}

void MapLayout::labelize() {
  auto* labelPaths = graph->getProperty<CoordVectorProperty>("viewLabelPaths");
  auto* labelSizes = graph->getProperty<DoubleVectorProperty>("viewLabelPathsSize");
  auto* labels = graph->getProperty<StringProperty>("viewLabel");
  RegionLabeller labeller;
  std::vector<Coord> path;
  std::vector<double> sizes;
  for (node n : tree->nodes()) {
    const std::vector<Coord>& polynode = polygons->getNodeValue(n);
    if (polynode.size() < 6) {
      std::cerr << "e" << std::flush;
      continue;
    }
    // The label's length in bytes; an empty label is sized as one character.
    const double txtSize = double(std::max<size_t>(1, labels->getNodeValue(n).size()));
    if (!labeller.fit(polynode, txtSize, path, sizes)) continue;
    labelPaths->setNodeValue(n, path);
    labelSizes->setNodeValue(n, sizes);
  }
}

}  // namespace orv
