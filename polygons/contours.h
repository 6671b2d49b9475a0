// Walks and tests on embedded grids and polygons, shared by the region,
// triangulation, band and label stages.
//
// Conventions: positions come from the graph's "viewLayout" (z ignored); an
// embedding lists each node's edges counter-clockwise by angle
// (LayoutProperty::computeEmbedding), and the walks rely on that sense.
#ifndef TESSAREA_POLYGONS_CONTOURS_H
#define TESSAREA_POLYGONS_CONTOURS_H

#include <vector>

#include "host/geometry.h"
#include "host/graph.h"
#include "host/stagelog.h"

namespace orv {

// The first edge of g incident to `a` (in a's cyclic order) whose other end
// is `b`, or the invalid edge. O(degree of a).
edge getEdge(const Graph* g, node a, node b);

// The edge after e in n's cyclic order in g (after e's first slot, for a
// loop): the first edge EdgeMapIterator(g, e, n) walks, without its copy of
// n's edges. When e is not one of n's edges in g, n's first edge in g; the
// invalid edge when n has none. O(degree of n), no allocation.
edge edgeAfter(const Graph* g, node n, edge e);

// Writes into `out` n's edges in g, in n's cyclic order. `out` keeps its
// storage, so a caller listing many nodes allocates once.
void edgesOf(const Graph* g, node n, std::vector<edge>& out);

// Writes into `out` the edges EdgeMapIterator(g, e, n) walks, in its order:
// n's edges in g, cyclically from the one after e to e itself. `out` keeps
// its storage, so a caller walking many nodes allocates once.
void edgesAround(const Graph* g, node n, edge e, std::vector<edge>& out);

// Turns a listing of edges around n, as edgesOf writes it, into the walk
// edgesAround writes: cyclically from the one after e's first place to e.
// A listing without e stays as it is.
void rotateAfter(std::vector<edge>& edges, edge e);

// The closed walk along the outer boundary of the embedded planar graph g,
// counter-clockwise, as a list of edges: it leaves the lowest node (the
// first in node order among equal lowest y) towards the neighbour nearest
// the +x direction, then takes at each node the edge after the arrival edge
// in the cyclic order, until it first returns to the start node.
// Empty for a graph of at most one node, or whose lowest node is isolated
// ("Disconnected regions cant find contour" on log.stage()). A walk that
// has not closed after twice the number of edges means an inconsistent
// embedding: it stops there and says so on log.note().
// Ends the process with status 1 when every neighbour of the start node lies
// exactly at its position (no direction to leave by); grids made by the
// pipeline keep distinct positions, so they never do.
std::vector<edge> findContours(Graph* g, const StageLog& log);

// Even-odd point-in-polygon test in single precision. A vertex exactly at
// p's y counts as above neither side (both comparisons are strict '>').
// Fewer than 3 points: "poly < 3" on log.stage() and false.
bool isInside(const std::vector<Coord>& vec, const Coord& p, const StageLog& log = StageLog());

}  // namespace orv

#endif
