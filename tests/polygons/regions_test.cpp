// Leaf cells read off hand-built grids, the restored child order, the
// bottom-up union of regions and the check that clears the grid's selection.
#include "polygons/regions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/polygons/handgrid.h"
#include "tests/support/map_check.h"

using namespace orv;

namespace {

const float kRoot3 = std::sqrt(3.f);

// The unit hexagon's area.
const double kHexagon = 1.5 * std::sqrt(3.0);

BooleanProperty* selection(HandGrid& h) { return h.ml.grid->getProperty<BooleanProperty>("viewSelection"); }

// The leaf stage on h's state; what it wrote to its log's stage stream.
std::string leafPolygons(HandGrid& h) {
  std::ostringstream out;
  StageLog log;
  log.stages = &out;
  buildLeafPolygons(h.ml.tree, h.ml.grid, h.l, h.polygons, selection(h), log);
  return out.str();
}

}  // namespace

TEST(LeafPolygons, CellsInNormalOrientationAndShortCellsReported) {
  // Two hexagonal cells and a leaf joined to four square corners only.
  HandGrid h;
  node root = h.treeNode();
  node a = h.cell(root, 0, 0), b = h.cell(root, kRoot3, 0);
  node square = h.leaf(root, 10, 0);
  for (node c : h.corners({{9, 1}, {11, 1}, {11, -1}, {9, -1}})) h.join(c, square);
  h.embed();
  EXPECT_EQ(leafPolygons(h), "grid deg error: 4\n");
  EXPECT_TRUE(selection(h)->getNodeValue(square));
  EXPECT_FALSE(selection(h)->getNodeValue(a));
  EXPECT_TRUE(h.polygons->getNodeValue(root).empty()) << "internal nodes are not written";
  for (node leaf : {a, b}) {
    const std::vector<Coord>& cell = h.polygons->getNodeValue(leaf);
    ASSERT_EQ(cell.size(), 6u);
    EXPECT_NEAR(map_check::signedArea(cell), -kHexagon, 1e-5) << "clockwise, the whole cell";
    for (const Coord& p : cell) EXPECT_NEAR((p - h.pos(leaf)).norm(), 1, 1e-6);
  }
  EXPECT_NEAR(map_check::signedArea(h.polygons->getNodeValue(square)), -4, 1e-6);
}

// Enough leaves for the cells to be read in several chunks: every cell is
// its own hexagon, clockwise, and the short cells are reported in leaf
// order wherever their chunk is.
TEST(LeafPolygons, ManyCellsKeepTheirLeafAndTheReportsTheirOrder) {
  HandGrid h;
  node root = h.treeNode();
  std::vector<node> cells;
  std::string expected;
  for (unsigned i = 0; i < 10000; ++i) {
    const float x = float(i % 100) * 3, y = float(i / 100) * 3;
    if (i == 20 || i == 4500 || i == 9000) {
      // A leaf joined to 3, 4 or 5 of the corners of a square around it.
      const unsigned k = i == 20 ? 4 : i == 4500 ? 3 : 5;
      const node short_ = h.leaf(root, x, y);
      const std::vector<node> c =
          h.corners({{x - 1, y + 1}, {x + 1, y + 1}, {x + 1, y - 1}, {x - 1, y - 1}, {x, y - 1.2f}});
      for (unsigned j = 0; j < k; ++j) h.join(c[j], short_);
      expected += "grid deg error: " + std::to_string(k) + "\n";
      continue;
    }
    cells.push_back(h.cell(root, x, y));
  }
  h.embed();
  EXPECT_EQ(leafPolygons(h), expected);
  for (node leaf : cells) {
    const std::vector<Coord>& cell = h.polygons->getNodeValue(leaf);
    ASSERT_EQ(cell.size(), 6u) << "leaf " << leaf.id;
    EXPECT_NEAR(map_check::signedArea(cell), -kHexagon, 1e-4) << "leaf " << leaf.id;
    for (const Coord& p : cell) EXPECT_NEAR((p - h.pos(leaf)).norm(), 1, 1e-5) << "leaf " << leaf.id;
  }
}

TEST(RestoreChildOrders, ChildrenComeBackInTheRecordedOrder) {
  HandGrid h;
  node root = h.treeNode();
  node a = h.treeNode(root), b = h.treeNode(root), c = h.treeNode(root);
  std::vector<edge> edges = h.ml.tree->outEdges(root);
  std::map<node, std::vector<edge>> orders{{root, {edges[2], edges[0], edges[1]}}};
  restoreChildOrders(h.ml.tree, orders);
  EXPECT_EQ(h.ml.tree->outNodes(root), (std::vector<node>{c, a, b}));
}

TEST(MergeRegions, UnionsBottomUp) {
  // root -> {inner -> {a, b}, c}: three cells around one shared corner.
  HandGrid h;
  node root = h.treeNode();
  node inner = h.treeNode(root);
  node a = h.cell(inner, 0, 0);
  h.cell(inner, kRoot3, 0);
  h.cell(root, kRoot3 / 2, 1.5f);
  h.embed();
  leafPolygons(h);
  const std::vector<Coord> cellA = h.polygons->getNodeValue(a);
  mergeRegions(h.ml.tree, root, h.polygons);

  const std::vector<Coord>& pair = h.polygons->getNodeValue(inner);
  EXPECT_EQ(pair.size(), 10u) << "the shared side's two ends appear once";
  EXPECT_NEAR(map_check::signedArea(pair), -2 * kHexagon, 1e-5);
  const std::vector<Coord>& all = h.polygons->getNodeValue(root);
  EXPECT_EQ(all.size(), 12u) << "the corner the three cells share is inside";
  EXPECT_NEAR(map_check::signedArea(all), -3 * kHexagon, 1e-5);
  const Coord shared = h.pos(h.corner(Coord(kRoot3 / 2, 0.5f)));
  for (const Coord& p : all) EXPECT_GT((p - shared).norm(), 0.5f);
  EXPECT_EQ(h.polygons->getNodeValue(a), cellA) << "leaf polygons are only read";
}

TEST(MergeRegions, OneChildIsCopiedAndALeafRootWritesNothing) {
  HandGrid h;
  node root = h.treeNode();
  node inner = h.treeNode(root);
  node leaf = h.treeNode(inner);
  // Counter-clockwise: the copy is not re-oriented.
  const std::vector<Coord> ring = {{0, 0}, {1, 0}, {0, 1}};
  h.polygons->setNodeValue(leaf, ring);
  mergeRegions(h.ml.tree, root, h.polygons);
  EXPECT_EQ(h.polygons->getNodeValue(inner), ring);
  EXPECT_EQ(h.polygons->getNodeValue(root), ring);

  HandGrid single;
  node alone = single.treeNode();
  mergeRegions(single.ml.tree, alone, single.polygons);
  EXPECT_TRUE(single.polygons->getNodeValue(alone).empty());
}

TEST(CheckRegions, ClearsWhatTheLeafStageSelected) {
  HandGrid h;
  node root = h.treeNode();
  node thin = h.leaf(root, 0, 0);
  h.join(h.site(1, 0), thin);
  h.join(h.site(0, 1), thin);
  h.embed();
  EXPECT_EQ(leafPolygons(h), "grid deg error: 2\n");
  ASSERT_TRUE(selection(h)->getNodeValue(thin));
  mergeRegions(h.ml.tree, root, h.polygons);
  checkRegions(h.ml.tree, h.polygons, selection(h));
  for (node n : h.ml.grid->nodes()) EXPECT_FALSE(selection(h)->getNodeValue(n)) << "node " << n.id;
}
