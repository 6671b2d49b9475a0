// The position index and the flat hash table under it.
#include "host/positionindex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <unordered_map>
#include <vector>

#include "host/flatmap.h"

using namespace orv;

namespace {

// The entry a brute-force scan finds: the first inserted at p's position.
template <typename Key>
int firstSame(const std::vector<Key>& inserted, const Key& p) {
  for (size_t i = 0; i < inserted.size(); ++i) {
    const Key& q = inserted[i];
    if (!VecLess()(p, q) && !VecLess()(q, p)) return int(i);
  }
  return -1;
}

}  // namespace

TEST(PositionIndex, FindsWithinTheToleranceOnEveryAxis) {
  const double t = kTolerance;
  struct Case {
    const char* what;
    Vec2f probe;
    bool found;
  };
  // One entry at (10, -3); probes around it, some across cell boundaries.
  const std::vector<Case> cases = {
      {"the point itself", {10, -3}, true},
      {"just inside on x", {float(10 + 0.9 * t), -3}, true},
      {"just inside on both", {float(10 - 0.9 * t), float(-3 + 0.9 * t)}, true},
      {"just outside on x", {float(10 + 1.2 * t), -3}, false},
      {"just outside on y", {10, float(-3 - 1.2 * t)}, false},
      {"far away", {0, 0}, false},
  };
  PositionIndex<Vec2f, int> index;
  index.insert({10, -3}, 7);
  for (const Case& c : cases) {
    const auto* e = index.find(c.probe);
    EXPECT_EQ(e != nullptr, c.found) << c.what;
    if (e) {
      EXPECT_EQ(e->value, 7) << c.what;
    }
  }
}

TEST(PositionIndex, TheFirstInsertedWinsWhateverElseWasInserted) {
  // a and b are 1.6 tolerances apart, the probe within tolerance of both.
  const Vec2f a(0.5f, 0.5f), b(float(0.5 + 1.6 * kTolerance), 0.5f);
  const Vec2f probe(float(0.5 + 0.8 * kTolerance), 0.5f);
  for (const bool aFirst : {true, false}) {
    for (const size_t filler : {size_t(0), size_t(5000)}) {
      PositionIndex<Vec2f, char> index;
      index.insert(aFirst ? a : b, aFirst ? 'a' : 'b');
      // Enough other entries to rehash the cell table several times.
      for (size_t i = 0; i < filler; ++i) index.insert({float(i % 100), float(1 + i / 100)}, 'f');
      index.insert(aFirst ? b : a, aFirst ? 'b' : 'a');
      ASSERT_NE(index.find(probe), nullptr);
      EXPECT_EQ(index.find(probe)->value, aFirst ? 'a' : 'b') << "filler " << filler;
    }
  }
}

TEST(PositionIndex, FindsWhatAMapUnderTheTolerantOrderMisses) {
  // Points on a grid of 0.6 tolerances, entered in turn (value = turn). A
  // std::map ordered by VecLess, given the same insertions, finds nothing
  // for these probes: its descent passes the entry at the probe's position.
  struct Case {
    std::vector<std::pair<int, int>> entered;
    std::pair<int, int> probe;
    int found;
  };
  const std::vector<Case> cases = {
      {{{1, 3}, {2, 0}, {4, 4}}, {0, 2}, 0},
      {{{2, 1}, {2, 0}, {1, 3}, {1, 2}, {3, 0}}, {0, 4}, 2},
      {{{2, 0}, {3, 0}, {0, 2}, {3, 0}}, {1, 0}, 0},
  };
  auto at = [](std::pair<int, int> u) {
    return Vec2f(float(u.first * 0.6 * kTolerance), float(u.second * 0.6 * kTolerance));
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    PositionIndex<Vec2f, int> index;
    for (size_t i = 0; i < cases[c].entered.size(); ++i) index.insert(at(cases[c].entered[i]), int(i));
    const auto* e = index.find(at(cases[c].probe));
    ASSERT_NE(e, nullptr) << "case " << c;
    EXPECT_EQ(e->value, cases[c].found) << "case " << c;
  }
}

TEST(PositionIndex, InsertKeepsTheFirstEntryAndItsKey) {
  PositionIndex<Vec2f, int> index;
  const Vec2f p(1, 1), near(float(1 + 0.5 * kTolerance), 1);
  EXPECT_TRUE(index.insert(p, 1).second);
  const auto again = index.insert(near, 2);
  EXPECT_FALSE(again.second);
  EXPECT_EQ(again.first->value, 1);
  index[near] = 3;
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index.entries()[0].key, p);
  EXPECT_EQ(index.entries()[0].value, 3);
}

