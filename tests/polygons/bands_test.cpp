// Band read-back on a hand-built square band: outline P0..P3, ring r0..r3
// at half size inside, each ring node joined to its corner, and one diagonal
// per band quadrilateral, added as the triangulation would (after
// firstDiagonal).
#include "polygons/bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "polygons/contours.h"
#include "tests/polygons/handgrid.h"

using namespace orv;

namespace {

double area(const Coord& a, const Coord& b, const Coord& c) {
  return 0.5 * ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y));
}

struct SquareBand {
  HandGrid h;
  std::vector<node> outline = h.corners({{-2, 2}, {2, 2}, {2, -2}, {-2, -2}});  // clockwise
  std::vector<node> ring = h.corners({{-1, 1}, {1, 1}, {1, -1}, {-1, -1}});
  // diagonalAt[i]: the ring node of band quad i (r_i, r_i+1, P_i+1, P_i)
  // that takes its diagonal: i (to P_i+1) or i + 1 (to P_i).
  unsigned firstDiagonal;
  // `reshape` changes the band before the diagonals come.
  explicit SquareBand(const std::vector<int>& diagonalAt,
                      const std::function<void(SquareBand&)>& reshape = {}) {
    h.joinRing(outline);
    h.joinRing(ring);
    for (int i = 0; i < 4; ++i) h.join(ring[i], outline[i]);
    if (reshape) reshape(*this);
    firstDiagonal = h.g->edgeCapacity();
    for (int i = 0; i < 4; ++i) {
      int j = (i + 1) % 4;
      if (diagonalAt[i] == i)
        h.join(ring[i], outline[j]);
      else
        h.join(ring[j], outline[i]);
    }
    h.embed();
  }
};

}  // namespace

TEST(ReadBand, FansAndFlagsPerRingNode) {
  struct Case {
    const char* what;
    std::vector<int> diagonals;
    int ringNode;                  // the b whose triangles are checked
    std::vector<int> wantCorners;  // 0..3: r_i, 4..7: P_(i - 4)
    std::vector<bool> wantFlags;
  };
  const Case cases[] = {
      {"one band-side neighbour: its corner", {0, 2, 2, 0}, 1, {1, 2, 5}, {true, true, false}},
      {"two band-side neighbours",
       {0, 1, 2, 3},
       1,
       {1, 6, 5, 1, 2, 6},
       {true, false, false, true, true, false}},
  };
  for (const Case& c : cases) {
    SquareBand s(c.diagonals);
    BandReadBack band;
    std::ostringstream messages;
    ASSERT_TRUE(readBand(s.h.ml.grid, s.ring, s.firstDiagonal, band, messages)) << c.what;
    EXPECT_EQ(messages.str(), "") << c.what;
    ASSERT_EQ(band.onRing.size(), band.triangles.size()) << c.what;
    ASSERT_EQ(band.triangles.size() % 3, 0u) << c.what;
    // The triangles whose first corner is b = ring[ringNode].
    std::vector<node> got;
    std::vector<bool> gotFlags;
    for (size_t t = 0; t < band.triangles.size(); t += 3)
      if (band.triangles[t] == s.ring[c.ringNode])
        for (size_t k = 0; k < 3; ++k) {
          got.push_back(band.triangles[t + k]);
          gotFlags.push_back(band.onRing[t + k]);
        }
    std::vector<node> want;
    for (int id : c.wantCorners) want.push_back(id < 4 ? s.ring[id] : s.outline[id - 4]);
    EXPECT_EQ(got, want) << c.what;
    EXPECT_EQ(gotFlags, c.wantFlags) << c.what;
  }
}

