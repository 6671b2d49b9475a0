// Border bands read back from the triangulated, relaxed grid.
//
// A border ring (what the border stage leaves for an internal region) runs
// clockwise just inside its region's outline; the band is the strip between
// the two. With the grid embedded counter-clockwise
// (LayoutProperty::computeEmbedding), the band side of a ring node b, between
// its ring neighbours a (before) and c (after), is the run of b's edges after
// the edge to c and before the edge to a. Before the triangulation every ring
// edge b->c has one band face on its left: b, c, the outline stretch from c's
// side back to b's side; the triangulation's diagonals (edges with an id from
// `firstDiagonal` on) split those faces into the band triangles.
//
// What writeBorderTriangles promises, for every node n of the tree:
//  1. n with a border ring that readBand reads whole: `triangles` holds the
//     positions of its band triangles and `onRing` their flags (one per
//     corner, in BandReadBack's order); `outlines` the positions of its
//     outline, the closing node not repeated and a point within 1e-05 of the
//     outline node before it dropped; `rings` the positions of its ring.
//  2. n an internal region without a ring, with an empty one or with a band
//     that does not read whole: its outline from the merge stage stays, each
//     point moved to the relaxed position of the grid node `positions` holds
//     at it (a point with no node there stays); `rings`, `triangles` and
//     `onRing` are empty.
//  3. Any other n (a leaf): `triangles` and `onRing` are empty; its outline
//     and ring are not touched (the leaf cells are rebuilt next).
//  4. log.stage() receives readBand's lines, region after region in the
//     tree's node order, each region's flushed.
//  5. Bands are read on two threads in chunks of regions and written in the
//     regions' order: the results do not depend on which thread read a band.
// REQUIRES: the grid triangulated by triangulateGrid (which gave
// `firstDiagonal`) and embedded counter-clockwise from `layout` at the
// relaxed positions; every border ring a cycle of grid nodes; `positions`
// the grid node at each position before the relaxation.
// Cost: O(size of the bands) for the read-back, plus O(log n) per outline
// point of a region in case 2; one chunk of regions is held at a time.
#ifndef TESSAREA_POLYGONS_BANDS_H
#define TESSAREA_POLYGONS_BANDS_H

#include <cstdint>
#include <map>
#include <ostream>
#include <vector>

#include "host/flatmap.h"
#include "host/graph.h"
#include "host/positionmap.h"
#include "host/stagelog.h"

namespace orv {

// A set of darts (ordered node pairs) that empties in time that grows with
// its size and keeps its storage, so that reading many bands allocates only
// for the largest one. Insertions are only listed until the next look-up:
// most bands never look one up, and then cost no table at all.
class DartSet {
 public:
  void clear();
  void insert(node from, node to) { darts_.push_back(key(from, to)); }
  bool contains(node from, node to);

 private:
  static uint64_t key(node from, node to) { return uint64_t(from.id) << 32 | to.id; }

  std::vector<uint64_t> darts_;  // every insertion since clear()
  size_t inTable_ = 0;           // how many of darts_ the table holds
  FlatMap<uint64_t, bool> table_;
};

struct BandReadBack {
  // The outline: the outer sides of the band faces, ring edge after ring
  // edge, in the ring's (clockwise) sense, never the same node twice in a
  // row; the first and last entries are the same node, which closes it.
  std::vector<node> outline;
  // Band triangles, three corners each, counter-clockwise. Per ring node b,
  // the fan from b over its band-side neighbours, the last one having the
  // ring edge from b to its successor as a side; after a fan triangle whose
  // outer side is a diagonal between two outline nodes, the faces that
  // diagonal cuts off (no ring corner). Each band face is emitted once.
  std::vector<node> triangles;
  // One flag per corner of `triangles`: whether the corner is a ring node.
  std::vector<bool> onRing;
  // readBand's working storage, kept between calls.
  DartSet emitted;
};

// Reads the band of `ring` off `grid`; edges with an id of at least
// `firstDiagonal` are diagonals of the triangulation. Writes "X_TERRIBLE"
// (two consecutive ring nodes not joined by an edge) and "X_UNBEILEVEBALE :"
// (a walk around a ring node met its successor again before its predecessor)
// as lines on `messages`. Only reads the grid, so that several bands can be
// read at once. Returns false when the band cannot be read
// whole: a ring node without an edge to its successor or with no band-side
// neighbour, or a band face that does not close; what was read is still in
// `band`.
bool readBand(const Graph* grid, const std::vector<node>& ring, unsigned firstDiagonal, BandReadBack& band,
              std::ostream& messages);

// What the border-triangle stage reads.
struct BorderTriangleInput {
  const Graph* tree;                                     // the regions, leaves included
  const Graph* grid;                                     // triangulated, relaxed and embedded
  const LayoutProperty* layout;                          // the relaxed positions of the grid nodes
  const std::map<node, std::vector<node>>& borderRings;  // per internal region, if it has one
  const MapVecNode& positions;  // the grid node at each position before the relaxation
  unsigned firstDiagonal;       // triangulateGrid's result
};

// Where it writes, per node of the tree.
struct BorderTriangleOutput {
  CoordVectorProperty* outlines;   // "viewPolygonCoords"; read in case 2 above
  CoordVectorProperty* rings;      // "viewPolygonCoords2"
  CoordVectorProperty* triangles;  // "viewTriangles"
  BooleanVectorProperty* onRing;   // "viewTrianglesBorder"
};

// The border-triangle stage.
void writeBorderTriangles(const BorderTriangleInput& in, const BorderTriangleOutput& out,
                          const StageLog& log);

}  // namespace orv

#endif