TEST(PositionIndex, AgreesWithABruteForceScanOnClusteredPoints) {
  // Clusters of points a fraction of the tolerance apart, around cell
  // boundaries, so that many look-ups see several candidates in several cells.
  std::mt19937 rng(20270101);
  std::uniform_int_distribution<int> cell(-20, 20);
  std::uniform_real_distribution<double> jitter(-2.5, 2.5);
  auto point = [&] {
    const double side = PositionIndex<Vec2f, int>::kCellSide;
    return Vec2f(float(cell(rng) * side + jitter(rng) * kTolerance),
                 float(cell(rng) * side + jitter(rng) * kTolerance));
  };
  PositionIndex<Vec2f, int> index;
  std::vector<Vec2f> inserted;
  for (int i = 0; i < 3000; ++i) {
    const Vec2f p = point();
    const int expected = firstSame(inserted, p);
    const auto* e = index.find(p);
    ASSERT_EQ(e ? e->value : -1, expected) << "probe " << i;
    if (index.insert(p, int(inserted.size())).second) inserted.push_back(p);
    EXPECT_EQ(expected < 0, e == nullptr);
  }
  EXPECT_EQ(index.size(), inserted.size());
  // The clusters must have made look-ups that found something.
  EXPECT_LT(inserted.size(), 2900u);
}

TEST(PositionIndex, CoordKeysCompareZToo) {
  PositionIndex<Coord, int> index;
  index.insert({1, 2, 0}, 1);
  EXPECT_NE(index.find({1, 2, float(0.5 * kTolerance)}), nullptr);
  EXPECT_EQ(index.find({1, 2, 1}), nullptr);
  EXPECT_TRUE(index.insert({1, 2, 1}, 2).second);
  EXPECT_EQ(index.find({1, 2, 1})->value, 2);
}

TEST(PositionIndex, ClearForgetsEveryEntryAndTheIndexFillsAgain) {
  // One index refilled per region: a large fill, then small ones.
  PositionIndex<Vec2f, int> index;
  for (int i = 0; i < 5000; ++i) index.insert({float(i % 70), float(i / 70)}, i);
  for (const int round : {1, 2}) {
    index.clear();
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.find({3, 4}), nullptr) << round;
    const Vec2f a(3, 4), b(float(3 + 0.5 * kTolerance), 4), c(7, 7);
    EXPECT_TRUE(index.insert(a, round).second);
    EXPECT_FALSE(index.insert(b, 10 * round).second);
    EXPECT_TRUE(index.insert(c, 20 * round).second);
    EXPECT_EQ(index.find(b)->value, round);
    EXPECT_EQ(index.find(c)->value, 20 * round);
    EXPECT_EQ(index.size(), 2u);
  }
}

TEST(PositionIndex, KeysThatAreNotFiniteOrFarOutFindThemselves) {
  const float inf = std::numeric_limits<float>::infinity(), huge = 3e38f;
  const std::vector<Vec2f> keys = {{inf, 0}, {-inf, 1}, {huge, -huge}, {0, std::nanf("")}, {1, 1}};
  PositionIndex<Vec2f, int> index;
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_TRUE(index.insert(keys[i], int(i)).second) << i;
  // A NaN compares as the same as anything, so only keys with no NaN are
  // looked up by value; each finds its own entry.
  for (size_t i : {0, 1, 2, 4}) {
    ASSERT_NE(index.find(keys[i]), nullptr) << i;
    EXPECT_EQ(index.find(keys[i])->value, int(i)) << i;
  }
}

TEST(FlatMap, AgreesWithUnorderedMapThroughInsertionsAndErasures) {
  // Keys from a small range, so that erasures hit runs of collided slots.
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> key(0, 600);
  std::uniform_int_distribution<int> op(0, 2);
  FlatMap<uint32_t, int> table;
  std::unordered_map<uint32_t, int> model;
  for (int i = 0; i < 50000; ++i) {
    const uint32_t k = key(rng);
    switch (op(rng)) {
      case 0: {
        const auto got = table.insert(k, i);
        const auto want = model.emplace(k, i);
        ASSERT_EQ(got.second, want.second);
        ASSERT_EQ(*got.first, want.first->second);
        break;
      }
      case 1:
        ASSERT_EQ(table.erase(k), model.erase(k) == 1);
        break;
      default: {
        const int* v = table.find(k);
        const auto it = model.find(k);
        ASSERT_EQ(v != nullptr, it != model.end());
        if (v) {
          ASSERT_EQ(*v, it->second);
        }
      }
    }
    ASSERT_EQ(table.size(), model.size());
  }
  for (const auto& [k, v] : model) ASSERT_EQ(*table.find(k), v);
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.find(model.begin()->first), nullptr);
}
