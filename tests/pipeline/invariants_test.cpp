// The finished map, as a user sees it, on random trees from 20 to 50,000
// leaves, with and without weights: one run per tree, then every invariant
// of the outputs together.
//
//  - the run: true, the input tree intact, no dummy leaf left, standard
//    output exactly the stage lines in order;
//  - the grid: still a planar straight-line mesh with distinct positions;
//  - the map validator (tests/support/map_check.h): simple clockwise rings,
//    children filling their parent's ring (areas add up, siblings disjoint,
//    every point of a child inside or on its parent's ring), bands between
//    ring and outline, label paths inside their region, a path on every
//    region of six points or more, the glyph data framing each outline.
//
// The trees are testing_trees::kMapCases; the largest makes about 104,000
// cells.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>

#include "host/dataset.h"
#include "host/property.h"
#include "tests/pipeline/finished_run.h"
#include "tests/support/grid_check.h"
#include "tests/support/map_check.h"
#include "tests/support/trees.h"

using namespace orv;
using map_check::Problems;

namespace {

constexpr size_t kMaxProblems = 20;

void report(Problems& out, const std::string& line) {
  if (out.size() < kMaxProblems)
    out.push_back(line);
  else if (out.size() == kMaxProblems)
    out.push_back("... (further problems not listed)");
}

std::string lines(const Problems& p) {
  std::string s;
  for (const std::string& l : p) s += "  " + l + "\n";
  return s;
}

// The stage lines of a run without clean-up, in order, and nothing else.
Problems stageLines(const std::string& out) {
  const std::regex expected[] = {
      std::regex("Generate Oracle level :[0-9]+ \\.\\.\\. \\[completed\\]"),
      std::regex("Generate layout \\.\\.\\. \\[completed\\]"),
      std::regex("Generate grid \\.\\.\\. \\[completed\\]"),
      std::regex("Compute polygons of leaves : \\[completed\\]"),
      std::regex("Merges polygons recursively : \\[completed\\] : [0-9]+/[0-9]+"),
      std::regex("check polygons : \\[completed\\]"),
      std::regex("compute borders : \\[completed\\] : [0-9]+/[0-9]+"),
      std::regex("triangulate grid : \\[completed\\] : [0-9]+/[0-9]+"),
      std::regex("barycenter layout : \\[completed\\]"),
      std::regex("rebuild leaves nodes : \\[completed\\]"),
      std::regex("recompute centers and sizes : \\[completed\\]"),
      std::regex("delete dummy nodes \\.\\.\\. \\[completed\\]"),
      std::regex("labelize : \\[completed\\]"),
      std::regex("size & centroid : \\[completed\\]"),
  };
  Problems p;
  std::istringstream in(out);
  std::string line;
  size_t k = 0;
  for (; std::getline(in, line); ++k)
    if (k >= std::size(expected) || !std::regex_match(line, expected[k]))
      report(p, "line " + std::to_string(k + 1) + " unexpected: \"" + line + "\"");
  if (k < std::size(expected)) report(p, "only " + std::to_string(k) + " lines");
  if (!out.empty() && out.back() != '\n') report(p, "no line end at the end");
  return p;
}

class FinishedMap : public ::testing::TestWithParam<testing_trees::MapCase> {};

}  // namespace

TEST_P(FinishedMap, EveryInvariantOfTheOutputsHolds) {
  const testing_trees::MapCase& c = GetParam();
  std::unique_ptr<Graph> g(testing_trees::build(c));
  DataSet params = testing_trees::paramsOf(c);
  const pipeline::FinishedRun run = pipeline::runMap(g.get(), &params);
  ASSERT_TRUE(run.ok);
  const MapLayout& ml = *run.layout;
  ASSERT_NE(ml.tree, nullptr);
  ASSERT_NE(ml.grid, nullptr);

  EXPECT_EQ(ml.tree->nodes(), run.inputNodes) << "the tree lost or kept extra nodes";
  size_t strays = 0;
  for (node n : g->nodes()) strays += !ml.tree->isElement(n) && !ml.grid->isElement(n);
  EXPECT_EQ(strays, 0u) << "nodes of neither the tree nor the grid (dummy leaves left behind)";

  const Problems out = stageLines(run.out);
  EXPECT_TRUE(out.empty()) << "standard output:\n" << lines(out) << run.out;

  grid_check::Options finalGrid;
  finalGrid.bendsAtMidpoints = false;  // the bends are long gone into the mesh
  const std::vector<std::string> grid = grid_check::checkGrid(ml, finalGrid);
  EXPECT_TRUE(grid.empty()) << "the final grid:\n" << lines(grid);

  const Problems map = map_check::checkFinishedMap(g.get(), ml.tree);
  EXPECT_TRUE(map.empty()) << "regions, nesting, bands, labels and glyph data:\n" << lines(map);
}

INSTANTIATE_TEST_SUITE_P(RandomTrees, FinishedMap, ::testing::ValuesIn(testing_trees::kMapCases),
                         [](const auto& info) { return std::string(info.param.name); });
