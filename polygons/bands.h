// Border bands read back from the triangulated, relaxed grid.
//
// A border ring (MapLayout::nodesPolygon) runs clockwise just inside its
// region's outline; the band is the strip between the two. With the grid
// embedded counter-clockwise (LayoutProperty::computeEmbedding), the band
// side of a ring node b, between its ring neighbours a (before) and c (after),
// is the run of b's edges after the edge to c and before the edge to a.
#ifndef TESSAREA_POLYGONS_BANDS_H
#define TESSAREA_POLYGONS_BANDS_H

#include <vector>

#include "host/graph.h"

namespace orv {

struct BandReadBack {
  // The band-side nodes of the ring, in the ring's (clockwise) sense, never
  // the same node twice in a row. Around a fully triangulated band the first
  // and last entries are the same node, which closes the outline.
  std::vector<node> outline;
  // Band triangles, three corners each: per ring node b, the fan from b over
  // its band-side neighbours, the last one having the ring edge from b to its
  // successor as a side. Each band face is emitted once.
  std::vector<node> triangles;
  // One flag per corner of `triangles`: whether the corner is a ring node.
  std::vector<bool> onRing;
};

// Reads the band of `ring` off `grid`. Writes "X_TERRIBLE" (two consecutive
// ring nodes not joined by an edge) and "X_UNBEILEVEBALE :" (a walk around a
// ring node met its successor again before its predecessor) as lines on
// standard output. Returns false when the band cannot be read whole: a ring
// node without an edge to its successor, or with no band-side neighbour; what
// was read of the others is still in `band`.
bool readBand(const Graph* grid, const std::vector<node>& ring, BandReadBack& band);

}  // namespace orv

#endif
