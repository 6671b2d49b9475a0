// MergeFold notices a point within twice the tolerance of another ring's
// point wherever the pair sits on its position index, and leaves that union
// to mergePolygon.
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

TEST(MergeFoldNear, APairWithinTwiceTheToleranceIsNeverSpliced) {
  const Ring right = {{1, 0}, {1, 1}, {2, 1}, {2, 0}};
  MergeFold fold;
  std::vector<Coord> out;
  // The offsets step by a third of the tolerance over 200 tolerances, more
  // than the side of the index's cells, so the pair meets every place on
  // them; the near corner is off by 1.5 tolerances, each way.
  const float d = float(1.5 * kTolerance);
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
        EXPECT_EQ(fold.spliced(), spliced) << "offset " << k << ", near corner " << sx << ", " << sy;
        EXPECT_EQ(out, mergePolygon(a, b)) << "offset " << k;
      }
}

}  // namespace
}  // namespace orv
