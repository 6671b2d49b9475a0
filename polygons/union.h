// Polygon orientation and union: the two operations the region hierarchy
// rests on.
//
// Conventions:
//  1. A polygon is a ring of Coord, the first point not repeated at the end;
//     z is ignored by the orientation and kept by the union.
//  2. Normal orientation: signed shoelace area <= 0, that is clockwise with
//     y up. The area is summed in double over terms computed in float.
//  3. Point identity in the union is the tolerant order of VecLess
//     (host/geometry.h): points within kTolerance in every coordinate are one
//     point, positioned where it was first met (points of the first polygon
//     before those of the second).
#ifndef TESSAREA_POLYGONS_UNION_H
#define TESSAREA_POLYGONS_UNION_H

#include <cstdint>
#include <map>
#include <vector>

#include "host/geometry.h"
#include "host/graph.h"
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
// Cost: O((n + m) log(n + m)) for polygons of n and m points.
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
  std::map<Coord, node, VecLess> nodePos_;
  NodeTable<Coord> posNode_;
  NodeTable<char> marker_;
  std::vector<node> toDelete_;
  std::vector<edge> snapshot_;
  std::vector<node> distinct_;
};

// The left fold of mergePolygon over many polygons, as the recursive merge
// does it, in time that grows with the smaller operand of each union.
//
// Rings are kept as linked cycles of points with a position index. A union
// of two rings that share exactly one chain of boundary (points equal in
// both, in opposite orders), where no other points of the two lie within
// twice kTolerance of each other, is spliced in place: that is the case the
// grid's sibling regions give, and the spliced ring is the very sequence
// mergePolygon returns, first point included. Any other union runs
// mergePolygon itself on the two point sequences.
// Ring handles stay valid until merged into another ring or released.
class MergeFold {
 public:
  using Ring = unsigned;
  // A ring holding `polygon`'s points in order.
  Ring ring(const std::vector<Coord>& polygon);
  // acc becomes mergePolygon(points of acc, points of other); other is
  // consumed.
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
  };
  // Points by the cell of the position grid they lie in: an open-addressing
  // table (linear probing, at most half full), one entry a point.
  class CellIndex {
   public:
    // Room for `entries` entries in all without growing.
    void reserve(size_t entries);
    void insert(uint64_t cell, unsigned point);
    // REQUIRES: the entry was inserted and not erased since.
    void erase(uint64_t cell, unsigned point);
    // Calls f(point) for every entry of the cell.
    template <typename F>
    void forEach(uint64_t cell, F&& f) const {
      if (slots_.empty()) return;
      for (size_t s = home(cell);; s = (s + 1) & mask()) {
        const Entry& e = slots_[s];
        if (e.point == kNone) return;
        if (e.cell == cell) f(e.point);
      }
    }
    void clear();

   private:
    struct Entry {
      uint64_t cell;
      unsigned point = kNone;
    };
    size_t mask() const { return slots_.size() - 1; }
    size_t home(uint64_t cell) const { return size_t((cell * 0x9e3779b97f4a7c15ull) >> shift_); }
    void rehash(size_t slots);  // a power of two, above twice the entries
    std::vector<Entry> slots_;  // a power of two in size, or empty
    size_t used_ = 0;
    unsigned shift_ = 64;
  };
  struct RingData {
    unsigned head = kNone, size = 0;
    bool clean = false;  // CW, z = 0, no two points within 2 kTolerance
    CellIndex cells;     // position index
  };
  unsigned newPoint(const Coord& p);
  void freePoint(unsigned i);
  unsigned newRing();
  // The index entry of a point exactly equal to p, or kNone; `near` tells
  // whether another point lies within 2 kTolerance of p.
  unsigned lookup(const RingData& r, const Coord& p, bool& near) const;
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
