// Convex hull and B-spline sampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "host/bspline.h"
#include "host/hull.h"
#include "tests/support/trees.h"

using namespace orv;

namespace {

// Twice the signed area of the triangle o, a, b, from x and y only: positive when the path o, a, b
// turns left, negative when it turns right, 0 when the three are collinear. With o = (0, 0), a =
// (1, 0) and b = (0, 1) it is 1 * 1 - 0 * 0 = 1.
double cross(const Coord& o, const Coord& a, const Coord& b) {
  return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

// Only x and y are scaled by span; z is a bare uniform() value, which is why the tests below can
// hold z to a tighter tolerance than x and y.
std::vector<Coord> randomPoints(unsigned n, uint64_t seed, double span) {
  testing_trees::Rng rng(seed);
  std::vector<Coord> pts;
  for (unsigned i = 0; i < n; ++i)
    pts.push_back(Coord(float(rng.uniform() * span), float(rng.uniform() * span), float(rng.uniform())));
  return pts;
}

// Cox-de Boor recursion on the open uniform knots: an independent evaluation.
double basis(const std::vector<double>& u, size_t i, size_t p, double t) {
  // The spans are half-open, so for t in [0, 1) exactly one degree 0 function is 1. At t = 1 none
  // is, and the whole recursion gives 0 there.
  if (p == 0) return (u[i] <= t && t < u[i + 1]) ? 1.0 : 0.0;
  // Repeated knots at both ends make some denominators 0; such a term counts as 0 instead of
  // dividing.
  double a = u[i + p] > u[i] ? (t - u[i]) / (u[i + p] - u[i]) * basis(u, i, p - 1, t) : 0.0;
  double b = u[i + p + 1] > u[i + 1]
                 ? (u[i + p + 1] - t) / (u[i + p + 1] - u[i + 1]) * basis(u, i + 1, p - 1, t)
                 : 0.0;
  return a + b;
}

// Sums all n control points by weight. The degree is not lowered here, so callers must pass p < n,
// and t must stay below 1.
Coord coxDeBoor(const std::vector<Coord>& c, size_t p, double t) {
  const size_t n = c.size();
  std::vector<double> u(n + p + 1);
  // The first p + 1 knots are 0 and the last p + 1 are 1, with even steps between. For n = 9 and p
  // = 3 the 13 knots are four 0s, 1/6 to 5/6, and four 1s.
  for (size_t k = 0; k < u.size(); ++k) u[k] = k <= p ? 0.0 : k >= n ? 1.0 : double(k - p) / double(n - p);
  double x = 0, y = 0, z = 0;
  for (size_t i = 0; i < n; ++i) {
    double w = basis(u, i, p, t);
    x += w * c[i].x;
    y += w * c[i].y;
    z += w * c[i].z;
  }
  return Coord(float(x), float(y), float(z));
}

// de Boor's triangle written out plainly, every coordinate blended, as the
// reference the sampling must equal to the bit.
std::vector<Coord> plainDeBoor(const std::vector<Coord>& c, size_t degree, unsigned count) {
  std::vector<Coord> curve;
  // Needs at least one control point, since n - 1 would wrap on an empty list. Three points asked
  // at degree 3 give p = 2 and a single span.
  const size_t n = c.size(), p = std::min(degree, n - 1), spans = n - p;
  std::vector<double> u(n + p + 1);
  for (size_t k = 0; k < u.size(); ++k) u[k] = k <= p ? 0.0 : k >= n ? 1.0 : double(k - p) / double(spans);
  for (unsigned i = 0; i < count; ++i) {
    // The final sample is the last control point copied, not evaluated, so it carries no rounding.
    // With count 1 the only sample is the start of the curve, hence i > 0.
    if (i + 1 == count && i > 0) {
      curve.push_back(c.back());
      continue;
    }
    const double t = count == 1 ? 0.0 : double(i) / double(count - 1);
    // Finds the knot span holding t, from the first non-empty one (p) to the last (n - 1). The
    // bound keeps s - p + j within the control points.
    size_t s = p;
    while (s < n - 1 && t >= u[s + 1]) ++s;
    // Only the p + 1 control points from s - p to s influence this span.
    std::vector<double> x(p + 1), y(p + 1), z(p + 1);
    for (size_t j = 0; j <= p; ++j) {
      x[j] = c[s - p + j].x;
      y[j] = c[s - p + j].y;
      z[j] = c[s - p + j].z;
    }
    // j runs downwards so that x[j - 1] still holds the previous round's value when x[j] is
    // blended from it. After the last round the point is in slot p.
    for (size_t r = 1; r <= p; ++r)
      for (size_t j = p; j >= r; --j) {
        // As r <= j <= p, the two knots enclose the span s, so the divisor is positive. With two
        // points, p = 1 and t = 0.3, a is 0.3 and x becomes 0.7 of the first plus 0.3 of the
        // second.
        const double a = (t - u[s - p + j]) / (u[s + 1 + j - r] - u[s - p + j]);
        x[j] = (1 - a) * x[j - 1] + a * x[j];
        y[j] = (1 - a) * y[j - 1] + a * y[j];
        z[j] = (1 - a) * z[j - 1] + a * z[j];
      }
    curve.push_back(Coord(float(x[p]), float(y[p]), float(z[p])));
  }
  return curve;
}

// Unlike a comparison with ==, this tells -0 from +0. The empty case is settled first because
// data() may then be null.
bool sameBits(const std::vector<Coord>& x, const std::vector<Coord>& y) {
  return x.size() == y.size() &&
         (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(Coord)) == 0);
}

}  // namespace

