// Smoothed outlines: neighbours follow one curve (no gap, no overlap),
// junctions stay put, and the exact form is the polygon.
#include "tool/smooth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "maps.h"

using namespace tessarea;

namespace {

// The signed area a traced outline encloses (clockwise negative), exact
// for lines and quadratic pieces: a piece adds its chord's share and two
// thirds of the triangle of its ends and control.
class Area : public OutlineSink {
 public:
  void move(MapPoint p) override { start_ = at_ = p; }
  void line(MapPoint p) override {
    twice_ += cross(at_, p);
    at_ = p;
    ends.push_back(p);
  }
  void quad(MapPoint c, MapPoint e) override {
    twice_ += cross(at_, e) + 2.0 / 3 * ((c.x - at_.x) * (e.y - at_.y) - (c.y - at_.y) * (e.x - at_.x));
    at_ = e;
    ++quads;
  }
  void close() override { line(start_); }
  double area() const { return twice_ / 2; }
  std::vector<MapPoint> ends;  // every point a line ends at
  size_t quads = 0;

 private:
  static double cross(MapPoint a, MapPoint b) { return a.x * b.y - a.y * b.x; }
  MapPoint start_{0, 0}, at_{0, 0};
  double twice_ = 0;
};

double areaOf(const OutlinePaths& paths, uint32_t n, size_t* quads = nullptr) {
  Area a;
  paths.trace(n, a);
  if (quads) *quads = a.quads;
  return a.area();
}

double polygonArea(const std::vector<orv::Coord>& ring) {
  double twice = 0;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
    twice += double(ring[j].x) * ring[i].y - double(ring[i].x) * ring[j].y;
  return twice / 2;
}

}  // namespace

TEST(Smooth, ChildrenFillTheirParentWithoutGapOrOverlap) {
  // Jagged cells in blocks of 4 x 4, blocks in a 4 x 4 grid: every border
  // is shared by exactly the points of both sides.
  auto m = viewer_maps::gridMap(1, 4);
  const MapData map = m->map();
  const InputTree& t = map.tree;
  struct Case {
    bool smooth;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    const OutlinePaths paths(map, c.smooth);
    size_t curved = 0, moved = 0;
    for (uint32_t n = 0; n < t.size(); ++n) {
      size_t quads = 0;
      const double area = areaOf(paths, n, &quads);
      curved += quads;
      moved += std::abs(area - polygonArea(map.outline(n))) > 1e-6;
      if (t.isLeaf(n)) continue;
      double children = 0;
      for (uint32_t k : t.children[n]) children += areaOf(paths, k);
      EXPECT_NEAR(children, area, 1e-9 * std::abs(area)) << t.name[n] << (c.smooth ? " smoothed" : " exact");
    }
    if (c.smooth) {
      EXPECT_GT(curved, t.size()) << "the jagged borders should be curves";
      EXPECT_GT(moved, t.size() / 2) << "smoothing should change most regions' areas";
    } else {
      EXPECT_EQ(curved, 0u);
      EXPECT_EQ(moved, 0u) << "the exact outline is the polygon";
    }
  }
}

TEST(Smooth, JunctionsStayWhereRegionsMeet) {
  // Two squares side by side, their shared side bent at (1.2, 1): the ends
  // of the shared border, where it meets the map's edge, stay; the bend is
  // a curve's control, not a point of the outline.
  viewer_maps::HandMap m;
  const uint32_t root = m.add(kNone, "root"), a = m.add(root, "a"), b = m.add(root, "b");
  m.outline(root, {{0, 0}, {0, 2}, {2, 2}, {2, 0}});
  m.outline(a, {{0, 0}, {0, 2}, {1, 2}, {1.2f, 1}, {1, 0}});
  m.outline(b, {{1, 0}, {1.2f, 1}, {1, 2}, {2, 2}, {2, 0}});
  const MapData map = m.map();
  const OutlinePaths paths(map, true);
  Area left;
  paths.trace(a, left);
  auto reaches = [&](double x, double y) {
    return std::any_of(left.ends.begin(), left.ends.end(), [&](MapPoint p) { return p.x == x && p.y == y; });
  };
  EXPECT_TRUE(reaches(1, 2) && reaches(1, 0) && reaches(0, 0) && reaches(0, 2));
  EXPECT_FALSE(reaches(double(1.2f), 1));
  EXPECT_EQ(left.quads, 1u) << "one inner point on the shared border: one curved piece";
  size_t rootQuads = 0;
  const double whole = areaOf(paths, root, &rootQuads);
  EXPECT_EQ(rootQuads, 0u) << "every corner of the root is a junction";
  EXPECT_NEAR(areaOf(paths, a) + areaOf(paths, b), whole, 1e-12);
}

TEST(Smooth, AnOutlineWithoutNeighboursIsOneClosedCurve) {
  // A lone 2 x 2 square: the B-spline through its edges' middles, between
  // the diamond of the middles (area 2) and the square (area 4).
  viewer_maps::HandMap m;
  m.outline(m.add(kNone, "alone"), {{0, 0}, {0, 2}, {2, 2}, {2, 0}});
  const MapData map = m.map();
  size_t quads = 0;
  const double area = -areaOf(OutlinePaths(map, true), 0, &quads);
  EXPECT_EQ(quads, 4u);
  EXPECT_NEAR(area, 2 + 4 * (2.0 / 3) * 0.5, 1e-12) << "each corner keeps two thirds of its triangle";
}