TEST(ReadBand, TrianglesFillTheBandAndTheOutlineRunsOnce) {
  for (const std::vector<int>& diagonals :
       {std::vector<int>{0, 1, 2, 3}, std::vector<int>{1, 2, 3, 0}, std::vector<int>{0, 2, 2, 0}}) {
    SquareBand s(diagonals);
    BandReadBack band;
    std::ostringstream messages;
    ASSERT_TRUE(readBand(s.h.ml.grid, s.ring, s.firstDiagonal, band, messages));
    EXPECT_EQ(messages.str(), "");
    double sum = 0;
    for (size_t t = 0; t < band.triangles.size(); t += 3) {
      double a =
          area(s.h.pos(band.triangles[t]), s.h.pos(band.triangles[t + 1]), s.h.pos(band.triangles[t + 2]));
      EXPECT_GT(a, 0) << "a band triangle is counter-clockwise and not flat";
      sum += a;
    }
    EXPECT_DOUBLE_EQ(sum, 16.0 - 4.0) << "outline area minus ring area";
    // The outline closes on its first node and otherwise visits each corner
    // once, in the ring's clockwise sense.
    ASSERT_EQ(band.outline.size(), 5u);
    EXPECT_EQ(band.outline.front(), band.outline.back());
    std::vector<node> open(band.outline.begin(), band.outline.end() - 1);
    auto at = std::find(open.begin(), open.end(), s.outline[0]);
    ASSERT_NE(at, open.end());
    std::rotate(open.begin(), at, open.end());
    EXPECT_EQ(open, s.outline);
  }
}

TEST(ReadBand, FacesCutOffByADiagonalBetweenOutlineNodes) {
  // The top side of the outline gets a tent Q above it. The triangulation
  // joined P0 to P1 under the tent, so no ring node sees Q; its face is still
  // part of the band, and Q part of the outline.
  node q;
  SquareBand s({1, 1, 2, 3}, [&](SquareBand& b) {
    Graph* grid = b.h.ml.grid;
    grid->delEdge(getEdge(grid, b.outline[0], b.outline[1]));
    q = b.h.site(0, 3);
    b.h.join(b.outline[0], q);
    b.h.join(q, b.outline[1]);
  });
  HandGrid& h = s.h;
  h.join(s.outline[0], s.outline[1]);
  h.embed();
  BandReadBack band;
  std::ostringstream messages;
  ASSERT_TRUE(readBand(h.ml.grid, s.ring, s.firstDiagonal, band, messages));
  EXPECT_EQ(messages.str(), "");
  std::vector<node> want{s.outline[0], q, s.outline[1], s.outline[2], s.outline[3]};
  std::vector<node> open(band.outline.begin(), band.outline.end() - 1);
  std::rotate(open.begin(), std::find(open.begin(), open.end(), s.outline[0]), open.end());
  EXPECT_EQ(open, want);
  double sum = 0;
  size_t withoutRing = 0;
  for (size_t t = 0; t < band.triangles.size(); t += 3) {
    sum += area(h.pos(band.triangles[t]), h.pos(band.triangles[t + 1]), h.pos(band.triangles[t + 2]));
    if (!band.onRing[t] && !band.onRing[t + 1] && !band.onRing[t + 2]) ++withoutRing;
  }
  EXPECT_EQ(withoutRing, 1u);
  EXPECT_DOUBLE_EQ(sum, 16.0 + 2.0 - 4.0) << "the tent's triangle is in the band";
}

TEST(ReadBand, BrokenBandsAreReported) {
  struct Case {
    const char* what;
    std::function<void(SquareBand&)> edit;
    const char* out;
  };
  const Case cases[] = {
      {"a ring node without its next ring edge",
       [](SquareBand& s) { s.h.ml.grid->delEdge(getEdge(s.h.ml.grid, s.ring[1], s.ring[2])); },
       "X_TERRIBLE\nX_UNBEILEVEBALE :\n"},
      {"a ring node with nothing on the band side",
       [](SquareBand& s) {
         for (node o : s.outline) s.h.ml.grid->delNode(o);
       },
       ""},
  };
  for (const Case& c : cases) {
    SquareBand s({0, 1, 2, 3});
    c.edit(s);
    s.h.embed();
    BandReadBack band;
    std::ostringstream messages;
    EXPECT_FALSE(readBand(s.h.ml.grid, s.ring, s.firstDiagonal, band, messages)) << c.what;
    EXPECT_EQ(messages.str(), c.out) << c.what;
    EXPECT_EQ(band.onRing.size(), band.triangles.size()) << c.what;
  }
}