// The expected hulls are indices into points, compared in order, so the starting corner and the
// direction are checked too. Of coincident points the first index is expected, and of a line just
// its two ends.
TEST(ConvexHull, Table) {
  struct Case {
    const char* what;
    std::vector<Coord> points;
    std::vector<unsigned> hull;
  };
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"one point", {{3, 4}}, {0}},
      {"coincident points", {{1, 1}, {1, 1}, {1, 1}}, {0}},
      {"two points, highest first", {{0, 5}, {1, 0}}, {1, 0}},
      {"collinear with repeats", {{2, 2}, {0, 0}, {1, 1}, {3, 3}, {1, 1}}, {1, 3}},
      {"horizontal line", {{3, 0}, {1, 0}, {2, 0}}, {1, 0}},
      // A square with points on its sides and inside; starts at the lowest,
      // leftmost corner (0, 0) and turns counter-clockwise.
      {"square with side and inner points",
       {{1, 1}, {2, 2}, {0, 2}, {2, 0}, {1, 0}, {0, 0}, {2, 1}, {1, 2}, {0, 1}, {0.5, 1.5}},
       {5, 3, 1, 2}},
      {"lowest point wins over leftmost", {{0, 1}, {2, 0}, {3, 2}, {1, 3}}, {1, 2, 3, 0}},
  };
  for (const Case& c : cases) {
    std::vector<unsigned> hull{99};  // cleared first
    convexHull(c.points, hull);
    EXPECT_EQ(hull, c.hull) << c.what;
  }
}

TEST(ConvexHull, RandomSetsGiveAConvexCounterClockwiseRingHoldingEveryPoint) {
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    // Coarse coordinates on a few sets force repeated and collinear points.
    std::vector<Coord> pts = randomPoints(200, seed, 10.0);
    // Odd seeds snap x and y to whole numbers, for which the cross products below are exact; even
    // seeds keep the raw fractions.
    if (seed % 2)
      for (Coord& p : pts) p = Coord(std::round(p.x), std::round(p.y), p.z);
    std::vector<unsigned> hull;
    convexHull(pts, hull);
    // Stops the test here on a shorter ring, as the checks below index hull[0] and take three
    // successive corners.
    ASSERT_GE(hull.size(), 3u) << seed;
    size_t lowest = 0;
    for (size_t i = 1; i < pts.size(); ++i)
      if (pts[i].y < pts[lowest].y || (pts[i].y == pts[lowest].y && pts[i].x < pts[lowest].x)) lowest = i;
    EXPECT_EQ(pts[hull[0]], pts[lowest]) << seed;
    for (size_t k = 0; k < hull.size(); ++k) {
      const Coord& a = pts[hull[k]];
      const Coord& b = pts[hull[(k + 1) % hull.size()]];
      const Coord& c = pts[hull[(k + 2) % hull.size()]];
      // Strictly positive, so a repeated corner or one in the middle of a straight side fails. The
      // check on all points allows 0, since points may lie on a side and a and b themselves give
      // 0.
      EXPECT_GT(cross(a, b, c), 0.0) << "not a strict left turn, seed " << seed;
      for (const Coord& p : pts) EXPECT_GE(cross(a, b, p), 0.0) << "a point outside, seed " << seed;
    }
  }
}

