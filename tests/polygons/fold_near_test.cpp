// MergeFold's position index finds a point of the other ring within the
// tolerance wherever the pair sits on the index's cells, and tells it from
// one just beyond the tolerance.
#include <gtest/gtest.h>

#include <vector>

#include "polygons/union.h"

namespace orv {
namespace {

using Ring = std::vector<Coord>;

Ring shifted(Ring r, float dx, float dy) {
  for (Coord& p : r) {
    p.x += dx;
    p.y += dy;
  }
  return r;
}

TEST(MergeFoldNear, ACornerIsTheOtherRingsWithinTheToleranceOnly) {
  const Ring right = {{1, 0}, {1, 1}, {2, 1}, {2, 0}};
  MergeFold fold;
  std::vector<Coord> out;
  // A ring sharing the chain (1, 0), (1, 1), (2, 1) with `right`, whose
  // corner beside (2, 0) is off by `off` tolerances each way. Within the
  // tolerance it is right's corner too, so the rings share all of `right`:
  // no plain union, left to mergePolygon. Beyond it the union is spliced.
  struct Case {
    double off;
    bool spliced;
  };
  const Case cases[] = {{0.9, false}, {1.1, true}};
  // The offsets step by a third of the tolerance over 200 tolerances, more
  // than the side of the index's cells, so the pair meets every place on
  // them.
  for (const Case& c : cases) {
    const float d = float(c.off * kTolerance);
    for (float sx : {-d, d})
      for (float sy : {-d, d})
        for (int k = 0; k < 600; ++k) {
          const float o = float(k * (kTolerance / 3));
          const Ring near = {{0, 0}, {0, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 0}, {2 + sx, sy}, {1, -1}};
          const Ring a = shifted(near, o, o), b = shifted(right, o, o);
          const size_t spliced = fold.spliced();
          MergeFold::Ring acc = fold.ring(a);
          fold.merge(acc, fold.ring(b));
          fold.points(acc, out);
          fold.release(acc);
          EXPECT_EQ(fold.spliced() > spliced, c.spliced)
              << c.off << " tolerances off, offset " << k << ", corner " << sx << ", " << sy;
          EXPECT_EQ(out, mergePolygon(a, b)) << c.off << " tolerances off, offset " << k;
        }
  }
}

}  // namespace
}  // namespace orv
