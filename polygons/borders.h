// Border rings: every internal node gets a ring of new grid nodes just inside
// its outline, the inner side of its border band.
//
// What the stage promises (buildBorderRings, run by MapLayout::run once the
// region polygons are merged):
//  1. Every internal node n of the subtree of `root` (out-degree not 0 in
//     tree) whose outline is whole gets in rings[n] its ring: at each outline
//     corner b, in outline order from the second point, every grid edge from
//     b into the region's interior (between the edges to the previous and the
//     next corner, in b's cyclic order) is split by a new node at the
//     fraction (depth + 1) / (depth + 2) from b, in single precision, and
//     consecutive new nodes are joined into a cycle. Depth is rootDepth at
//     root and one more per level. Leaves get no ring.
//  2. Children are bordered before their parent, in child order, so the
//     bands of nested regions divide a shared corner's edges evenly: on an
//     edge leaving a corner shared by the outlines at depths 0 to m - 1 the
//     border nodes end at 1 / (m + 1), ..., m / (m + 1) of its length.
//  3. Every split keeps the cyclic order of its corner and of the far end,
//     the split edge replaced by its half; the split edge leaves every graph.
//     New nodes are not entered in mapN.
//  4. On log.stage(): "ERR1" (no line end) for an outline point without a
//     grid node (it is left out), "ERR2" for an outline node of more than six
//     grid neighbours, an "ERROR 3" line for fewer than six outline nodes, an
//     "UNBEILEVEBALE :" line with the countdown and the degree when a walk
//     around a corner meets the previous corner again, and a "TERRIBLE" line
//     when two consecutive outline nodes share no edge: that region's border
//     is abandoned there (its splits so far stay, rings[n] is not written).
//  5. Each internal node bordered counts one "regions" unit into the calling
//     thread's work meter (host/workmeter.h), of the subtree's internal
//     nodes (counted only when a meter is current).
// REQUIRES: the grid embedded counter-clockwise and the outlines in normal
// orientation (clockwise), so that the interior lies on the walked side; the
// tree's and the grid's nodes share one graph's ids.
// Cost: O(P log P) for P outline points over all regions (sorted, and one
// look-up of mapN per distinct position, on the pool), plus O(degree) per
// corner split, on the calling thread.
#ifndef TESSAREA_POLYGONS_BORDERS_H
#define TESSAREA_POLYGONS_BORDERS_H

#include <map>
#include <vector>

#include "host/graph.h"
#include "host/positionmap.h"
#include "host/stagelog.h"

namespace orv {

// What the border stage reads and writes of a run.
struct BorderStage {
  // Read: the regions, their outlines ("viewPolygonCoords"), and the grid
  // node at each outline point.
  const Graph* tree;
  const CoordVectorProperty* polygons;
  const MapVecNode& mapN;
  // Written: the grid (nodes, edges, edge orders), the positions of the new
  // nodes, and each bordered region's ring.
  Graph* grid;
  LayoutProperty* layout;
  std::map<node, std::vector<node>>& rings;
};

void buildBorderRings(const BorderStage& stage, node root, double rootDepth, const StageLog& log);

}  // namespace orv

#endif
