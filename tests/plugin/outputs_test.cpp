// What a finished run leaves in the input graph: the working structures kept
// or removed on request, areas and centroids of the final outlines, and the
// normalised glyph frame.
#include <gtest/gtest.h>

#include <memory>

#include "host/dataset.h"
#include "host/property.h"
#include "plugin/glyph.h"
#include "tests/support/trees.h"

using namespace orv;

namespace {
// Keeps the order of the nodes, so comparing two results checks the sequence as well as the
// membership.
std::vector<unsigned> ids(const std::vector<node>& v) {
  std::vector<unsigned> r;
  for (node n : v) r.push_back(n.id);
  return r;
}
}  // namespace

// Runs the same tree with the "cleanup" key absent, false and true. An absent key must act like
// false: both leave the two subgraphs in place, while true leaves none.
TEST(RunOutputs, CleanupKeepsOrRemovesTheWorkingStructures) {
  struct Case {
    const char* what;
    bool setKey, value;
    size_t subgraphs;
  };
  for (const Case& c :
       {Case{"no key", false, false, 2}, Case{"false", true, false, 2}, Case{"true", true, true, 0}}) {
    std::unique_ptr<Graph> g(testing_trees::randomTree(30, 5, true));
    // Taken before the run, because a run without cleanup leaves grid nodes in the input graph and
    // g->nodes() then returns more than the tree.
    const std::vector<node> before = g->nodes();
    DataSet ds;
    if (c.setKey) ds.set("cleanup", c.value);
    std::string out;
    ASSERT_TRUE(testing_trees::runTessarea(g.get(), &ds, &out)) << c.what;
    EXPECT_EQ(g->subGraphs().size(), c.subgraphs) << c.what;
    // The progress line must appear exactly when cleanup was asked for, so the expected result is
    // the flag itself.
    EXPECT_EQ(out.find("Cleanup : ") != std::string::npos, c.value) << c.what;
    if (c.value) {
      // After cleanup the input holds its former nodes in their former order. The checks further
      // down index the kept subgraphs, so this case ends here.
      EXPECT_EQ(ids(g->nodes()), ids(before)) << c.what;
      continue;
    }
    // Kept: tree holds exactly the input's own nodes; every other node of
    // the input graph belongs to the grid.
    Graph* tree = g->subGraphs()[0];
    // Subgraphs are told apart by position, tree first and grid second. Making them in another
    // order would break this lookup.
    Graph* grid = g->subGraphs()[1];
    EXPECT_NE(grid->getSubGraph("subgrid"), nullptr) << c.what;
    EXPECT_EQ(ids(tree->nodes()), ids(before)) << c.what;
    for (node n : g->nodes()) {
      if (!tree->isElement(n)) {
        EXPECT_TRUE(grid->isElement(n)) << c.what;
      }
    }
  }
}

// Recomputes area and centroid from the stored outline and compares them exactly, without a
// tolerance. The outline left in the graph must therefore still be the ring that the stored values
// were taken from.
TEST(RunOutputs, AreasCentroidsAndTheGlyphFrame) {
  for (bool weighted : {false, true}) {
    std::unique_ptr<Graph> g(testing_trees::randomTree(120, 21, weighted));
    // No data set is passed, so the grid nodes stay in the graph after the run. The loop below
    // must visit just the nodes that existed before it.
    const std::vector<node> own = g->nodes();
    std::string out, err;
    ASSERT_TRUE(testing_trees::runTessarea(g.get(), nullptr, &out, &err));
    auto* outline = g->getLocalProperty<CoordVectorProperty>("viewPolygonCoords");
    auto* normalised = g->getLocalProperty<CoordVectorProperty>("viewPolygonCoordsNormalized");
    auto* areas = g->getProperty<DoubleProperty>("areas");
    auto* centroids = g->getProperty<LayoutProperty>("centroid");
    for (node n : own) {
      const auto& ring = outline->getNodeValue(n);
      // Fewer than three points enclose no area, and the sign check below would then say nothing
      // about orientation.
      ASSERT_GE(ring.size(), 3u) << n.id;
      double signedArea;
      Coord c = centroid(ring, signedArea);
      // Outlines are clockwise; "areas" holds the area itself.
      EXPECT_LT(signedArea, 0) << n.id;
      // The sign is turned round: a clockwise ring with signed area -2 is stored as 2.
      EXPECT_EQ(areas->getNodeValue(n), -signedArea) << n.id;
      EXPECT_EQ(centroids->getNodeValue(n), c) << n.id;
      const auto& unit = normalised->getNodeValue(n);
      // Normalising maps point to point, so no outline corner may be dropped or added on the way
      // to the frame.
      EXPECT_EQ(unit.size(), ring.size()) << n.id;
      for (const Coord& p : unit) {
        EXPECT_TRUE(p.x >= -0.5f && p.x <= 0.5f && p.y >= -0.5f && p.y <= 0.5f && p.z == 0) << n.id;
      }
    }
  }
}

