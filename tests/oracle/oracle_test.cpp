// The Gosper curve oracle: point counts, the figures of the curve before and
// after the final transform, symmetry, spacing, and that it is a simple path.
#include "oracle/oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

using namespace orv;

namespace {
size_t pointsOfOrder(unsigned order) {
  size_t n = 1;
  for (unsigned i = 0; i < order; ++i) n *= 7;
  return n + 1;
}
// Near-equality for positions that went through float arithmetic.
struct Near {
  bool operator()(const Vec2f& a, const Vec2f& b) const {
    if (std::fabs(a.x - b.x) > 1e-3f) return a.x < b.x;
    if (std::fabs(a.y - b.y) > 1e-3f) return a.y < b.y;
    return false;
  }
};
}  // namespace

TEST(Oracle, Constants) {
  auto e = expIThetaCPP(-0.3334731722518321);
  EXPECT_DOUBLE_EQ(e.real(), 0.944911182523068);
  EXPECT_DOUBLE_EQ(e.imag(), -0.32732683535398854);
  auto w = expIThetaCPP(M_PI / 3);
  EXPECT_EQ(w.real(), 0.5000000000000001);
  EXPECT_EQ(w.imag(), 0.8660254037844386);
  auto ww = w * w;
  EXPECT_EQ(ww.real(), -0.4999999999999998);
  EXPECT_EQ(ww.imag(), 0.8660254037844388);
}

TEST(Oracle, OverwritesWhateverTheSequenceHeld) {
  // Longer, shorter and empty previous contents all end as 7^order + 1 points
  // equal to a fresh curve.
  for (unsigned order : {1u, 3u, 4u}) {
    std::vector<Vec2f> fresh;
    GosperCurve::createCurve(order, fresh);
    EXPECT_EQ(fresh.size(), pointsOfOrder(order)) << order;
    for (size_t before : {size_t(0), size_t(5), pointsOfOrder(order) + 1000}) {
      std::vector<Vec2f> seq(before, Vec2f(1e6f, -1e6f));
      GosperCurve::createCurve(order, seq);
      EXPECT_EQ(seq, fresh) << "order " << order << ", " << before << " points before";
    }
  }
}

TEST(Oracle, OrderOneBeforeRescaling) {
  std::vector<Vec2f> seq;
  GosperCurve curve(seq);
  std::complex<double> x(-0.5, 0), y(0.5, 0);
  curve.createCurveCPP(x, y, 1);
  curve.curveReindexing(0);
  const Vec2f expected[] = {{-0.5f, 0.f},
                            {-0.142857f, -0.123718f},
                            {0.142857f, 0.123718f},
                            {-0.214286f, 0.247436f},
                            {-0.285714f, 0.618590f},
                            {0.071429f, 0.494872f},
                            {0.428571f, 0.371154f},
                            {0.5f, 0.f}};
  ASSERT_EQ(seq.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_NEAR(seq[i].x, expected[i].x, 1e-6) << i;
    EXPECT_NEAR(seq[i].y, expected[i].y, 1e-6) << i;
  }
}

TEST(Oracle, OrderThreeFigures) {
  std::vector<Vec2f> seq;
  GosperCurve::createCurve(3, seq);
  ASSERT_EQ(seq.size(), 344u);
  EXPECT_NEAR(seq[0].x, -27.0, 1e-4);
  EXPECT_NEAR(seq[0].y, -17.3205, 1e-4);
  EXPECT_NEAR(seq[1].x, -23.6078, 1e-4);
  EXPECT_NEAR(seq[1].y, -19.1444, 1e-4);
  EXPECT_NEAR(seq.back().x, 27.0, 1e-4);
  EXPECT_NEAR(seq.back().y, 17.3205, 1e-4);
}

TEST(Oracle, SimpleEvenlySpacedPathBetweenOppositeEnds) {
  for (unsigned order = 1; order <= 5; ++order) {
    std::vector<Vec2f> seq;
    GosperCurve::createCurve(order, seq);
    // Distinct points: the walk visited every vertex once.
    std::set<Vec2f, Near> points(seq.begin(), seq.end());
    EXPECT_EQ(points.size(), seq.size()) << order;
    // The ends lie opposite each other about the origin (the vertex set as a
    // whole is not centrally symmetric: the curve bulges to one side).
    EXPECT_NEAR(seq.back().x, -seq.front().x, 1e-3) << order;
    EXPECT_NEAR(seq.back().y, -seq.front().y, 1e-3) << order;
    // Consecutive points are one lattice step apart, stretched by the
    // transform (x by sqrt 3, y by 2).
    for (size_t i = 1; i < seq.size(); ++i) {
      float d = (seq[i] - seq[i - 1]).norm();
      EXPECT_GE(d, 3.46f) << order << " at " << i;
      EXPECT_LE(d, 4.0f) << order << " at " << i;
    }
  }
}

TEST(Oracle, TwoCallsGiveTheSameSequence) {
  std::vector<Vec2f> a, b;
  GosperCurve::createCurve(4, a);
  GosperCurve::createCurve(4, b);
  EXPECT_EQ(a, b);
}

TEST(Oracle, EqualsTheWalkOfTheWorkingGraphToTheBit) {
  // The curve as the working graph and its walk give it (tolerant look-ups
  // of every segment's ends), then rescaled and mapped as createCurve does.
  auto walked = [](unsigned order) {
    std::vector<Vec2f> seq;
    const double h = 0.5 * std::sqrt(std::pow(double(order), 7.0));
    std::complex<double> x(float(-h), 0.0f), y(float(h), 0.0f);
    {
      GosperCurve curve(seq);
      curve.createCurveCPP(x, y, order);
      curve.curveReindexing(0);
    }
    GosperCurve::rescaleAndMap(seq);
    return seq;
  };
  for (unsigned order = 1; order <= 7; ++order) {
    std::vector<Vec2f> seq;
    GosperCurve::createCurve(order, seq);
    const std::vector<Vec2f> expected = walked(order);
    ASSERT_EQ(seq.size(), expected.size()) << order;
    EXPECT_EQ(std::memcmp(seq.data(), expected.data(), seq.size() * sizeof(Vec2f)), 0) << "order " << order;
  }
}
