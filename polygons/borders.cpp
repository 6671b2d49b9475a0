// Border rings: every internal node gets a ring of new grid nodes just inside
// its outline, made by splitting each grid edge that leaves the outline into
// the region's interior.
#include <algorithm>
#include <iostream>

#include "plugin/maplayout.h"
#include "polygons/contours.h"

namespace orv {

namespace {

// The per-node work of the border stage, with its buffers kept across nodes.
struct BorderBuilder {
  Graph* grid;
  LayoutProperty* layout;
  const MapVecNode& mapN;
  std::vector<node> polyNodes, addedNodes;
  std::vector<edge> backOrder, backOrderTgt, around;

  // n's edges in the grid, in cyclic order, into a reused buffer.
  void edgesOf(node n, std::vector<edge>& out) const {
    out.clear();
    grid->forEachInOutEdge(n, [&](edge e) { out.push_back(e); });
  }

  // Splits the edges between eab and the edge to c around corner b, at the
  // fraction (depth + 1) / (depth + 2) from b, keeping the cyclic order of b
  // and of every far end with each split edge replaced by its new half.
  void splitCorner(node a, node b, node c, edge eab, double depth) {
    edgesOf(b, backOrder);
    edgesAround(grid, b, eab, around);
    const Coord pB = layout->getNodeValue(b);
    const float far = float(depth + 1), whole = float(depth + 2);
    int counter = int(grid->deg(b));
    for (edge e : around) {
      node tgt = grid->opposite(e, b);
      --counter;
      if (tgt == a) std::cout << "UNBEILEVEBALE :" << counter << "/" << grid->deg(b) << std::endl;
      if (tgt == c) break;
      node nN = grid->addNode();
      addedNodes.push_back(nN);
      layout->setNodeValue(nN, (layout->getNodeValue(tgt) * far + pB) / whole);
      edgesOf(tgt, backOrderTgt);
      auto atTgt = std::find(backOrderTgt.begin(), backOrderTgt.end(), e);
      grid->delEdge(e, true);
      edge ee = grid->addEdge(b, nN);
      *std::find(backOrder.begin(), backOrder.end(), e) = ee;
      edge ne = grid->addEdge(nN, tgt);
      if (atTgt != backOrderTgt.end()) {
        *atTgt = ne;
        grid->setEdgeOrder(tgt, backOrderTgt);
      }
    }
    grid->setEdgeOrder(b, backOrder);
  }

  // The border ring of a region with outline `polygon`, or false when the
  // border is abandoned (two consecutive outline nodes not joined by an edge).
  bool build(const std::vector<Coord>& polygon, double depth, std::vector<node>& ring) {
    polyNodes.clear();
    for (const Coord& p : polygon) {
      auto it = mapN.find(Vec2f(p.x, p.y));
      // A point without a grid node cannot carry a border; it is left out,
      // and if that breaks the outline the border is abandoned below.
      if (it == mapN.end()) {
        std::cout << "ERR1";
        continue;
      }
      polyNodes.push_back(it->second);
      if (grid->deg(it->second) > 6) std::cout << "ERR2";
    }
    if (polyNodes.size() < 6) std::cout << "ERROR 3" << std::endl;
    addedNodes.clear();
    const size_t k = polyNodes.size();
    for (size_t i = 0; i < k; ++i) {
      node a = polyNodes[i], b = polyNodes[(i + 1) % k], c = polyNodes[(i + 2) % k];
      edge eab = getEdge(grid, a, b);
      if (!eab.isValid()) {
        std::cout << "TERRIBLE" << std::endl;
        return false;
      }
      splitCorner(a, b, c, eab, depth);
    }
    ring.clear();
    for (size_t i = 0; i < addedNodes.size(); ++i) {
      grid->addEdge(addedNodes[i], addedNodes[(i + 1) % addedNodes.size()]);
      ring.push_back(addedNodes[i]);
    }
    return true;
  }
};

}  // namespace

void MapLayout::dfsExpand(Graph* t, node root, double rootDepth) {
  CoordVectorProperty* polys = graph->getLocalProperty<CoordVectorProperty>("viewPolygonCoords");
  BorderBuilder builder{grid, graph->getLocalProperty<LayoutProperty>("viewLayout"), mapN, {}, {}, {}, {}, {}};
  if (t->outdeg(root) == 0) return;
  // Post-order over an explicit stack, children in their listed order: the
  // descendants' splits must exist before an ancestor splits again, which is
  // what makes the bands of nested regions divide a shared corner's edges.
  struct Frame {
    node n;
    double depth;
    std::vector<node> children;
    size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back({root, rootDepth, t->outNodes(root), 0});
  std::vector<node> ring;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.children.size()) {
      node c = f.children[f.next++];
      double d = f.depth + 1;
      if (t->outdeg(c) != 0) stack.push_back({c, d, t->outNodes(c), 0});
      continue;
    }
    if (builder.build(polys->getNodeValue(f.n), f.depth, ring)) nodesPolygon[f.n] = ring;
    stack.pop_back();
  }
}

}  // namespace orv
