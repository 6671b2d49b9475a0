// Even-odd membership of many points in one polygon.
//
// Guarantees:
//  1. inside(p) is isInside(polygon, p) (polygons/contours.h) for every p:
//     the same sides are crossed and each crossing's x is the same float
//     expression. Only the sides whose y-range holds p.y are looked at: the
//     sides are kept in horizontal bands, so a query costs the sides in its
//     band instead of all of them.
//  2. build() costs O(m) for m sides, plus O(m) for each halving of the bands
//     (a side spanning many bands is kept in each, a side without height in
//     its one band; the bands are halved until
//     the entries are at most 4m + 64). Buffers are kept for the next build.
//  3. insideBy(p, margin) is inside(p) with every side farther than `margin`
//     from p (distances in double from the float points), the margin raised
//     to 4 float steps of p's largest coordinate: farther than that, inside()
//     is right whichever way its float crossings round. It looks at the sides
//     in the bands that [p.y - margin, p.y + margin] meets, so a margin as
//     small as the bands costs about what inside() does.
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
  bool insideBy(const Coord& p, double margin) const;

 private:
  unsigned bandOf(double y) const;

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
