// MergeFold gives, point for point, the fold of mergePolygon: on hexagonal
// cells folded in growing patches (spliced) and in random orders (disjoint,
// touching and enclosing unions, left to mergePolygon), and on the leaf
// cells of full runs; and its spliced rings are the outlines of the unions.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "host/property.h"
#include "polygons/union.h"
#include "tests/support/map_check.h"
#include "tests/support/trees.h"

using namespace orv;

namespace {

using Ring = std::vector<Coord>;

// Hexagonal cells of a lattice whose shared corners are the same floats.
struct Cells {
  std::map<Vec2f, Coord, VecLess> corners;
  std::vector<Ring> cells;
  Cells(int w, int h, float scale, Vec2f origin) {
    for (int r = 0; r < h; ++r)
      for (int q = 0; q < w; ++q) {
        double cx = origin.x + scale * std::sqrt(3.0) * (q + 0.5 * (r % 2)), cy = origin.y + scale * 1.5 * r;
        Ring cell;
        for (int k = 0; k < 6; ++k) {
          double a = (90.0 - 60.0 * k) * M_PI / 180.0;
          Coord p(float(cx + scale * std::cos(a)), float(cy + scale * std::sin(a)));
          cell.push_back(corners.emplace(Vec2f(p.x, p.y), p).first->second);
        }
        cells.push_back(cell);
      }
  }
};

Ring plainFold(const std::vector<const Ring*>& parts) {
  Ring acc = *parts[0];
  for (size_t k = 1; k < parts.size(); ++k) acc = mergePolygon(acc, *parts[k]);
  return acc;
}

Ring fastFold(MergeFold& fold, const std::vector<const Ring*>& parts) {
  MergeFold::Ring acc = fold.ring(*parts[0]);
  for (size_t k = 1; k < parts.size(); ++k) fold.merge(acc, fold.ring(*parts[k]));
  Ring out;
  fold.points(acc, out);
  fold.release(acc);
  return out;
}

}  // namespace

TEST(MergeFold, MatchesTheFoldOfMergePolygon) {
  testing_trees::Rng rng(99);
  MergeFold fold;  // one fold for every case: its buffers are reused
  struct Case {
    const char* what;
    float scale;
    Vec2f origin;
    bool patch;  // grow one patch of neighbours; else a random order
  };
  const Case cases[] = {
      {"a growing patch", 1, {0, 0}, true},
      {"a growing patch far from the origin", 0.7f, {900, -1200}, true},
      {"random orders", 1, {0, 0}, false},
      {"cells below the tolerance apart", 0.0002f, {0, 0}, true},
  };
  for (const Case& c : cases) {
    const size_t spliced = fold.spliced(), delegated = fold.delegated();
    for (int trial = 0; trial < 30; ++trial) {
      Cells cells(7, 6, c.scale, c.origin);
      std::vector<const Ring*> parts;
      std::vector<char> used(cells.cells.size(), 0);
      size_t first = rng.range(0, unsigned(cells.cells.size() - 1));
      parts.push_back(&cells.cells[first]);
      used[first] = 1;
      const unsigned want = rng.range(2, 25);
      while (parts.size() < want) {
        size_t k = rng.range(0, unsigned(cells.cells.size() - 1));
        if (used[k]) continue;
        // In a patch, the next cell shares a corner with some cell taken.
        bool touches = !c.patch;
        for (size_t j = 0; j < parts.size() && !touches; ++j)
          for (const Coord& p : cells.cells[k])
            for (const Coord& q : *parts[j]) touches = touches || p == q;
        if (!touches) continue;
        used[k] = 1;
        parts.push_back(&cells.cells[k]);
      }
      if (trial % 3 == 0) std::reverse(parts.begin() + 1, parts.end());
      EXPECT_EQ(fastFold(fold, parts), plainFold(parts)) << c.what << ", trial " << trial;
    }
    // Both ways are taken, except that cells closer than the tolerance are
    // never spliced.
    EXPECT_EQ(fold.spliced() > spliced, c.scale > 0.001f) << c.what;
    EXPECT_GT(fold.delegated(), delegated) << c.what;
  }
}