// "glyphs" false: the same run and stage lines, every geometry the same,
// and none of the glyph data. The band triangles a host draws without it
// are the corners the glyph data would have copied.
TEST(RunOutputs, WithoutGlyphsTheSameMapAndNoGlyphData) {
  // Two lists by value type, since the property class has to be named when one is fetched. With
  // glyphs off, each of these must read as empty for the tree's nodes.
  const char* const glyphData[] = {"viewPolygonCoordsNormalized", "viewPolygonCoords2Normalized",
                                   "viewBorderPolygon",           "viewBorderPolygonNormalized",
                                   "viewBorderPolygonCenterLine", "viewBorderPolygonCenterLineNormalized",
                                   "viewLabelPathsNormalized"};
  const char* const sizesData[] = {"viewBorderPolygonTexCoords", "viewBorderPolygonCenterLineSizes",
                                   "viewBorderPolygonCenterLineSizesNormalized",
                                   "viewLabelPathsSizeNormalized"};
  const char* const geometry[] = {"viewPolygonCoords", "viewPolygonCoords2", "viewTriangles",
                                  "viewLabelPaths"};
  // Equal arguments have to give equal trees with equal node ids. The comparison below relies on
  // that, because it uses nodes taken from one graph to read properties of the other.
  std::unique_ptr<Graph> with(testing_trees::randomTree(120, 21, true));
  std::unique_ptr<Graph> without(testing_trees::randomTree(120, 21, true));
  const std::vector<node> own = with->nodes();
  DataSet off;
  off.set("glyphs", false);
  std::string withOut, withoutOut;
  ASSERT_TRUE(testing_trees::runTessarea(with.get(), nullptr, &withOut));
  ASSERT_TRUE(testing_trees::runTessarea(without.get(), &off, &withoutOut));
  // The printed lines include the grid's node and edge counts, so equal text also means that both
  // runs built grids of equal size.
  EXPECT_EQ(withoutOut, withOut);
  size_t bands = 0;
  for (node n : own) {
    for (const char* name : geometry)
      EXPECT_EQ(without->getLocalProperty<CoordVectorProperty>(name)->getNodeValue(n),
                with->getLocalProperty<CoordVectorProperty>(name)->getNodeValue(n))
          << name << " of " << n.id;
    EXPECT_EQ(without->getProperty<DoubleProperty>("areas")->getNodeValue(n),
              with->getProperty<DoubleProperty>("areas")->getNodeValue(n));
    EXPECT_EQ(without->getProperty<LayoutProperty>("centroid")->getNodeValue(n),
              with->getProperty<LayoutProperty>("centroid")->getNodeValue(n));
    for (const char* name : glyphData)
      EXPECT_TRUE(without->getLocalProperty<CoordVectorProperty>(name)->getNodeValue(n).empty())
          << name << " of " << n.id;
    for (const char* name : sizesData)
      EXPECT_TRUE(without->getLocalProperty<DoubleVectorProperty>(name)->getNodeValue(n).empty())
          << name << " of " << n.id;
    // A copy, so that z can be flattened for the comparison without altering the property. A
    // triangle corner (x, y, 7) must appear in the band as (x, y, 0).
    std::vector<Coord> flat = with->getLocalProperty<CoordVectorProperty>("viewTriangles")->getNodeValue(n);
    for (Coord& c : flat) c.z = 0;
    EXPECT_EQ(flat, with->getLocalProperty<CoordVectorProperty>("viewBorderPolygon")->getNodeValue(n))
        << n.id;
    // Counts the nodes that have band triangles. Without at least one, the comparisons above could
    // have passed by matching empty vectors with empty vectors.
    bands += !flat.empty();
  }
  EXPECT_GT(bands, 0u);
}
