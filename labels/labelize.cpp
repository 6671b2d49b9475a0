#include "labels/labelize.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include "host/property.h"
#include "plugin/maplayout.h"

namespace orv {

void RegionLabeller::buildMedialGraph(const std::vector<Coord>& polygon, MedialGraph& medial) {
  region_.build(polygon);
  mesh_.clear();
  const unsigned ring = unsigned(polygon.size());
  for (const Coord& p : polygon) mesh_.addNode(p);
  for (unsigned i = 1; i < ring; ++i) mesh_.addEdge(node(i - 1), node(i));
  if (ring > 1) mesh_.addEdge(node(ring - 1), node(0));
  computeVoronoiGrid(polygon, grid_);
  for (const Coord& c : grid_.centres) mesh_.addNode(c);
  for (const auto& [from, to] : grid_.edges) mesh_.addEdge(node(from), node(to));
  mesh_.clean();

  // Only the vertices inside the region approximate its medial axis.
  for (node n(ring); n.id < mesh_.nodeCapacity(); ++n.id)
    if (mesh_.isElement(n) && !region_.inside(mesh_.position(n))) mesh_.delNode(n);

  // The medial graph: the vertices that stay, each with its half-width, and
  // the edges between two of them.
  nodeOf_.assign(mesh_.nodeCapacity(), node());
  for (node n(ring); n.id < mesh_.nodeCapacity(); ++n.id) {
    if (!mesh_.isElement(n)) continue;
    const Coord& at = mesh_.position(n);
    double width = std::numeric_limits<double>::max();
    bool found = false;
    mesh_.forEachNeighbour(n, [&](node c) {
      if (c.id >= ring) return;
      found = true;
      width = std::min(width, double((mesh_.position(c) - at).norm()));
    });
    nodeOf_[n.id] = medial.addNode(at, found ? width : -1);
  }
  for (edge e(0); e.id < mesh_.edgeCapacity(); ++e.id) {
    const node s = mesh_.source(e), t = mesh_.target(e);
    if (mesh_.isElement(e) && s.id >= ring && t.id >= ring) medial.graph()->addEdge(nodeOf_[s.id], nodeOf_[t.id]);
  }
}

bool RegionLabeller::fit(const std::vector<Coord>& polygon, double txtSize, std::vector<Coord>& path,
                         std::vector<double>& sizes) {
  MedialGraph medial;
  buildMedialGraph(polygon, medial);
  const std::vector<node> longuestPath = findLonguestMedialPath(medial.graph());
  Vec2d resa, resb;
  double resr = 0;
  const double areaM1 = findPath5(medial, longuestPath, txtSize, resa, resb, resr, &region_);
  // Stays 0 when the medial path is too short to have a run.
  double areaM2 = 0;
  const std::vector<node> res = pathCleaner(medial.graph(), pathCleaner2(medial, longuestPath, txtSize, areaM2));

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
  const LayoutProperty* layout = medial.layout();
  for (size_t i = 0; i < res.size(); ++i) {
    sizeM = std::min(sizeM, medial.halfWidth(res[i]));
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