// Cells folded row by row meet the patch along one chain each time: every
// union is spliced, and the ring is the patch's outline: every point is a
// cell corner met once, every corner of one cell only (on the outline) is
// kept, clockwise, of the cells' total area.
TEST(MergeFold, SplicedRingsAreTheOutlinesOfTheUnions) {
  for (float scale : {1.0f, 0.05f}) {
    Cells cells(7, 6, scale, {-300, 40});
    std::map<Vec2f, int, VecLess> cellsAt;  // corner -> the number of cells it belongs to
    double area = 0;
    std::vector<const Ring*> parts;
    for (const Ring& cell : cells.cells) {
      parts.push_back(&cell);
      area += map_check::signedArea(cell);
      for (const Coord& p : cell) ++cellsAt[Vec2f(p.x, p.y)];
    }
    MergeFold fold;
    const Ring got = fastFold(fold, parts);
    EXPECT_EQ(fold.spliced(), parts.size() - 1) << scale;
    EXPECT_EQ(fold.delegated(), 0u) << scale;
    std::map<Vec2f, int, VecLess> seen;
    for (const Coord& p : got) {
      ASSERT_EQ(cellsAt.count(Vec2f(p.x, p.y)), 1u) << "not a cell corner: " << p.x << ", " << p.y;
      EXPECT_EQ(++seen[Vec2f(p.x, p.y)], 1) << "met twice: " << p.x << ", " << p.y;
    }
    for (const auto& [p, count] : cellsAt) {
      if (count != 1) continue;
      EXPECT_EQ(seen.count(p), 1u) << "outer corner lost: " << p.x << ", " << p.y;
    }
    EXPECT_LT(map_check::signedArea(got), 0) << scale;
    EXPECT_NEAR(map_check::signedArea(got), area, 1e-6 * std::fabs(area)) << scale;
  }
}

TEST(MergeFold, OddRingsGoToMergePolygon) {
  const Ring square = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const Ring right = {{1, 0}, {1, 1}, {2, 1}, {2, 0}};
  const Ring ccw = {{1, 0}, {2, 0}, {2, 1}, {1, 1}};
  const Ring raised = {{1, 0, 1}, {1, 1, 1}, {2, 1, 1}, {2, 0, 1}};
  const Ring spike = {{1, 0}, {1, 1}, {2, 1}, {3, 1}, {2, 1}, {2, 0}};
  // Shares a chain with the unit square at (1, 0) exactly, and has a corner
  // within the tolerance of that square's corner (2, 0).
  const Ring nearCorner = {{0, 0}, {0, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 0}, {2.0002f, 0.0002f}, {1, -1}};
  const std::vector<std::vector<Ring>> cases = {
      {square, right},     {square, ccw}, {square, raised},        {square, spike},
      {square, {}},        {{}, {}},      {square, right, square}, {right, square, {{5, 5}, {5, 6}, {6, 6}}},
      {nearCorner, right},
  };
  MergeFold fold;
  for (size_t i = 0; i < cases.size(); ++i) {
    std::vector<const Ring*> parts;
    for (const Ring& r : cases[i]) parts.push_back(&r);
    EXPECT_EQ(fastFold(fold, parts), plainFold(parts)) << "case " << i;
  }
  EXPECT_EQ(fold.spliced(), 3u)
      << "only squares side by side: the first case, the seventh's first union, the last's";
}

TEST(MergeFold, FullRunsMergeAsThePlainFoldWould) {
  struct Case {
    const char* what;
    Graph* (*build)();
  };
  const Case cases[] = {
      {"star", [] { return testing_trees::star(300); }},
      {"caterpillar", [] { return testing_trees::caterpillar(60); }},
      {"binary", [] { return testing_trees::completeBinary(7); }},
      {"random, weighted", [] { return testing_trees::randomTree(60, 5, true); }},
      {"random", [] { return testing_trees::randomTree(2000, 8); }},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Graph> g(c.build());
    auto* polys = g->getLocalProperty<CoordVectorProperty>("viewPolygonCoords");
    size_t compared = 0, differing = 0;
    map_check::runWithProbes(g.get(), {{"check polygons : ", [&] {
                                          Graph* tree = map_check::treeOf(g.get());
                                          // Each node's polygon from its children's
                                          // as stored, by the plain fold.
                                          for (node n : tree->nodes()) {
                                            std::vector<node> kids = tree->outNodes(n);
                                            if (kids.empty()) continue;
                                            std::vector<const Ring*> parts;
                                            for (node k : kids) parts.push_back(&polys->getNodeValue(k));
                                            ++compared;
                                            if (plainFold(parts) != polys->getNodeValue(n)) ++differing;
                                          }
                                        }}});
    EXPECT_GT(compared, 0u) << c.what;
    EXPECT_EQ(differing, 0u) << c.what << ": of " << compared << " internal nodes";
  }
}
