// The Voronoi cell tracer: one cell per site from Triangle's output, run by
// runTriangle when a Voronoi record is wanted.
//
// What it promises:
//  1. It fills one cell per site (see voronoidiagram.h) from the triangles,
//     their neighbours and the rays of the record (vertices and rays already
//     filled, triToRay from initTriToRay).
//  2. It visits each triangle of a site's fan at most once per direction, so
//     the whole diagram costs time linear in the number of triangles.
//  3. Its only output besides the cells is a note on `notes` for a walk that
//     does not end (inconsistent input).
// Parameters named after a Voronoi vertex hold a triangle number; the vertex
// and the triangle share it. voronoiCentre is the site whose cell is traced.
#ifndef TESSAREA_VORONOI_CELLTRACER_H
#define TESSAREA_VORONOI_CELLTRACER_H

#include <ostream>
#include <vector>

#include "host/geometry.h"
#include "voronoi/triangulation.h"
#include "voronoi/voronoidiagram.h"

namespace orv {

// Resizes voronoiDiagram.cells to the number of points and traces every site
// of a triangle once, from the lowest-numbered triangle that holds it.
void computeVoronoiCells(const std::vector<Coord>& points, const triangulateio& triangleOutput,
                         const std::vector<int>& triToRay, VoronoiDiagram& voronoiDiagram,
                         std::ostream& notes);

// Traces the cell of voronoiCentre into voronoiCell (empty on entry), starting
// at triangle startingVoronoiVertex towards its neighbour
// startingNextVoronoiVertex; a closed cell is stored counter-clockwise, an open
// one as a chain between its two rays.
void traceCell(int voronoiCentre, int startingVoronoiVertex, int startingNextVoronoiVertex,
               const triangulateio& triangleOutput, VoronoiDiagram::Cell& voronoiCell,
               const std::vector<int>& triToRay, const VoronoiDiagram& voronoiDiagram, std::ostream& notes);

// Steps from triangle to triangle around voronoiCentre, appending each triangle
// reached to `vertices`, until the walk is back at the start (nextVoronoiVertex
// = start on return) or leaves the hull (nextVoronoiVertex = -1). On return
// curVoronoiVertex is the last vertex appended. False when some turn of the
// walk was clockwise by more than FLOAT_ERROR. A walk that has not ended
// after as many steps as there are triangles is inconsistent input: it stops
// with a note on `notes`.
bool counterclockwiseTraversal(int voronoiCentre, int& curVoronoiVertex, int& nextVoronoiVertex,
                               const triangulateio& triangleOutput, std::vector<unsigned>& vertices,
                               const VoronoiDiagram& voronoiDiagram, std::ostream& notes);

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

}  // namespace orv

#endif
