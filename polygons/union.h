// Polygon orientation and union: the two operations the region hierarchy
// rests on.
//
// Conventions:
//  1. A polygon is a ring of Coord, the first point not repeated at the end;
//     z is ignored by the orientation and kept by the union.
//  2. Normal orientation: signed shoelace area <= 0, that is clockwise with
//     y up. The area is summed in double over terms computed in float.
//  3. Point identity in the union is the tolerant identity of PositionIndex
//     (host/positionindex.h): points within kTolerance in every coordinate
//     are one point, positioned where it was first met (points of the first
//     polygon before those of the second).
#ifndef TESSAREA_POLYGONS_UNION_H
#define TESSAREA_POLYGONS_UNION_H

#include <cstdint>
#include <vector>

#include "host/flatmap.h"
#include "host/geometry.h"
#include "host/graph.h"
#include "host/positionindex.h"
#include "host/vectorgraph.h"

namespace orv {

// Reverses `polygon` in place when its signed area is positive; a polygon of
// zero area, or of fewer than three points, keeps its order.
void adjustPolygon(std::vector<Coord>& polygon);

// The boundary ring of the union of two polygons that share one connected
// chain of boundary, in normal orientation; its first point is not specified.
// Shared chains are recognised by shared points: their inner points are
// dropped, their two ends kept; every other point of both polygons survives.
// Polygons that share no point give one of the two rings only (the one the
// walk starts in); two empty polygons give an empty polygon.
// Cost: O(n + m) expected for polygons of n and m points.
std::vector<Coord> mergePolygon(const std::vector<Coord>& polygon, const std::vector<Coord>& polygon1);

// The node-ring overload: the part of `polygon` between its common stretch
// with `polygon1` (stepping forward), then the part of `polygon1` between its
// common stretch (stepping backward); common nodes are left out.
// REQUIRES: the rings share a node and each has a node the other lacks;
// otherwise the result is empty.
std::vector<node> mergePolygon(const std::vector<node>& polygon, const std::vector<node>& polygon1);

// mergePolygon on points with its working graph and tables kept between
// calls: the recursive merge calls it once per child, so reuse matters.
class PolygonMerger {
 public:
  // Writes the union of `polygon` and `polygon1` into `result` (which must not
  // alias either), exactly as mergePolygon does.
  void merge(const std::vector<Coord>& polygon, const std::vector<Coord>& polygon1,
             std::vector<Coord>& result);

 private:
  node nodeOf(const Coord& p);
  void addRing(const std::vector<Coord>& ring);

  VectorGraph graph_;
  // Node i is entry i: the graph restarts its ids when cleared, and every
  // entry adds a node. An entry's key is its node's position.
  PositionIndex<Coord, node> nodePos_;
  NodeTable<char> marker_;
  std::vector<node> toDelete_;
  std::vector<edge> snapshot_;
  std::vector<node> distinct_;
};

// The left fold of mergePolygon over many polygons, as the recursive merge
// does it, in time that grows with the smaller operand of each union.
//
// Rings are kept as linked cycles of points with a position index. A union
// of two simple rings (clockwise, finite, no two points at one position)
// that share exactly one chain of boundary (points at one position in both,
// in opposite orders, each point of either ring at the position of at most
// one of the other) is spliced in place: that is the case the grid's sibling
// regions give, and the spliced ring is the very sequence mergePolygon
// returns, positions and first point included. Any other union, whose
// outline a splice cannot tell, runs mergePolygon on the two point
// sequences.
// Ring handles stay valid until merged into another ring or released.
class MergeFold {
 public:
  using Ring = unsigned;
  // A ring holding `polygon`'s points in order.
  Ring ring(const std::vector<Coord>& polygon);
  // acc becomes the ring of mergePolygon(points of acc, points of other);
  // other is consumed.
  void merge(Ring& acc, Ring other);
  // The ring's points, from its first.
  void points(Ring r, std::vector<Coord>& out) const;
  void release(Ring r);
  // Unions spliced in place, and unions run by mergePolygon.
  size_t spliced() const { return spliced_; }
  size_t delegated() const { return delegated_; }

 private:
  static constexpr unsigned kNone = 4294967295u;
  struct Point {
    Coord p;
    unsigned next, prev;
    unsigned cellNext;  // the next point of the ring in the same index cell
  };
  struct RingData {
    unsigned head = kNone, size = 0;
    bool simple = false;
    // Position index of a simple ring: cell -> one of its points, the
    // others chained through cellNext.
    FlatMap<uint64_t, unsigned> cells;
  };
  unsigned newPoint(const Coord& p);
  void freePoint(unsigned i);
  unsigned newRing();
  // The point of r at p's position, or kNone; `several` tells whether more
  // than one point of r is there.
  unsigned lookup(const RingData& r, const Coord& p, bool& several) const;
  void index(RingData& r, unsigned i);
  void unindex(RingData& r, unsigned i);
  bool splice(Ring& acc, Ring other);

  std::vector<Point> pool_;
  std::vector<unsigned> freePoints_;
  std::vector<RingData> rings_;
  std::vector<unsigned> freeRings_;
  PolygonMerger merger_;
  std::vector<Coord> a_, b_, merged_;
  std::vector<unsigned> run_, match_;
  size_t spliced_ = 0, delegated_ = 0;
};

}  // namespace orv

#endif