TEST(ConvexHull, PointsGivenInSweepOrderGiveTheHullOfTheSameSetInAnyOrder) {
  for (uint64_t seed = 1; seed <= 5; ++seed) {
    std::vector<Coord> pts = randomPoints(300, seed, 10.0);
    std::vector<unsigned> byY(pts.size());
    std::iota(byY.begin(), byY.end(), 0u);
    std::sort(byY.begin(), byY.end(), [&](unsigned a, unsigned b) {
      return pts[a].y < pts[b].y || (pts[a].y == pts[b].y && pts[a].x < pts[b].x);
    });
    std::vector<Coord> swept;
    for (unsigned i : byY) swept.push_back(pts[i]);
    std::vector<unsigned> hull, sweptHull;
    convexHull(pts, hull);
    convexHull(swept, sweptHull);
    // Indices into swept become indices into pts: position k in the sweep holds the point byY[k].
    // Only then can the two rings be compared.
    for (unsigned& k : sweptHull) k = byY[k];
    EXPECT_EQ(sweptHull, hull) << seed;
  }
}

// Four points at degree 3 leave no inner knots, so the weights are the cubic Bernstein
// polynomials. At i = 2, t is 0.5, the weights are 1/8, 3/8, 3/8, 1/8 and the point is (2, 1.5,
// 0.375).
TEST(Bspline, FourControlPointsOfDegreeThreeAreABezierCurve) {
  const std::vector<Coord> c = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 0}};
  std::vector<Coord> curve;
  computeOpenUniformBsplinePoints(c, curve, 3, 5);
  ASSERT_EQ(curve.size(), 5u);
  EXPECT_EQ(curve.front(), c.front());
  EXPECT_EQ(curve.back(), c.back());
  for (unsigned i = 0; i < 5; ++i) {
    double t = i / 4.0, s = 1 - t;
    double w[4] = {s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t};
    double x = 0, y = 0, z = 0;
    for (int k = 0; k < 4; ++k) {
      x += w[k] * c[k].x;
      y += w[k] * c[k].y;
      z += w[k] * c[k].z;
    }
    EXPECT_NEAR(curve[i].x, x, 1e-6);
    EXPECT_NEAR(curve[i].y, y, 1e-6);
    EXPECT_NEAR(curve[i].z, z, 1e-6);
  }
}

TEST(Bspline, MatchesCoxDeBoorRecursion) {
  for (unsigned degree : {1u, 2u, 3u, 5u}) {
    std::vector<Coord> c = randomPoints(9, degree, 100.0);
    std::vector<Coord> curve;
    computeOpenUniformBsplinePoints(c, curve, degree, 37);
    ASSERT_EQ(curve.size(), 37u);
    EXPECT_EQ(curve.front(), c.front());
    EXPECT_EQ(curve.back(), c.back());
    // The last sample is left out because the recursion gives 0 at t = 1; it was compared with the
    // last control point above.
    for (unsigned i = 0; i + 1 < curve.size(); ++i) {
      Coord r = coxDeBoor(c, degree, i / 36.0);
      EXPECT_NEAR(curve[i].x, r.x, 1e-4) << degree << " " << i;
      EXPECT_NEAR(curve[i].y, r.y, 1e-4) << degree << " " << i;
      EXPECT_NEAR(curve[i].z, r.z, 1e-6) << degree << " " << i;
    }
  }
}

TEST(Bspline, TwoCurvesSampledTogetherEqualEachSampledAlone) {
  for (unsigned degree : {1u, 3u}) {
    // One and two points also cover degree 3 being lowered, and the counts below include no
    // samples and a lone one.
    for (unsigned points : {1u, 2u, 4u, 11u}) {
      const std::vector<Coord> a = randomPoints(points, degree, 100.0),
                               b = randomPoints(points, degree + 7, 1.0);
      for (unsigned count : {0u, 1u, 2u, 44u}) {
        std::vector<Coord> aloneA, aloneB, togetherA, togetherB;
        computeOpenUniformBsplinePoints(a, aloneA, degree, count);
        computeOpenUniformBsplinePoints(b, aloneB, degree, count);
        computeOpenUniformBsplinePoints(a, b, togetherA, togetherB, degree, count);
        // Bit for bit: the same floats, not merely close ones.
        EXPECT_TRUE(sameBits(togetherA, aloneA)) << degree << " " << points << " " << count;
        EXPECT_TRUE(sameBits(togetherB, aloneB)) << degree << " " << points << " " << count;
      }
    }
  }
}