// The whole stage over the square band, one region of each kind: a ring that
// reads whole, a ring that does not (two ring nodes never joined), no ring,
// and leaves. Outline corner P0 has moved since the merge, as the relaxation
// moves grid nodes.
TEST(WriteBorderTriangles, EveryKindOfRegionGetsItsValues) {
  SquareBand s({0, 1, 2, 3});
  HandGrid& h = s.h;
  const Coord merged = h.pos(s.outline[0]), relaxed(-2.5f, 2.5f, 0), far(9, 9, 0);
  h.l->setNodeValue(s.outline[0], relaxed);
  h.embed();
  node whole = h.treeNode(), broken = h.treeNode(whole), bare = h.treeNode(whole);
  node leaf = h.treeNode(broken);
  h.treeNode(bare);
  const std::map<node, std::vector<node>> rings{{whole, s.ring}, {broken, {s.ring[0], s.ring[2]}}};
  for (node n : {broken, bare}) h.polygons->setNodeValue(n, {merged, far});
  CoordVectorProperty* ringCoords = h.g->getLocalProperty<CoordVectorProperty>("viewPolygonCoords2");
  CoordVectorProperty* triangles = h.g->getLocalProperty<CoordVectorProperty>("viewTriangles");
  BooleanVectorProperty* onRing = h.g->getLocalProperty<BooleanVectorProperty>("viewTrianglesBorder");
  h.polygons->setNodeValue(leaf, {far});
  ringCoords->setNodeValue(leaf, {far});
  std::ostringstream stages, notes;
  writeBorderTriangles({h.ml.tree, h.ml.grid, h.l, rings, h.ml.mapN, s.firstDiagonal},
                       {h.polygons, ringCoords, triangles, onRing}, StageLog{&stages, &notes});

  BandReadBack band;
  std::ostringstream messages;
  ASSERT_TRUE(readBand(h.ml.grid, s.ring, s.firstDiagonal, band, messages));
  EXPECT_EQ(triangles->getNodeValue(whole), h.positions(band.triangles));
  EXPECT_EQ(onRing->getNodeValue(whole), band.onRing);
  EXPECT_EQ(h.polygons->getNodeValue(whole),
            h.positions(std::vector<node>(band.outline.begin(), band.outline.end() - 1)));
  EXPECT_EQ(ringCoords->getNodeValue(whole), h.positions(s.ring));

  for (node n : {broken, bare}) {
    EXPECT_EQ(h.polygons->getNodeValue(n), std::vector<Coord>({relaxed, far}))
        << "the merged outline at the relaxed positions";
    EXPECT_TRUE(ringCoords->getNodeValue(n).empty());
    EXPECT_TRUE(triangles->getNodeValue(n).empty());
    EXPECT_TRUE(onRing->getNodeValue(n).empty());
  }
  EXPECT_EQ(h.polygons->getNodeValue(leaf), std::vector<Coord>{far}) << "leaf cells are rebuilt later";
  EXPECT_EQ(ringCoords->getNodeValue(leaf), std::vector<Coord>{far});
  EXPECT_TRUE(triangles->getNodeValue(leaf).empty());
  EXPECT_TRUE(onRing->getNodeValue(leaf).empty());
  EXPECT_EQ(stages.str(), "X_TERRIBLE\nX_TERRIBLE\n") << "the broken ring's two missing ring edges";
  EXPECT_EQ(notes.str(), "");
}

// The dart set against std::set over many clears and growths: a dart seen in
// an earlier generation, looked up or not, must not look present after clear().
TEST(DartSet, AgreesWithAnOrderedSetAcrossClears) {
  DartSet set;
  std::set<std::pair<unsigned, unsigned>> expected;
  uint64_t s = 12345;
  auto next = [&] { return unsigned((s = s * 6364136223846793005ull + 1442695040888963407ull) >> 57); };
  for (int generation = 0; generation < 20; ++generation) {
    set.clear();
    expected.clear();
    const int count = generation % 2 ? 3000 : 10;
    for (int i = 0; i < count; ++i) {
      unsigned a = next(), b = next();
      set.insert(node(a), node(b));
      expected.insert({a, b});
    }
    for (int i = 0; i < 5000; ++i) {
      unsigned a = next(), b = next();
      ASSERT_EQ(set.contains(node(a), node(b)), expected.count({a, b}) != 0) << generation;
    }
    for (const auto& [a, b] : expected) ASSERT_TRUE(set.contains(node(a), node(b)));
  }
  set.insert(node(1), node(2));
  set.clear();
  EXPECT_FALSE(set.contains(node(1), node(2))) << "a dart inserted but never looked up survived clear()";
}
