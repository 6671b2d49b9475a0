// Geometry value types: the tolerant order, colours, boxes, circles.
#include "host/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "tests/support/trees.h"

using namespace orv;

TEST(VecLess, ComponentsWithinTheToleranceAreEqual) {
  const float t = float(kTolerance);  // rounds just below the double bound
  VecLess less;
  struct Case {
    const char* what;
    Vec2f a, b;
    bool aLess, bLess;
  };
  const std::vector<Case> cases = {
      {"identical", {1, 2}, {1, 2}, false, false},
      {"x within tolerance, y decides", {1, 2}, {1 + t, 3}, true, false},
      {"x within tolerance, y within tolerance", {1, 2}, {1 + t, 2 - t}, false, false},
      {"x beyond tolerance", {1, 5}, {1.001f, 0}, true, false},
      {"y beyond tolerance", {1, 2.001f}, {1, 2}, false, true},
      {"negative side", {-1 - t, 0}, {-1, 0}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(less(c.a, c.b), c.aLess) << c.what;
    EXPECT_EQ(less(c.b, c.a), c.bLess) << c.what;
  }
  // The bound is inclusive and applied to the difference formed in double.
  EXPECT_FALSE(tolerantCompare(0.0, kTolerance) < 0);
  EXPECT_TRUE(tolerantCompare(0.0, std::nextafter(kTolerance, 1.0)) < 0);
  // Three components for Coord.
  EXPECT_TRUE(less(Coord(1, 2, 3), Coord(1, 2, 3.01f)));
  EXPECT_FALSE(less(Coord(1, 2, 3), Coord(1, 2, 3 + t)));
}

TEST(VecLess, MapMergesNearbyPositions) {
  std::map<Vec2f, int, VecLess> m;
  m[Vec2f(0.5f, 0.5f)] = 1;
  m[Vec2f(0.5f + 0.0003f, 0.5f - 0.0003f)] = 2;  // the same key
  m[Vec2f(0.5f, 0.501f)] = 3;
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m.begin()->first, Vec2f(0.5f, 0.5f));  // the first key stays
  EXPECT_EQ(m.begin()->second, 2);
}

TEST(Color, SaturationReadsAndWrites) {
  struct Case {
    Color c;
    int s;
  };
  for (const Case& c : {Case{{255, 0, 0}, 255}, Case{{255, 255, 255}, 0}, Case{{0, 0, 0}, 0},
                        Case{{200, 100, 50}, 191}, Case{{155, 255, 155}, 100}}) {
    EXPECT_EQ(c.c.getS(), c.s) << int(c.c.r) << "," << int(c.c.g) << "," << int(c.c.b);
  }
  // setS keeps hue, value and alpha; on full value the saturation comes back.
  for (int s = 0; s <= 255; s += 15) {
    Color c(255, 155, 55, 170);
    c.setS(s);
    EXPECT_EQ(c.getS(), s);
    EXPECT_EQ(std::max({c.r, c.g, c.b}), 255);
    EXPECT_EQ(c.a, 170);
    EXPECT_TRUE(c.r >= c.g && c.g >= c.b) << s;  // the same hue order
  }
  Color c(255, 155, 55);
  c.setS(260);  // clamped
  EXPECT_EQ(c, Color(255, 128, 0));
  EXPECT_EQ(c.getS(), 255);
  c.setS(-5);
  EXPECT_EQ(c, Color(255, 255, 255));
  Color black(0, 0, 0, 9);
  black.setS(200);
  EXPECT_EQ(black, Color(0, 0, 0, 9));
}

TEST(BoxesAndRectangles, ExpandCentreAndInclusiveInside) {
  BoundingBox box;
  EXPECT_FALSE(box.isValid());
  for (Coord p : {Coord(1, 5, 0), Coord(-3, 2, 1), Coord(4, -1, 0)}) box.expand(p);
  EXPECT_TRUE(box.isValid());
  EXPECT_EQ(box.min, Coord(-3, -1, 0));
  EXPECT_EQ(box.max, Coord(4, 5, 1));
  Rectangle r(Vec2f(box.min.x, box.min.y), Vec2f(box.max.x, box.max.y));
  EXPECT_EQ(r.center(), Vec2f(0.5f, 2.f));
  for (Vec2f p : {Vec2f(-3, -1), Vec2f(4, 5), Vec2f(4, 0), Vec2f(0, 0)}) EXPECT_TRUE(r.isInside(p));
  for (Vec2f p : {Vec2f(-3.001f, 0), Vec2f(0, 5.001f)}) EXPECT_FALSE(r.isInside(p));
}

