// Invariants of the grid (the subgraph whose faces around each leaf form the
// leaf's cell), for every suite that builds one.
//
// checkGrid returns one line per failure (at most kMaxFailures, then a count
// of the rest); an empty list means every invariant held:
//  1. the grid's cyclic edge orders are a planar embedding
//     (PlanarityTest::isPlanarEmbedding), and no two grid edges cross;
//  2. no two grid nodes share a position key (VecLess);
//  3. every leaf (grid node of the tree) has a closed cell: its grid
//     neighbours, in its cyclic order, are each joined to the next, form a
//     counter-clockwise ring around the leaf, and at least minCorners of them
//     are not bends;
//  4. with bendsAtMidpoints: every bend (a grid node made after the last
//     Voronoi node) lies at the midpoint of two Voronoi nodes it is joined to,
//     whose edge has left the grid but not the input graph, is joined to two
//     leaves, and both leaves are joined to both of those Voronoi nodes; every remaining edge between two
//     Voronoi nodes that share exactly two leaves has its midpoint taken by a node in mapN.
#ifndef TESSAREA_TESTS_GRID_CHECK_H
#define TESSAREA_TESTS_GRID_CHECK_H

#include <string>
#include <vector>

#include "host/geometry.h"
#include "plugin/maplayout.h"

namespace grid_check {

constexpr size_t kMaxFailures = 20;

struct Options {
  bool bendsAtMidpoints = true;  // only right after the grid stage
  unsigned minCorners = 6;
};

std::vector<std::string> checkGrid(const orv::MapLayout& ml, const Options& options = {});

// The kind of a grid node: a leaf (a node of the tree), a Voronoi node
// ("nodetype" 8), a bend (made after the last Voronoi node), or a filler site.
class NodeKinds {
 public:
  explicit NodeKinds(const orv::MapLayout& ml);
  bool isLeaf(orv::node n) const;
  bool isVoronoi(orv::node n) const;
  bool isBend(orv::node n) const;
  bool isFiller(orv::node n) const;

 private:
  orv::DoubleProperty* nodetype_;
  const orv::Graph* tree_;
  unsigned lastVoronoi_ = 0;
  bool anyVoronoi_ = false;
};

struct Census {
  unsigned leaves = 0, fillers = 0, voronoi = 0, bends = 0;
};
Census census(const orv::MapLayout& ml);

// Runs the stages of MapLayout::run up to and including the grid on ml.graph,
// an unweighted tree (no dummy leaves): subgraphs, oracle of the least order
// (at least 3) whose 7^order holds the leaves, leaf placement, grid. The grid
// stage's notes go to errText when given, else to ml's log.
void runThroughGrid(orv::MapLayout& ml, std::string* errText = nullptr);

}  // namespace grid_check

#endif
