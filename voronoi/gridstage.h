// The grid: the planar graph whose faces around each leaf form the leaf's
// Voronoi cell, built by the pipeline's grid stage.
//
// What the stage promises (prepareMapGrid on a GridRun):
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
//     embedding from `layout`), so the grid is a planar embedding.
//  5. `orders` holds every input-graph node's incident edges in their order
//     before the stage; `mapN` maps the position of every input-graph node
//     to that node (a later node wins at an equal key).
//  6. log.note() receives " vornoi...", " ok...", "add bends ...", "ok..."
//     (no line ends), with "del node deg < 2" lines from gridClean; nothing
//     goes to log.stage().
// What it requires:
//  7. graph is a tree, every node placed in `layout`, its leaves at distinct
//     points of `oracle`; tree is its clone subgraph, grid an empty one.
//  8. `oracle` is the curve of order `level`, and level is at least 3.
//  9. `layout` is graph's "viewLayout" as getProperty returns it: the steps
//     that take a graph (the grid builder, gridClean) find positions by name.
// Cost: O(n log n) in the grid size n, one Triangle run. The sides to bend
// and the positions close to another (crowding.h) are found on the pool;
// mapN is filled on a second thread while Triangle runs, and the map of
// promise 5 while the bends are added.
#ifndef TESSAREA_VORONOI_GRIDSTAGE_H
#define TESSAREA_VORONOI_GRIDSTAGE_H

#include <map>
#include <ostream>
#include <vector>

#include "host/geometry.h"
#include "host/graph.h"
#include "host/positionmap.h"
#include "host/property.h"
#include "host/stagelog.h"

namespace orv {

// What the grid stage reads and writes of a run (requirements 7 to 9).
struct GridRun {
  Graph* graph;                               // read; every node the stage makes is one of its nodes
  const Graph* tree;                          // read: which nodes are the tree's
  Graph* grid;                                // written: the grid
  LayoutProperty* layout;                     // read, and written for every node added
  const std::vector<Vec2f>& oracle;           // read: the lattice of the filler rings
  unsigned level;                             // the number of filler rings
  MapVecNode& mapN;                           // written (promise 5)
  std::map<node, std::vector<edge>>& orders;  // written (promise 5)
  const StageLog& log;                        // promise 6
};

// The grid stage: promises 1 to 6 above.
void prepareMapGrid(const GridRun& run);

// One ring of lattice filler sites around the nodes of grid: each node's six
// lattice neighbours (steps taken from `oracle`, at least 344 points), in
// order, become nodes of grid placed in `layout` and entered in mapN, unless
// a node of grid, or one added before it, lies within 0.01. A repeated position
// among grid's nodes on entry is an internal error: "error" on log.note() and
// exit status 1.
void addFillerRing(Graph* grid, LayoutProperty* layout, const std::vector<Vec2f>& oracle, MapVecNode& mapN,
                   const StageLog& log);

// Removes, in one pass over a snapshot of g's nodes in node order, every node
// whose degree in g is below 2 when its turn comes (from every graph, writing
// "del node deg < 2" and a line end to `notes`), and merges every node
// whose position key (g's visible "viewLayout", x and y, tolerant order) is
// already taken into the first node there, the keeper: the keeper is joined
// to each of its neighbours it lacked (no duplicate edge, no loop) and the
// node leaves g only, staying in g's ancestors. A node whose degree drops
// below 2 after its turn stays.
void gridClean(Graph* g, std::ostream& notes);

}  // namespace orv

#endif
