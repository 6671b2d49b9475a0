// crowdedPoints: a point with another one close by is always flagged, and a
// point far from every other is not.
#include "voronoi/crowding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/parallel.h"

using namespace orv;

namespace {

constexpr double kReach = 3.5e-4;

// Whether some other point lies within `reach` of points[i] in x and y.
bool hasPartner(const std::vector<Vec2f>& points, size_t i, double reach) {
  for (size_t j = 0; j < points.size(); ++j)
    if (j != i && std::fabs(double(points[j].x) - double(points[i].x)) <= reach &&
        std::fabs(double(points[j].y) - double(points[i].y)) <= reach)
      return true;
  return false;
}

// Lattice points, a third of them with a twin offset by up to 2 * kReach in
// x and y, so that some twins are within reach and some are not.
std::vector<Vec2f> latticeWithTwins(unsigned side, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> offset(float(-2 * kReach), float(2 * kReach));
  std::vector<Vec2f> points;
  for (unsigned i = 0; i < side; ++i)
    for (unsigned j = 0; j < side; ++j) {
      const Vec2f p(float(i) * 0.5f - 30.f, float(j) * 0.5f + 0.25f * float(i % 2));
      points.push_back(p);
      if (rng() % 3 == 0) points.emplace_back(p.x + offset(rng), p.y + offset(rng));
    }
  return points;
}

}  // namespace

TEST(CrowdedPoints, SmallCases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float r = float(kReach);
  struct Case {
    std::string what;
    std::vector<Vec2f> points;
    std::vector<char> flags;
  };
  const std::vector<Case> cases = {
      {"no points", {}, {}},
      {"a lone point", {{1, 2}}, {0}},
      {"two far apart", {{0, 0}, {1, 0}}, {0, 0}},
      {"twins at one position", {{5, 5}, {5, 5}, {6, 5}}, {1, 1, 0}},
      {"within reach on both axes", {{0, 0}, {0.9f * r, -0.9f * r}}, {1, 1}},
      {"either side of a strip line", {{-0.4f * r, 0}, {0.4f * r, 0}}, {1, 1}},
      {"beyond reach in y", {{0, 0}, {0, 3 * r}}, {0, 0}},
      {"beyond four reaches in x", {{0, 0}, {9 * r, 0}}, {0, 0}},
      {"a chain in y, each step within reach", {{0, 0}, {0, 0.8f * r}, {0, 1.6f * r}}, {1, 1, 1}},
      {"negative zero beside zero", {{0, -0.f}, {0, 0.f}}, {1, 1}},
      {"a point that is not a number", {{nan, 0}, {3, 3}}, {1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(crowdedPoints(c.points, kReach), c.flags) << c.what;
}

// On a few thousand points, brute force: every point with a partner within
// reach is flagged, and the flagged ones are few beyond them.
TEST(CrowdedPoints, FlagsEveryPointWithAPartnerAndFewOthers) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    const std::vector<Vec2f> points = latticeWithTwins(40, seed);
    const std::vector<char> flags = crowdedPoints(points, kReach);
    ASSERT_EQ(flags.size(), points.size());
    size_t partnered = 0, flagged = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      const bool partner = hasPartner(points, i, kReach);
      partnered += partner;
      flagged += flags[i] != 0;
      if (partner) {
        EXPECT_TRUE(flags[i]) << "seed " << seed << ", point " << i;
      } else if (!hasPartner(points, i, 4 * kReach)) {
        EXPECT_FALSE(flags[i]) << "seed " << seed << ", point " << i;
      }
    }
    EXPECT_GT(partnered, 0u);
    EXPECT_LT(flagged, points.size() / 2) << "seed " << seed;
  }
}

// Enough points for the sorts to be divided: the flags are the same on one
// thread and on four.
TEST(CrowdedPoints, TheThreadCountChangesNoFlag) {
  const std::vector<Vec2f> points = latticeWithTwins(260, 7);
  ASSERT_GE(points.size(), grain::kSortKeys);
  setThreadCount(1);
  const std::vector<char> one = crowdedPoints(points, kReach);
  setThreadCount(4);
  const std::vector<char> four = crowdedPoints(points, kReach);
  setThreadCount(0);
  EXPECT_EQ(one, four);
}
