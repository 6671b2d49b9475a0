// A small hand-built map for the border, mesh and band tests: an input
// graph holding a tree and a grid subgraph, driven through a MapLayout whose
// shared fields are filled as the pipeline would leave them.
#ifndef TESSAREA_TESTS_POLYGONS_HANDGRID_H
#define TESSAREA_TESTS_POLYGONS_HANDGRID_H

#include <cmath>
#include <memory>
#include <vector>

#include "host/graph.h"
#include "plugin/maplayout.h"

// The six corners of the pointy-top unit hexagon around (cx, cy), clockwise
// from the top one.
inline std::vector<orv::Coord> hexagon(float cx, float cy) {
  std::vector<orv::Coord> v;
  for (int k = 0; k < 6; ++k) {
    double a = (90.0 - 60.0 * k) * M_PI / 180.0;
    v.emplace_back(float(cx + std::cos(a)), float(cy + std::sin(a)), 0.f);
  }
  return v;
}

struct HandGrid {
  std::unique_ptr<orv::Graph> g{orv::newGraph()};
  orv::AlgorithmContext ctx{g.get(), nullptr, nullptr};
  orv::MapLayout ml{&ctx};
  orv::LayoutProperty* l = g->getLocalProperty<orv::LayoutProperty>("viewLayout");
  orv::CoordVectorProperty* polygons = g->getLocalProperty<orv::CoordVectorProperty>("viewPolygonCoords");

  HandGrid() {
    ml.l = l;
    ml.polygons = polygons;
    ml.tree = g->addSubGraph("tree");
    ml.grid = g->addSubGraph("grid");
  }
  // A grid node at p, entered in mapN.
  orv::node site(float x, float y) {
    orv::node n = ml.grid->addNode();
    l->setNodeValue(n, orv::Coord(x, y, 0));
    ml.mapN[orv::Vec2f(x, y)] = n;
    return n;
  }
  // The grid node at p (tolerant position), made when there is none.
  orv::node corner(const orv::Coord& p) {
    const orv::MapVecNode::Entry* at = ml.mapN.find(orv::Vec2f(p.x, p.y));
    return at ? at->value : site(p.x, p.y);
  }
  std::vector<orv::node> corners(const std::vector<orv::Coord>& ring) {
    std::vector<orv::node> v;
    for (const orv::Coord& p : ring) v.push_back(corner(p));
    return v;
  }
  orv::edge join(orv::node a, orv::node b) { return ml.grid->addEdge(a, b); }
  // Joins consecutive nodes of a ring, skipping pairs already joined.
  void joinRing(const std::vector<orv::node>& ring) {
    for (size_t i = 0; i < ring.size(); ++i) {
      orv::node a = ring[i], b = ring[(i + 1) % ring.size()];
      if (!ml.grid->existEdge(a, b, false).isValid()) join(a, b);
    }
  }
  // A leaf of the tree that is also a grid site at (x, y).
  orv::node leaf(orv::node parent, float x, float y) {
    orv::node n = treeNode(parent);
    ml.grid->addNode(n);
    l->setNodeValue(n, orv::Coord(x, y, 0));
    ml.mapN[orv::Vec2f(x, y)] = n;
    return n;
  }
  // A leaf with its hexagonal cell: corners joined in a ring and to the leaf.
  orv::node cell(orv::node parent, float x, float y) {
    orv::node n = leaf(parent, x, y);
    std::vector<orv::node> c = corners(hexagon(x, y));
    joinRing(c);
    for (orv::node m : c) join(m, n);
    return n;
  }
  // A tree node; with a parent, the edge from it.
  orv::node treeNode(orv::node parent = orv::node()) {
    orv::node n = ml.tree->addNode();
    if (parent.isValid()) ml.tree->addEdge(parent, n);
    return n;
  }
  orv::Coord pos(orv::node n) const { return l->getNodeValue(n); }
  std::vector<orv::Coord> positions(const std::vector<orv::node>& ns) const {
    std::vector<orv::Coord> v;
    for (orv::node n : ns) v.push_back(pos(n));
    return v;
  }
  void embed() { l->computeEmbedding(ml.grid); }
};

#endif
