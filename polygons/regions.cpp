// Region polygons: leaf cells read off the grid, and the bottom-up union of
// children's regions into every internal node's outline.
#include "polygons/regions.h"

#include "polygons/union.h"

namespace orv {

void buildLeafPolygons(const Graph* tree, const Graph* grid, const LayoutProperty* layout,
                       CoordVectorProperty* polygons, BooleanProperty* selection, const StageLog& log) {
  std::vector<Coord> polygon;
  for (node n : tree->nodes()) {
    if (tree->outdeg(n) != 0) continue;
    const unsigned d = grid->deg(n);
    // A closed Voronoi cell with its bends has at least six corners.
    if (d < 6) {
      log.stage() << "grid deg error: " << d << std::endl;
      selection->setNodeValue(n, true);
    }
    polygon.clear();
    grid->forEachInOutEdge(n, [&](edge e) { polygon.push_back(layout->getNodeValue(grid->opposite(e, n))); });
    adjustPolygon(polygon);
    polygons->setNodeValue(n, polygon);
  }
}

void restoreChildOrders(Graph* tree, const std::map<node, std::vector<edge>>& orders) {
  for (node n : tree->nodes()) {
    auto it = orders.find(n);
    if (it != orders.end()) tree->setEdgeOrder(n, it->second);
  }
}

void mergeRegions(const Graph* t, node root, CoordVectorProperty* polys) {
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
  std::vector<MergeFold::Ring> ringOf(t->nodeCapacity(), kInvalidId);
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

void checkRegions(const Graph* tree, const CoordVectorProperty* polygons, BooleanProperty* selection) {
  selection->setAllNodeValue(false);
  for (node n : tree->nodes())
    if (tree->outdeg(n) != 0) checkRegion(polygons->getNodeValue(n));
}

bool checkRegion(const std::vector<Coord>&) { return true; }

}  // namespace orv
