// Maps that the relaxation collapses, and maps it does not: a deep
// single-child chain shrinks its nested regions until they have no area and
// then folds grid faces over each other; the run says so in one note, and
// an ordinary map gets no such note.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "host/dataset.h"
#include "host/property.h"
#include "tests/pipeline/finished_run.h"
#include "tests/support/trees.h"

using namespace orv;

namespace {

// A root with `leaves` leaves and one chain of `depth` single-child nodes
// below it, the last a leaf; labels "n<id>".
Graph* chainBesideLeaves(unsigned leaves, unsigned depth) {
  Graph* g = newGraph();
  const node root = g->addNode();
  for (unsigned i = 0; i < leaves; ++i) g->addEdge(root, g->addNode());
  node at = root;
  for (unsigned i = 0; i < depth; ++i) {
    const node next = g->addNode();
    g->addEdge(at, next);
    at = next;
  }
  auto* labels = g->getProperty<StringProperty>("viewLabel");
  for (node n : g->nodes()) labels->setNodeValue(n, "n" + std::to_string(n.id));
  return g;
}

const std::regex kCollapseNote(
    "Tessarea: after the relaxation ([0-9]+) regions? (has|have) no area \\(first: node ([0-9]+) "
    "\"(n[0-9]+)\"\\)( and ([0-9]+) grid faces? (is|are) folded or flat \\(first at (-?[0-9.e+-]+), "
    "(-?[0-9.e+-]+)\\))?\n");

}  // namespace

// The note, once, with counts that agree with the map: the regions counted
// are those whose "areas" value is not above 0, all of them in the chain, the
// first named by id and label; the first folded face is placed on the map.
TEST(CollapseNote, ADeepChainGetsOneNoteWithItsCounts) {
  struct Case {
    unsigned depth;
    bool folds;  // whether grid faces fold too
  };
  for (const Case c : {Case{16, false}, Case{24, true}}) {
    const unsigned leaves = 5;
    std::unique_ptr<Graph> g(chainBesideLeaves(leaves, c.depth));
    const pipeline::FinishedRun run = pipeline::runMap(g.get());
    ASSERT_TRUE(run.ok) << c.depth;
    EXPECT_EQ(run.out.find("Tessarea"), std::string::npos) << "the note is on the stage stream";
    const size_t at = run.err.find("Tessarea: ");
    ASSERT_NE(at, std::string::npos) << c.depth << ": no note in\n" << run.err;
    EXPECT_EQ(run.err.find("Tessarea: ", at + 1), std::string::npos) << "more than one note";
    const size_t end = run.err.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string note = run.err.substr(at, end + 1 - at);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(note, m, kCollapseNote)) << note;

    const auto* areas = g->getProperty<DoubleProperty>("areas");
    unsigned empty = 0;
    node first;
    for (node n : run.layout->tree->nodes())
      if (!(areas->getNodeValue(n) > 0) && empty++ == 0) first = n;
    EXPECT_EQ(std::stoul(m[1]), empty) << note;
    EXPECT_EQ(std::stoul(m[3]), first.id) << note;
    EXPECT_EQ(m[4].str(), "n" + std::to_string(first.id)) << note;
    EXPECT_GT(first.id, leaves) << "a region outside the chain: " << note;

    EXPECT_EQ(m[5].matched, c.folds) << note;
    if (m[5].matched) {
      EXPECT_GT(std::stoul(m[6]), 0u);
      // A point of the map: within the box of the grid's positions.
      const double x = std::stod(m[8]), y = std::stod(m[9]);
      const auto* positions = g->getProperty<LayoutProperty>("viewLayout");
      Coord low = positions->getNodeValue(run.layout->grid->nodes()[0]), high = low;
      for (node n : run.layout->grid->nodes()) {
        low = minCoord(low, positions->getNodeValue(n));
        high = maxCoord(high, positions->getNodeValue(n));
      }
      EXPECT_TRUE(x >= low.x && x <= high.x && y >= low.y && y <= high.y) << note;
    }
  }
}

// Ordinary maps, the golden atlas among them, say nothing of the kind.
TEST(CollapseNote, OrdinaryMapsGetNone) {
  const std::unique_ptr<Graph> maps[] = {
      std::unique_ptr<Graph>(
          testing_trees::readNested(std::string(TESSAREA_SOURCE_DIR) + "/tests/data/golden/atlas.json")),
      std::unique_ptr<Graph>(testing_trees::randomTree(500, 77, true)),
      std::unique_ptr<Graph>(chainBesideLeaves(5, 6)),
  };
  for (const std::unique_ptr<Graph>& g : maps) {
    const pipeline::FinishedRun run = pipeline::runMap(g.get());
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.err.find("after the relaxation"), std::string::npos) << run.err;
  }
}

// Fitting the areas gives the chain's leaf, which the relaxation left
// without area, much of its share back (a sixth of the leaves' weight; the
// sixteen bands around it, kept at their area, hold it back from all of it):
// the note goes, every region has area.
TEST(CollapseNote, FittedAreasGiveTheChainItsArea) {
  std::unique_ptr<Graph> g(chainBesideLeaves(5, 16));
  DataSet params;
  params.set("fitareas", true);
  const pipeline::FinishedRun run = pipeline::runMap(g.get(), &params);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.err.find("after the relaxation"), std::string::npos) << run.err;
  const auto* areas = g->getProperty<DoubleProperty>("areas");
  double leaves = 0, chainLeaf = 0;
  for (node n : run.inputNodes) {
    EXPECT_GT(areas->getNodeValue(n), 0) << "node " << n.id;
    if (g->outdeg(n) == 0) leaves += areas->getNodeValue(n);
    if (g->outdeg(n) == 0 && n.id > 5) chainLeaf = areas->getNodeValue(n);
  }
  EXPECT_GT(chainLeaf, leaves / 24) << "less than a quarter of the chain leaf's share";
}
