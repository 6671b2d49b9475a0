// Depth colouring: palette under the root, saturation growing downwards,
// heights by depth.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>

#include "host/property.h"
#include "plugin/maplayout.h"
#include "tests/support/trees.h"

using namespace orv;

namespace {

struct Colouring {
  std::unique_ptr<Graph> g;
  AlgorithmContext ctx;
  MapLayout ml;
  ColorProperty* color;
  LayoutProperty* layout;
  explicit Colouring(Graph* tree)
      : g(tree),
        ctx(tree, nullptr, nullptr),
        ml(&ctx),
        color(tree->getProperty<ColorProperty>("viewColor")),
        layout(tree->getLocalProperty<LayoutProperty>("viewLayout")) {}
  // Colours the whole tree from its root; what went to standard error.
  std::string run(const Color& rootColor, size_t inUse, double depth = 0) {
    std::ostringstream err;
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    ml.dfsColoring(g.get(), g->sourceNode(), rootColor, std::vector<Color>(inUse), depth);
    std::cerr.rdbuf(old);
    return err.str();
  }
};

const Color kGrey(90, 90, 90, 255);

}  // namespace

TEST(DepthColouring, RootChildrenCycleThroughThePalette) {
  struct Case {
    size_t inUse;
    std::vector<int> entries;  // palette entry of each child, in order
  };
  for (const Case& c : std::vector<Case>{{3, {0, 1, 2, 0, 1}}, {1, {0, 0, 0, 0, 0}}, {12, {0, 1, 2, 3, 4}}}) {
    Colouring f(testing_trees::star(5));
    EXPECT_EQ(f.run(kGrey, c.inUse), "");
    node root = f.g->sourceNode();
    EXPECT_EQ(f.color->getNodeValue(root), kGrey);
    std::vector<node> kids = f.g->outNodes(root);
    for (size_t i = 0; i < kids.size(); ++i)
      EXPECT_EQ(f.color->getNodeValue(kids[i]), defColors[c.entries[i]]) << c.inUse << " " << i;
  }
}

// Along a chain below the root: every level is 20 more saturated than the
// one above until the one above reaches 250; hue and value stay.
TEST(DepthColouring, SaturationGrowsByTwentyUntil250) {
  struct Case {
    Color start;                  // colour of the first node below the root
    std::vector<int> saturation;  // of that node and the ones below it
  };
  const std::vector<Case> cases = {
      {defColors[0], {100, 120, 140, 160, 180, 200, 220, 240, 255, 255}},
      {Color(255, 15, 100), {240, 255, 255}},  // 240 passes 260, which the host clamps
      {Color(255, 5, 100), {250, 250, 250}},   // 250 passes itself on unchanged
      {Color(255, 255, 255), {0, 20, 40}},
  };
  for (const Case& c : cases) {
    Colouring f(testing_trees::chain(unsigned(c.saturation.size()) + 1));
    // Started one level below the root, where colours are inherited.
    node first = f.g->outNodes(f.g->sourceNode())[0];
    f.ml.dfsColoring(f.g.get(), first, c.start, std::vector<Color>(1), 1);
    node n = first;
    Color above;
    for (size_t level = 0; level < c.saturation.size(); ++level) {
      const Color col = f.color->getNodeValue(n);
      EXPECT_EQ(col.getS(), c.saturation[level]) << level;
      EXPECT_EQ(std::max({col.r, col.g, col.b}), std::max({c.start.r, c.start.g, c.start.b})) << level;
      if (level > 0) {
        Color expected = above;
        if (above.getS() < 250) expected.setS(above.getS() + 20);
        EXPECT_EQ(col, expected) << level;
      }
      above = col;
      std::vector<node> next = f.g->outNodes(n);
      if (next.empty()) break;
      n = next[0];
    }
  }
  // 240 + 20 goes to setS as it is.
  Color c(255, 15, 100), d = c;
  c.setS(260);
  d.setS(255);
  EXPECT_EQ(c, d);
}

TEST(DepthColouring, ChildrenBelowTheRootShareOneColour) {
  Colouring f(testing_trees::completeBinary(3));
  f.run(kGrey, 2);
  node root = f.g->sourceNode();
  for (node child : f.g->outNodes(root))
    for (node grand : f.g->outNodes(child)) {
      std::vector<node> leaves = f.g->outNodes(grand);
      ASSERT_EQ(leaves.size(), 2u);
      EXPECT_EQ(f.color->getNodeValue(leaves[0]), f.color->getNodeValue(leaves[1]));
      EXPECT_GT(f.color->getNodeValue(leaves[0]).getS(), f.color->getNodeValue(child).getS());
    }
}

TEST(DepthColouring, HeightIsThirtyPerLevel) {
  Colouring f(testing_trees::chain(6));
  for (node n : f.g->nodes()) f.layout->setNodeValue(n, Coord(float(n.id) + 0.5f, -float(n.id), 7));
  f.run(kGrey, 4);
  for (node n : f.g->nodes()) {
    const Coord p = f.layout->getNodeValue(n);
    EXPECT_EQ(p.x, float(n.id) + 0.5f);
    EXPECT_EQ(p.y, -float(n.id));
    EXPECT_EQ(p.z, 30.f * float(n.id));  // ids follow depth on a chain
  }
  EXPECT_EQ(f.layout->getNodeValue(node(4)).z, 120.f);
}

TEST(DepthColouring, LoneRootOnlyColoursItself) {
  Colouring f(testing_trees::singleNode());
  node other = f.g->addNode();
  f.layout->setNodeValue(other, Coord(1, 2, 3));
  f.run(Color(1, 2, 3, 4), 3);
  EXPECT_EQ(f.color->getNodeValue(f.g->sourceNode()), Color(1, 2, 3, 4));
  EXPECT_EQ(f.layout->getNodeValue(f.g->sourceNode()).z, 0.f);
  EXPECT_EQ(f.color->getNodeValue(other), f.color->getNodeDefaultValue());
  EXPECT_EQ(f.layout->getNodeValue(other), Coord(1, 2, 3));
}

// A palette of no entry or of more than twelve has nothing to index: nothing
// is written and the reason goes to standard error.
TEST(DepthColouring, PaletteSizeOutsideOneToTwelveDoesNothing) {
  for (size_t inUse : {size_t(0), size_t(13), size_t(40)}) {
    Colouring f(testing_trees::star(4));
    const std::string err = f.run(kGrey, inUse);
    EXPECT_NE(err.find(std::to_string(inUse) + " colours"), std::string::npos) << err;
    for (node n : f.g->nodes()) {
      EXPECT_EQ(f.color->getNodeValue(n), f.color->getNodeDefaultValue()) << inUse;
      EXPECT_EQ(f.layout->getNodeValue(n), Coord()) << inUse;
    }
  }
}

TEST(DepthColouring, DeepChain) {
  const unsigned nodes = 100000;
  Colouring f(testing_trees::chain(nodes));
  f.run(kGrey, 5);
  node last = f.g->nodes().back();
  EXPECT_EQ(f.layout->getNodeValue(last).z, float(30.0 * (nodes - 1)));
  EXPECT_EQ(f.color->getNodeValue(last).getS(), 255);
}
