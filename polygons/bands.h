// Border bands read back from the triangulated, relaxed grid.
//
// A border ring (MapLayout::nodesPolygon) runs clockwise just inside its
// region's outline; the band is the strip between the two. With the grid
// embedded counter-clockwise (LayoutProperty::computeEmbedding), the band
// side of a ring node b, between its ring neighbours a (before) and c (after),
// is the run of b's edges after the edge to c and before the edge to a.
// Before the triangulation every ring edge b->c has one band face on its
// left: b, c, the outline stretch from c's side back to b's side; the
// triangulation's diagonals (edges with an id from `firstDiagonal` on) split
// those faces into the band triangles.
#ifndef TESSAREA_POLYGONS_BANDS_H
#define TESSAREA_POLYGONS_BANDS_H

#include <cstdint>
#include <iostream>
#include <vector>

#include "host/graph.h"

namespace orv {

// A set of darts (ordered node pairs) that empties in O(1) and keeps its
// storage, so that reading many bands allocates only for the largest one.
// Open addressing with linear probing; a slot belongs to the set while its
// stamp is the set's current one. Insertions are only listed until the next
// look-up: most bands never look one up, and then cost no table at all.
class DartSet {
 public:
  void clear();
  void insert(node from, node to) { pending_.push_back(key(from, to)); }
  bool contains(node from, node to);

 private:
  struct Slot {
    uint64_t key = 0;
    unsigned stamp = 0;
  };
  static uint64_t key(node from, node to) { return uint64_t(from.id) << 32 | to.id; }
  // The slot holding `key`, or the free slot where it would go.
  size_t slotOf(uint64_t key) const;
  void grow();
  void add(uint64_t key);

  std::vector<uint64_t> pending_;
  std::vector<Slot> slots_;
  unsigned stamp_ = 1;
  size_t size_ = 0;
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
              std::ostream& messages = std::cout);

}  // namespace orv

#endif