TEST(Circled, IntersectionPointsLieOnBothCircles) {
  testing_trees::Rng rng(11);
  for (int i = 0; i < 200; ++i) {
    Circled a(rng.uniform() * 10, rng.uniform() * 10, 0.5 + rng.uniform() * 4);
    Circled b(rng.uniform() * 10, rng.uniform() * 10, 0.5 + rng.uniform() * 4);
    Vec2d s1(-1, -1), s2(-1, -1);
    double d = (a.center() - b.center()).norm();
    bool crossing = d <= a.radius + b.radius && d >= std::fabs(a.radius - b.radius);
    ASSERT_EQ(intersection(a, b, s1, s2), crossing) << i;
    if (!crossing) {
      EXPECT_EQ(s1, Vec2d(-1, -1));
      continue;
    }
    for (Vec2d s : {s1, s2}) {
      EXPECT_NEAR((s - a.center()).norm(), a.radius, 1e-9);
      EXPECT_NEAR((s - b.center()).norm(), b.radius, 1e-9);
    }
  }
}

TEST(Circled, IntersectionEdgeCases) {
  Vec2d s1(7, 7), s2(7, 7);
  // Equal centres (within 2^-26): false, outputs untouched.
  EXPECT_FALSE(intersection(Circled(1, 1, 1), Circled(1 + 1e-8, 1, 2), s1, s2));
  EXPECT_EQ(s1, Vec2d(7, 7));
  // Apart, and one inside the other.
  EXPECT_FALSE(intersection(Circled(0, 0, 1), Circled(3, 0, 1), s1, s2));
  EXPECT_FALSE(intersection(Circled(0, 0, 5), Circled(1, 0, 1), s1, s2));
  // Equal radii r at distance D: the points sit on the bisector, sqrt(r^2 - D^2/4) off the axis.
  ASSERT_TRUE(intersection(Circled(0, 0, 2), Circled(2, 0, 2), s1, s2));
  EXPECT_NEAR(s1.x, 1, 1e-12);
  EXPECT_NEAR(std::fabs(s1.y), std::sqrt(3.0), 1e-12);
  EXPECT_NEAR(s2.y, -s1.y, 1e-12);
  // Tangent circles whose rounding puts r1^2 - k^2 below zero: one finite point.
  int tangent = 0;
  for (double r1 = 0.1; r1 < 3; r1 += 0.1)
    for (double r2 = 0.1; r2 < 3; r2 += 0.1) {
      Circled a(0.3, 0.7, r1), b(0.3 + r1 + r2, 0.7, r2);
      if (!intersection(a, b, s1, s2)) continue;
      ++tangent;
      EXPECT_TRUE(std::isfinite(s1.x) && std::isfinite(s1.y)) << r1 << " " << r2;
      EXPECT_NEAR(s1.y, 0.7, 1e-6);
    }
  EXPECT_GT(tangent, 0);
}

TEST(Circled, IsIncludeIn) {
  struct Case {
    Circled a, b;
    bool aInB;
  };
  for (const Case& c :
       {Case{{0, 0, 1}, {0, 0, 2}, true}, Case{{1, 0, 1}, {0, 0, 2}, true},  // touching inside
        Case{{1.5, 0, 1}, {0, 0, 2}, false}, Case{{0, 0, 2}, {0, 0, 1}, false},
        Case{{0, 0, 1}, {0, 0, 1}, true}}) {
    EXPECT_EQ(c.a.isIncludeIn(c.b), c.aInB) << c.a.x << " " << c.a.radius << " in " << c.b.radius;
  }
}
