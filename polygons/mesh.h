// The grid as a triangle mesh: closed along its convex hull, inner faces split
// by diagonals, then relaxed by the host's barycentric layout. The three
// stages run in this order after the borders, each on the grid and its
// positions alone.
//
// What closeGridHull promises:
//  1. The grid's outer boundary runs along the convex hull of its nodes'
//     positions: each side of the hull, from one corner to the next in the
//     order convexHull lists them, is a chain of grid edges through every
//     contour node lying on the side (within kTolerance of it relative to its
//     length), in order from its start. A pair already joined gets no second
//     edge; no node is added or removed.
//  2. The hull corner at index i carries the decimal text of i in `labels`.
//  3. `layout`'s embedding of the grid is recomputed before the hull is taken
//     (the border stage leaves its new nodes without one) and after the sides
//     are closed.
//  4. log.note() receives "convexhull.." (flushed) before and "ok ..." after,
//     with no line ends.
// Cost: O(n log n) in the grid size n for the hull, plus O(c x h) for the c
// contour nodes and h hull sides.
//
// What triangulateGrid promises:
//  1. It only adds edges to the grid: diagonals between consecutive
//     neighbours n1, n2 of a node n that is not on the grid's contour, where
//     the counter-clockwise turn from n1 to n2 seen from n has a sine
//     (rounded to float, compared with the double 0.01) of at least 0.01 and
//     the triangle n, n1, n2 holds no other corner of the face between them.
//     So the outer face is left as it is and a planar grid stays planar.
//  2. Nodes are treated in passes, each in increasing id order, until a pass
//     queues no node or adds no diagonal: every inner face that the test can
//     split ends as triangles.
//  3. It returns the grid's edge capacity on entry: every edge it adds has an
//     id of at least that value, every edge the grid had a smaller one.
//  4. The diagonals are found on a copy of the grid's cyclic orders, then
//     added in one batch (Graph::addEdges) in the order found, and the grid
//     is embedded from `layout` again: ids, orders and the embedding are
//     those of adding and embedding each diagonal as it is found. Nothing
//     but the grid's edges and that embedding is written, so a reader of a
//     snapshot taken before (the planarity check) may run beside it.
// REQUIRES: the grid embedded counter-clockwise from `layout`.
// Cost: one pass over the node ids per pass, plus a face walk per candidate
// diagonal; the grids of the pipeline take a few passes. The copy of the
// orders, 8 bytes a dart and 28 a node (room for two diagonals), lives
// while it runs.
//
// What relaxGridPositions promises:
//  1. A subgraph "subgrid" of the grid, holding all of it, is made (and left
//     in place), and the host's "Barycenter" algorithm moves its nodes,
//     writing their new positions into `layout`; its message goes to `err`
//     and its result is not examined.
//  2. No node or edge changes.
//
// What foldedFaces promises:
//  1. It walks the faces of the grid's current embedding (each node's cyclic
//     order, as the relaxation read it; host/rotation.h) at the positions in
//     `layout`. A walk keeps its face on its right, so with counter-clockwise
//     orders every inner face of a planar drawing is walked clockwise. It
//     counts the faces whose area so walked is not above 0 (turned over, or
//     flat), leaving out the one of the least such area: the outer face,
//     walked counter-clockwise. With a planar drawing of that embedding the
//     count is 0; a counted face means grid edges cross. Faces of fewer than
//     three darts (an edge alone) have no area and are not counted; a
//     component apart from the outer face's would be, by its outer walk.
//  2. A triangle's sign is exact: the differences of its float corners are
//     exact in double (corners within a factor 2^28 of each other in
//     magnitude) and its cross product is formed with the rounding error of
//     one product recovered (fma), so a flat triangle is counted and a thin
//     one that is not flat is not. Longer faces (those the triangulation
//     could not split) are summed in double.
//  3. `first` is the node the first counted face leaves from, in the order of
//     the faces' least darts (the grid's node order), and `firstAt` its
//     position; invalid and (0, 0, 0) when the count is 0. The result does not
//     depend on the thread count.
//  4. Nothing is written.
// REQUIRES: the embedding is the one the positions were relaxed from (before
// computeEmbedding reorders the edges by their new angles).
// Cost: O(nodes + edges), on the pool in chunks of darts, plus a rotation
// system of the grid (four ids a dart) while it runs.
#ifndef TESSAREA_POLYGONS_MESH_H
#define TESSAREA_POLYGONS_MESH_H

#include <string>

#include "host/geometry.h"
#include "host/graph.h"
#include "host/stagelog.h"

namespace orv {

// Closes the grid along its convex hull, labelling the corners in `labels`.
void closeGridHull(Graph* grid, LayoutProperty* layout, StringProperty* labels, const StageLog& log);

// Splits the grid's inner faces into triangles; returns the first edge id a
// diagonal may have.
unsigned triangulateGrid(Graph* grid, LayoutProperty* layout, const StageLog& log);

// Relaxes the grid's positions in `layout` by the host's barycentric layout.
void relaxGridPositions(Graph* grid, LayoutProperty* layout, std::string& err);

// The faces of the relaxed grid that are folded or flat.
struct FoldedFaces {
  unsigned count = 0;
  node first;     // the node the first of them leaves from
  Coord firstAt;  // its position
};
FoldedFaces foldedFaces(const Graph* grid, const LayoutProperty* layout);

}  // namespace orv

#endif
