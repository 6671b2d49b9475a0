// Delaunay triangles and Voronoi diagrams through Triangle, and the grid graph
// built from them.
//
// What it promises:
//  1. runTriangle is the only caller of the Triangle library. Outputs are
//     appended to, never cleared. Fewer than two points change nothing; two
//     points never reach Triangle; from three points on, Triangle runs once
//     with the switches "zQPB", plus "e" for an edge list, plus "env" for a
//     Voronoi record, plus "n" for neighbours without one. It may be called
//     from several threads: the Triangle calls themselves are taken one at a
//     time (Triangle's state is global, and reset by each call).
//  2. Indices are site indices (point i is site i) and Triangle's own triangle
//     numbers; Triangle returns each triangle's corners counter-clockwise.
//  3. The cell tracer fills one cell per site (see Delaunay.h); it visits each
//     triangle of a site's fan at most once per direction, so the whole
//     diagram costs time linear in the number of triangles.
//  4. VoronoiGridBuilder::computeVoronoiDiagram adds to a graph one node per
//     Delaunay triangle of its nodes' positions, at the circumcentre, joined to
//     the triangle's three corners and to the nodes of the triangles that share
//     a side with it. Hull sides get no edge: the grid carries no rays.
//
// Positions are float; where a computation is done in double it says so.
#ifndef TESSAREA_VORONOI_VORONOIGRIDBUILDER_H
#define TESSAREA_VORONOI_VORONOIGRIDBUILDER_H

#include <array>
#include <utility>
#include <vector>

#include "host/geometry.h"
#include "host/graph.h"
#include "voronoi/Delaunay.h"

// Triangle's input and output record (declared by <triangle.h>, which only
// the implementation includes: it defines macros such as org and mark).
struct triangulateio;

namespace orv {

using DelaunayTriangle = std::array<unsigned, 3>;    // three site indices
using DelaunayEdge = std::pair<unsigned, unsigned>;  // two site indices
// The triangles across the sides opposite corners 0, 1 and 2 (sides bc, ca,
// ab), or -1 for a hull side.
using DelaunayNeighbours = std::array<int, 3>;

// Whether no thread is running Triangle at this moment. Advisory: another
// thread may start a call right after; a caller with other work at hand asks,
// so as to do that work instead of waiting for Triangle.
bool triangleFree();

// Delaunay triangles, Delaunay edges and the Voronoi diagram of `points`
// (x and y only; site i is points[i]).
// @param[in]  points       the sites, read only
// @param[out] edgeList     when not null: each Delaunay edge appended
// @param[out] triangleList when not null: each triangle's corners appended, in
//                          Triangle's corner order
// @param[in]  computeVoronoiEdgeList whether finite Voronoi edges are stored
// @param[out] voronoiDiagram when not null: vertices, rays, (edges) and cells
// @param[out] neighbourList when not null: each triangle's neighbours appended
//                          (switch "n", which only adds that output)
// REQUIRES: voronoiDiagram, when given, is empty (its indices are absolute).
// With two points only the edge (0, 1) and voronoiOfTwo's record are produced.
// Three or more points all at one position (which Triangle cannot take) give
// what collinear points give: no triangle, no edge, one empty cell per point.
void runTriangle(const std::vector<Coord>& points, std::vector<DelaunayEdge>* edgeList,
                 std::vector<DelaunayTriangle>* triangleList, bool computeVoronoiEdgeList,
                 VoronoiDiagram* voronoiDiagram, std::vector<DelaunayNeighbours>* neighbourList = nullptr);

// The diagram of exactly two sites: one vertex at their midpoint, the two rays
// along the perpendicular bisector (first (d.y, -d.x), then its negation, d
// the unit direction from site 0 to site 1, left unnormalised when no longer
// than FLOAT_ERROR), and cells {[0], [0, 1]} and {[0], [1, 0]}.
void voronoiOfTwo(const std::vector<Coord>& points, VoronoiDiagram& voronoiDiagram);

// Fills triToRay (resized to 3 entries per triangle): entry 3t + k is the ray
// leaving triangle t through its edge opposite corner k, or -1. Each ray is
// given to the hull edge of its start triangle most nearly perpendicular to
// it (float dot products), ties going to the earlier of bc, ca, ab.
void initTriToRay(std::vector<int>& triToRay, const std::vector<Coord>& points,
                  const triangulateio& triangleOutput, const VoronoiDiagram& voronoiDiagram);

// Releases with free() every array of a Triangle output record that is not
// null. The pointers are left as they are: clean a record once.
void cleanupTriangle(triangulateio& record);

// ---- the cell tracer (runs inside runTriangle when a record is wanted)
// Parameters named after a Voronoi vertex hold a triangle number; the vertex
// and the triangle share it. voronoiCentre is the site whose cell is traced.

// Resizes voronoiDiagram.cells to the number of points and traces every site
// of a triangle once, from the lowest-numbered triangle that holds it.
void computeVoronoiCells(const std::vector<Coord>& points, const triangulateio& triangleOutput,
                         const std::vector<int>& triToRay, VoronoiDiagram& voronoiDiagram);

// Traces the cell of voronoiCentre into voronoiCell (empty on entry), starting
// at triangle startingVoronoiVertex towards its neighbour
// startingNextVoronoiVertex; a closed cell is stored counter-clockwise, an open
// one as a chain between its two rays.
void traceCell(int voronoiCentre, int startingVoronoiVertex, int startingNextVoronoiVertex,
               const triangulateio& triangleOutput, VoronoiDiagram::Cell& voronoiCell,
               const std::vector<int>& triToRay, const VoronoiDiagram& voronoiDiagram);

// Steps from triangle to triangle around voronoiCentre, appending each triangle
// reached to `vertices`, until the walk is back at the start (nextVoronoiVertex
// = start on return) or leaves the hull (nextVoronoiVertex = -1). On return
// curVoronoiVertex is the last vertex appended. False when some turn of the
// walk was clockwise by more than FLOAT_ERROR. A walk that has not ended
// after as many steps as there are triangles is inconsistent input: it stops
// with a note on standard error.
bool counterclockwiseTraversal(int voronoiCentre, int& curVoronoiVertex, int& nextVoronoiVertex,
                               const triangulateio& triangleOutput, std::vector<unsigned>& vertices,
                               const VoronoiDiagram& voronoiDiagram);

// The neighbour of triangle curVoronoiVertex across its other edge at site
// voronoiCentre, having arrived from visitedVoronoiVertex (-1: from outside).
int getUnvisited(int voronoiCentre, int visitedVoronoiVertex, int curVoronoiVertex,
                 const triangulateio& triangleOutput);

// Appends to voronoiCell the rays leaving hull triangle curVoronoiVertex
// through its hull edges at voronoiCentre (in the order ab, bc, ca); with two,
// the one counter-clockwise of the other (within FLOAT_ERROR) comes first. A
// hull edge that was given no ray adds nothing.
void setInfiniteEdges(int voronoiCentre, int curVoronoiVertex, const triangulateio& triangleOutput,
                      VoronoiDiagram::Cell& voronoiCell, const std::vector<int>& triToRay,
                      const VoronoiDiagram& voronoiDiagram);

// Reverses the cell's vertices and swaps its first two rays.
void reverseCellOrder(VoronoiDiagram::Cell& voronoiCell);

// ---- the grid graph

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
