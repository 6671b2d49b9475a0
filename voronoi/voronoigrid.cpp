#include "voronoi/voronoigrid.h"

#include <cmath>

#include "host/property.h"
#include "voronoi/triangulation.h"
#include "voronoi/voronoidiagram.h"

namespace orv {

void computeVoronoiGrid(const std::vector<Coord>& points, VoronoiGrid& grid) {
  grid.centres.clear();
  grid.edges.clear();
  std::vector<DelaunayTriangle> triangles;
  std::vector<DelaunayNeighbours> neighbours;
  runTriangle(points, nullptr, &triangles, false, nullptr, &neighbours);
  if (triangles.empty()) return;

  const unsigned sites = unsigned(points.size());
  grid.centres.reserve(triangles.size());
  grid.edges.reserve(6 * triangles.size());
  for (size_t t = 0; t < triangles.size(); ++t) {
    const unsigned a = triangles[t][0], b = triangles[t][1], c = triangles[t][2];
    const unsigned d = sites + unsigned(t);
    // Sides ab, bc, ac: the neighbours opposite corners 2, 0, 1. A side
    // belongs to two triangles at most, so an earlier one across it is the
    // first triangle holding it.
    for (unsigned k : {2u, 0u, 1u}) {
      const int u = neighbours[t][k];
      if (u >= 0 && size_t(u) < t) grid.edges.emplace_back(d, sites + unsigned(u));
    }
    grid.centres.push_back(getCenter(points[a], points[b], points[c]));
    grid.edges.emplace_back(a, d);
    if (b != a) grid.edges.emplace_back(b, d);
    if (c != b && c != a) grid.edges.emplace_back(c, d);
  }
}

void VoronoiGridBuilder::computeVoronoiDiagram(Graph* graph) {
  LayoutProperty* layout = graph->getProperty<LayoutProperty>("viewLayout");
  DoubleProperty* nodetype = graph->getProperty<DoubleProperty>("nodetype");
  nodetype->setAllNodeValue(0);
  nodetype->setAllEdgeValue(0);

  std::vector<node> nodes = graph->nodes();  // a copy: nodes are added below
  std::vector<Coord> points;
  points.reserve(nodes.size());
  for (node s : nodes) points.push_back(layout->getNodeValue(s));
  VoronoiGrid grid;
  computeVoronoiGrid(points, grid);
  // Ids are handed out in order, so adding every vertex before the edges
  // gives the nodes, edges and cyclic orders of adding them triangle by
  // triangle.
  nodes.reserve(nodes.size() + grid.centres.size());
  graph->reserve(grid.centres.size(), grid.edges.size());
  for (const Coord& centre : grid.centres) {
    const node d = graph->addNode();
    nodes.push_back(d);
    layout->setNodeValue(d, centre);
    nodetype->setNodeValue(d, 8);
  }
  for (const auto& [from, to] : grid.edges) nodetype->setEdgeValue(graph->addEdge(nodes[from], nodes[to]), 8);
}

namespace {

// The perpendicular bisector of the chord p -> q, in double: y = a x + b, or,
// when `vertical`, the line x = a.
struct Bisector {
  Vec2d mid;
  double a = 0, b = 0;
  bool vertical = false;
};

Bisector bisectorOf(const Coord& p, const Coord& q) {
  Bisector bis;
  bis.mid = (Vec2d(p.x, p.y) + Vec2d(q.x, q.y)) * 0.5;
  const Vec2d chord(double(q.x) - double(p.x), double(q.y) - double(p.y));
  const Vec2d u = chord / chord.norm();
  const double tol = double(FLOAT_ERROR);
  if (std::fabs(u.x) <= tol) {  // vertical chord: horizontal bisector
    bis.b = bis.mid.y;
    return bis;
  }
  const double slope = u.y / u.x;
  if (std::fabs(slope) <= tol) {  // horizontal chord: vertical bisector
    bis.vertical = true;
    bis.a = bis.mid.x;
    return bis;
  }
  bis.a = -1.0 / slope;
  bis.b = bis.mid.y - bis.a * bis.mid.x;
  return bis;
}

}  // namespace

Coord getCenter(Coord c1, Coord c2, Coord c3) {
  const Bisector b12 = bisectorOf(c1, c2);
  const Bisector b13 = bisectorOf(c1, c3);
  double x, y;
  if (b12.vertical) {
    x = b12.a;
    y = b13.a * x + b13.b;
  } else if (b13.vertical) {
    x = b13.mid.x;
    y = b12.a * x + b12.b;
  } else {
    x = (b13.b - b12.b) / (b12.a - b13.a);
    y = b12.a * x + b12.b;
  }
  return Coord(float(x), float(y), 0.f);
}

}  // namespace orv
