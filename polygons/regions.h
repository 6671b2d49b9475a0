// Region polygons: every leaf's cell read off the grid, and every internal
// node's outline as the union of its children's regions, bottom-up.
//
// What the stages promise (MapLayout::run calls them in this order; the
// first again once the grid is triangulated and relaxed):
//  1. buildLeafPolygons writes, for every leaf of `tree` (out-degree 0 in
//     tree), the positions of its grid neighbours in its grid edge order into
//     `polygons`, in normal orientation (adjustPolygon, polygons/union.h).
//     A leaf with fewer than six grid neighbours (a closed cell with its bends
//     has at least six) gets a "grid deg error: " line with the count on
//     log.stage() and is selected in `selection`.
//  2. restoreChildOrders gives every node of `tree` that `orders` holds that
//     edge order in tree. The grid's embedding reorders the leaves' edges
//     (they are grid nodes too); the merge needs the children back in the
//     order leaf placement visited them.
//  3. mergeRegions writes, for `root` and every internal node below it, the
//     left fold of mergePolygon over its children's polygons in child order
//     (the first child's polygon taken as it is); leaf polygons are only
//     read. Nothing is written when root is a leaf. Each internal node
//     written counts one "regions" unit into the calling thread's work
//     meter (host/workmeter.h).
//  4. checkRegions clears `selection` on every node and submits the polygon
//     of every internal node of `tree` to checkRegion, which accepts every
//     polygon, so nothing is selected.
// REQUIRES: tree and the grid are subgraphs of one graph; for 1, the grid
// embedded counter-clockwise (LayoutProperty::computeEmbedding), so that a
// cell's corners come in one sense.
// Cost: 1 is linear in the leaves' grid degrees (the cells read on the
// pool, written on the calling thread), 2 and 4 in the tree (with
// setEdgeOrder's sort), 3 grows with the smaller operand of each union
// (MergeFold) and keeps its stack explicit, so any depth is fine.
#ifndef TESSAREA_POLYGONS_REGIONS_H
#define TESSAREA_POLYGONS_REGIONS_H

#include <map>
#include <vector>

#include "host/geometry.h"
#include "host/graph.h"
#include "host/stagelog.h"

namespace orv {

// Stage 1; `layout` supplies the grid positions.
void buildLeafPolygons(const Graph* tree, const Graph* grid, const LayoutProperty* layout,
                       CoordVectorProperty* polygons, BooleanProperty* selection, const StageLog& log);

// Stage 2. REQUIRES: each order lists exactly the node's edges in tree.
void restoreChildOrders(Graph* tree, const std::map<node, std::vector<edge>>& orders);

// Stage 3. REQUIRES: every leaf below root holds its polygon.
void mergeRegions(const Graph* tree, node root, CoordVectorProperty* polygons);

// Stage 4.
void checkRegions(const Graph* tree, const CoordVectorProperty* polygons, BooleanProperty* selection);

// Where a stricter per-region test plugs in: today every polygon passes.
bool checkRegion(const std::vector<Coord>& polygon);

}  // namespace orv

#endif
