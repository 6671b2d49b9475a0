// The Voronoi diagram record that runTriangle fills on request, and the
// tolerance of the Voronoi subsystem.
//
// What it promises:
//  1. Indices are absolute: a record is filled by one runTriangle call from
//     empty, and its vertex, edge, ray and cell indices refer into it.
//  2. Vertex t is the circumcentre of Delaunay triangle t (Triangle's own
//     numbering); vertices have z = 0.
//  3. cells[i] belongs to site i. A closed cell has no ray; an open cell (a
//     site on the convex hull) has exactly two; a site in no triangle has an
//     empty cell. A cell's vertices run counter-clockwise around its site
//     (y up): for an open cell, from the end of its first ray to the start of
//     its second.
#ifndef TESSAREA_VORONOI_VORONOIDIAGRAM_H
#define TESSAREA_VORONOI_VORONOIDIAGRAM_H

#include <vector>

#include "host/geometry.h"

namespace orv {

// sqrt of float's epsilon (2^-23), rounded to float: the tolerance of every
// orientation test of the cell tracer and of the slope tests of getCenter.
// A direction no longer than this is left unnormalised.
constexpr float FLOAT_ERROR = 0.0003452669770922512f;

struct VoronoiDiagram {
  // A finite Voronoi edge between vertices p1 and p2.
  struct Edge {
    unsigned p1 = 0, p2 = 0;
  };
  // An infinite Voronoi edge from vertex p in direction v (z = 0); v has unit
  // length unless it was no longer than FLOAT_ERROR when computed.
  struct Ray {
    unsigned p = 0;
    Coord v;
  };
  // Indices into vertices, in boundary order, and into rays (none or two).
  struct Cell {
    std::vector<unsigned> vertices;
    std::vector<unsigned> rays;
  };

  std::vector<Coord> vertices;
  std::vector<Edge> edges;
  std::vector<Ray> rays;
  std::vector<Cell> cells;  // one per site, index = site index
};

}  // namespace orv

#endif
