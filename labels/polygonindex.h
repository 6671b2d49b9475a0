// Even-odd membership of many points in one polygon.
//
// Guarantees:
//  1. inside(p) is isInside(polygon, p) (polygons/contours.h) for every p:
//     the same sides are crossed and each crossing's x is the same float
//     expression. Only the sides whose y-range holds p.y are looked at: the
//     sides are kept in horizontal bands, so a query costs the sides in its
//     band instead of all of them.
//  2. build() costs O(m) for m sides, plus O(m) for each halving of the bands
//     (a side spanning many bands is kept in each; the bands are halved until
//     the entries are at most 4m + 64). Buffers are kept for the next build.
#ifndef TESSAREA_LABELS_POLYGONINDEX_H
#define TESSAREA_LABELS_POLYGONINDEX_H

#include <vector>

#include "host/geometry.h"

namespace orv {

class PolygonIndex {
 public:
  // REQUIRES: polygon outlives the index's use.
  void build(const std::vector<Coord>& polygon);
  bool inside(const Coord& p) const;

 private:
  unsigned bandOf(float y) const;

  const std::vector<Coord>* polygon_ = nullptr;
  // Up to kPlainSides points (isInside over them costs less than the bands;
  // fewer than 3 are its own case), or a vertex without a finite y (sides
  // then cross by rules of their own): every query asks isInside.
  static constexpr size_t kPlainSides = 32;
  bool plain_ = false;
  float lo_ = 0, hi_ = 0;  // the vertices' y-range
  double scale_ = 0;       // bands per unit of y
  unsigned bands_ = 0;
  std::vector<unsigned> first_;  // band b's sides are sides_[first_[b] .. first_[b + 1])
  std::vector<unsigned> sides_;  // i for the side from vertex i - 1 (m - 1 for i = 0) to vertex i
  // build()'s buffers: the sides with height, and a cursor per band.
  struct Side {
    unsigned index;
    float low, high;               // its ends' y
    unsigned firstBand, lastBand;  // the bands its y-range meets
  };
  std::vector<Side> ends_;
  std::vector<unsigned> fill_;
};

}  // namespace orv

#endif
