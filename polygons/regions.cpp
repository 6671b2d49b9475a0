// Region polygons: leaf cells read off the grid, and the bottom-up union of
// children's regions into every internal node's outline.
#include <iostream>

#include "plugin/maplayout.h"
#include "polygons/union.h"

namespace orv {

void MapLayout::leavesContourBuilding(Graph* g) {
  LayoutProperty* layout = g->getProperty<LayoutProperty>("viewLayout");
  BooleanProperty* selection = grid->getProperty<BooleanProperty>("viewSelection");
  std::vector<Coord> polygon;
  for (node n : tree->nodes()) {
    if (tree->outdeg(n) != 0) continue;
    const unsigned d = grid->deg(n);
    // A closed Voronoi cell with its bends has at least six corners.
    if (d < 6) {
      std::cout << "grid deg error: " << d << std::endl;
      selection->setNodeValue(n, true);
    }
    polygon.clear();
    grid->forEachInOutEdge(n, [&](edge e) { polygon.push_back(layout->getNodeValue(grid->opposite(e, n))); });
    adjustPolygon(polygon);
    polygons->setNodeValue(n, polygon);
  }
}

void MapLayout::restoreOrdersAndMerge() {
  // The grid embedding reordered the leaves' edges; the fold below needs the
  // children in the order leaf placement visited them.
  for (node n : tree->nodes()) {
    auto it = orders.find(n);
    if (it != orders.end()) tree->setEdgeOrder(n, it->second);
  }
  dfsMerging(tree, start);
}

void MapLayout::dfsMerging(Graph* t, node root) {
  CoordVectorProperty* polys = graph->getLocalProperty<CoordVectorProperty>("viewPolygonCoords");
  if (t->outdeg(root) == 0) return;
  // Post-order over an explicit stack: every child holds its polygon before
  // its parent folds them. The fold relies on child order: the leaves of a
  // subtree are consecutive on the curve, so the union of the first children
  // meets the next child along one shared chain.
  struct Frame {
    node n;
    std::vector<node> children;
    size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back({root, t->outNodes(root), 0});
  // Each internal node's ring waits, spliced, for its parent's fold.
  MergeFold fold;
  std::vector<MergeFold::Ring> ringOf(graph->nodeCapacity(), kInvalidId);
  auto take = [&](node c) {
    MergeFold::Ring r = ringOf[c.id];
    ringOf[c.id] = kInvalidId;
    return r != kInvalidId ? r : fold.ring(polys->getNodeValue(c));
  };
  std::vector<Coord> acc;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.children.size()) {
      node c = f.children[f.next++];
      if (t->outdeg(c) != 0) stack.push_back({c, t->outNodes(c), 0});
      continue;
    }
    MergeFold::Ring ring = take(f.children[0]);
    for (size_t k = 1; k < f.children.size(); ++k) fold.merge(ring, take(f.children[k]));
    fold.points(ring, acc);
    polys->setNodeValue(f.n, acc);
    if (f.n == root)
      fold.release(ring);
    else
      ringOf[f.n.id] = ring;
    stack.pop_back();
  }
}

void MapLayout::checkAllPolygons() {
  grid->getProperty<BooleanProperty>("viewSelection")->setAllNodeValue(false);
  // checkPolygon is where a stricter per-region test plugs in; today it
  // accepts every polygon, so nothing gets selected.
  for (node n : tree->nodes())
    if (tree->outdeg(n) != 0) checkPolygon(polygons->getNodeValue(n));
}

bool MapLayout::checkPolygon(const std::vector<Coord>&) const { return true; }

}  // namespace orv