TEST(Bspline, EqualsPlainDeBoorToTheBit) {
  // Every degree, with z all +0 (the glyph data's centre lines), with a -0
  // or a nonzero z among them, alone and paired.
  for (unsigned degree : {1u, 2u, 3u, 4u}) {
    for (unsigned points : {1u, 3u, 4u, 5u, 60u}) {
      // a is copied before z is cleared, so it keeps its nonzero z values while flat loses them.
      std::vector<Coord> flat = randomPoints(points, degree + points, 50.0), a = flat;
      for (Coord& v : flat) v.z = 0;
      std::vector<Coord> negativeZero = flat;
      negativeZero[points / 2].z = -0.f;
      for (const std::vector<Coord>* c : {&flat, &negativeZero, &a}) {
        for (unsigned count : {1u, 2u, 7u, 4 * points}) {
          std::vector<Coord> alone, togetherA, togetherB;
          computeOpenUniformBsplinePoints(*c, alone, degree, count);
          EXPECT_TRUE(sameBits(alone, plainDeBoor(*c, degree, count)))
              << degree << " " << points << " " << count;
          // The first curve is flat throughout, so the pairs cover equal and differing kinds of z,
          // and also one vector passed as both inputs.
          computeOpenUniformBsplinePoints(flat, *c, togetherA, togetherB, degree, count);
          EXPECT_TRUE(sameBits(togetherA, plainDeBoor(flat, degree, count)))
              << degree << " " << points << " " << count;
          EXPECT_TRUE(sameBits(togetherB, plainDeBoor(*c, degree, count)))
              << degree << " " << points << " " << count;
        }
      }
    }
  }
}

TEST(Bspline, FewControlPointsLowerTheDegree) {
  std::vector<Coord> curve;
  // Two control points: degree 1, a straight segment sampled evenly.
  computeOpenUniformBsplinePoints({{0, 0, 0}, {10, 20, 0}}, curve, 3, 11);
  ASSERT_EQ(curve.size(), 11u);
  for (unsigned i = 0; i < 11; ++i) {
    EXPECT_NEAR(curve[i].x, i, 1e-5);
    EXPECT_NEAR(curve[i].y, 2.0 * i, 1e-5);
  }
  // Three control points asked at degree 3: the quadratic Bezier.
  computeOpenUniformBsplinePoints({{0, 0, 0}, {2, 4, 0}, {4, 0, 0}}, curve, 3, 3);
  ASSERT_EQ(curve.size(), 3u);
  // At t = 0.5 the weights are 1/4, 1/2, 1/4: x = 1 + 1 = 2 and y = 4 / 2 = 2.
  EXPECT_NEAR(curve[1].x, 2.0, 1e-6);
  EXPECT_NEAR(curve[1].y, 2.0, 1e-6);
  // One control point: every curve point is it.
  computeOpenUniformBsplinePoints({{5, 6, 7}}, curve, 3, 4);
  EXPECT_EQ(curve, std::vector<Coord>(4, Coord(5, 6, 7)));
}

TEST(Bspline, EmptyResults) {
  // Starts with a point in it, so an empty result shows that old contents are dropped.
  std::vector<Coord> curve{{1, 1, 1}};
  computeOpenUniformBsplinePoints({}, curve, 3, 16);
  EXPECT_TRUE(curve.empty());
  computeOpenUniformBsplinePoints({{0, 0, 0}, {1, 1, 0}}, curve, 3, 0);
  EXPECT_TRUE(curve.empty());
  // A single sample is taken at t = 0, giving the first control point and not the last.
  computeOpenUniformBsplinePoints({{0, 0, 0}, {1, 1, 0}}, curve, 3, 1);
  EXPECT_EQ(curve, std::vector<Coord>{Coord(0, 0, 0)});
}
