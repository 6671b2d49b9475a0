// The grid: the planar graph whose faces around each leaf form the leaf's
// Voronoi cell, built by the pipeline's grid stage.
//
// What the stage promises (prepareMapGrid, run by MapLayout::run):
//  1. `grid` holds every leaf of the tree (out-degree 0 in the input graph),
//     `level` rings of filler sites on the oracle's lattice around them, one
//     Voronoi node per Delaunay triangle of those sites (nodetype 8), and a bend
//     at the midpoint of every cell side between two leaves.
//  2. Every leaf's cell is closed: its Voronoi nodes and bends form a ring
//     around it. Voronoi nodes outside the sites' bounding box enlarged by
//     1.001 about its centre are deleted from every graph.
//  3. At most one grid node per position key (the tolerant order of VecLess);
//     nodes of degree below 2 are gone from every graph.
//  4. Every grid node lists its edges counter-clockwise by angle (the layout
//     embedding from `l`), so the grid is a planar embedding.
//  5. `orders` holds every input-graph node's incident edges in their order
//     before the stage; `mapN` maps the position of every input-graph node
//     to that node (a later node wins at an equal key).
//  6. Standard error receives " vornoi...", " ok...", "add bends ...",
//     "ok..." (no line ends), with "del node deg < 2" lines from gridClean.
// Cost: O(n log n) in the grid size n, one Triangle run.
#ifndef TESSAREA_VORONOI_GRIDSTAGE_H
#define TESSAREA_VORONOI_GRIDSTAGE_H

#include "host/graph.h"
#include "plugin/maplayout.h"

namespace orv {

// The grid stage on the state of a run.
// REQUIRES: layout.graph, tree, grid (empty), l set as run() sets them; the
// oracle built for layout.level (at least 3); every node of graph placed in l
// with the leaves at distinct oracle points.
void prepareMapGrid(MapLayout& layout);

// Removes, in one pass over a snapshot of g's nodes in node order, every node
// whose degree in g is below 2 when its turn comes (from every graph, writing
// "del node deg < 2" and a line end to standard error), and merges every node
// whose position key (g's visible "viewLayout", x and y, tolerant order) is
// already taken into the first node there, the keeper: the keeper is joined
// to each of its neighbours it lacked (no duplicate edge, no loop) and the
// node leaves g only, staying in g's ancestors. A node whose degree drops
// below 2 after its turn stays.
void gridClean(Graph* g);

}  // namespace orv

#endif
