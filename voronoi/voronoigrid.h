// The grid graph: sites joined to the circumcentres of their Delaunay
// triangles, as index lists and as nodes of a Graph.
//
// What it promises:
//  1. VoronoiGridBuilder::computeVoronoiDiagram adds to a graph one node per
//     Delaunay triangle of its nodes' positions, at the circumcentre, joined to
//     the triangle's three corners and to the nodes of the triangles that share
//     a side with it. Hull sides get no edge: the grid carries no rays.
//  2. computeVoronoiGrid gives the same grid as index lists, without a Graph,
//     so that VoronoiGridBuilder's nodes and edges are those lists added in
//     order.
//  3. Both take the triangles alone from runTriangle (no Voronoi record) and
//     derive their vertices with getCenter.
//
// Positions are float; where a computation is done in double it says so.
#ifndef TESSAREA_VORONOI_VORONOIGRID_H
#define TESSAREA_VORONOI_VORONOIGRID_H

#include <utility>
#include <vector>

#include "host/geometry.h"
#include "host/graph.h"

namespace orv {

// The grid of sites `points` as indices: index i < points.size() is site i,
// index points.size() + t the Voronoi vertex of Delaunay triangle t (Triangle's
// order), at centres[t] (getCenter of its corners).
struct VoronoiGrid {
  std::vector<Coord> centres;
  // (source, target) in the order the grid graph adds them: per triangle t,
  // first an edge from t's vertex to the vertex of each earlier triangle
  // sharing a side with it (sides ab, bc, ac), then one from each distinct
  // corner a, b, c to t's vertex.
  std::vector<std::pair<unsigned, unsigned>> edges;
};

// Replaces `grid` by the grid of `points`; fewer than three points (or no
// triangle) give an empty grid. Cost: one triangulation plus O(t).
void computeVoronoiGrid(const std::vector<Coord>& points, VoronoiGrid& grid);

class VoronoiGridBuilder {
 public:
  // Turns the nodes of `graph`, placed by its visible "viewLayout", into sites
  // and adds, per Delaunay triangle (in Triangle's order), a Voronoi node at the
  // circumcentre with edges from each corner site to it, and an edge from it to
  // the Voronoi node of each earlier triangle that shares a side with it.
  // "nodetype" (visible double property) is reset to 0 on every node and edge,
  // then set to 8 on every node and edge added. Fewer than three nodes add
  // nothing. Cost: one triangulation plus O(t) for t triangles.
  static void computeVoronoiDiagram(Graph* graph);
};

// The circumcentre of c1, c2, c3 (x and y; z of the result is 0), computed in
// double from the perpendicular bisectors of c1c2 and c1c3, a chord counting as
// vertical or horizontal within FLOAT_ERROR, and rounded to float.
// Collinear corners have no centre and give a meaningless point.
Coord getCenter(Coord c1, Coord c2, Coord c3);

}  // namespace orv

#endif
