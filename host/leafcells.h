// orvane-core leaf cells: how many cells (dummy leaves) a weighted leaf of a
// map gets, shared by the Tessarea plugin, which makes them, and the
// tessarea command, which sizes the map before asking for it.
//
// Guarantees:
//  1. Affine (the plugin's default): a leaf of weight w gets
//     trunc((w - minS) / maxS * discretisation) + 1 dummy leaves, computed in
//     double in that order, minS and maxS being the least and greatest leaf
//     weights. The divisor is maxS itself, not the range. When maxS is not
//     above 0 every leaf gets 1.
//  2. Proportional: a leaf of finite weight w >= 0 gets
//     max(minCells, round(w / maxS * discretisation)) dummy leaves (round
//     half away from zero), so cells follow weight without the affine
//     offset that gives the lightest leaf one cell whatever its weight. When
//     maxS is not above 0 the ratio counts as 0. A weight that is negative or
//     not finite keeps its affine count (promise 1).
//  3. Under either rule a count that is not a number or lies outside the
//     32-bit signed range is 0: that leaf gets no dummy leaf and stays a leaf,
//     taking one cell itself. Leaf weights that are not a number take no part
//     in minS and maxS.
//  4. weightedLeafCount(g, weights, rule) is the number of leaves (out-degree
//     0 in g) after the weighting: the map's number of cells. O(nodes of g).
//  5. largestDiscretisation(g, weights, rule, budget) is the largest
//     discretisation from 1 to rule.discretisation whose weightedLeafCount is
//     at most budget (1 when none is): the count grows with the
//     discretisation under both rules, so a binary search, O(nodes log
//     rule.discretisation).
//  6. mapFootprint(g, weights, rule) estimates, before anything is built,
//     the peak memory of a map of g (a rooted tree) under `rule`: its cells
//     (promise 4) and the grid nodes of its cells and border bands. Every
//     inner node, and every leaf that gets dummy leaves, is a region banded
//     along its outline, which grows as c for a few cells c and as c^0.56
//     (the curve's lattice) for more. The bands of leaves count with the cells (both grow with the
//     discretisation), those of inner nodes apart (they grow with the
//     tree's shape). Iterative, O(nodes of g), so a chain of any depth is
//     fine.
#ifndef ORV_LEAFCELLS_H
#define ORV_LEAFCELLS_H

#include <string>

#include "host/graph.h"
#include "host/property.h"

namespace orv {

enum class LeafWeighting { Affine, Proportional };

// "affine" or "proportional", as the plugin's "weighting" parameter and the
// command's --weighting spell them; false for any other name.
bool parseLeafWeighting(const std::string& name, LeafWeighting& weighting);
// The name parseLeafWeighting reads back as `weighting`.
const char* leafWeightingName(LeafWeighting weighting);

struct LeafCellRule {
  LeafWeighting weighting = LeafWeighting::Affine;
  int discretisation = 100;  // at least 1
  int minCells = 1;          // at least 1; proportional only
};

// The least and greatest weight among the leaves (out-degree 0) of g.
void leafWeightRange(const Graph* g, const DoubleProperty* weights, double& minS, double& maxS);

// The number of dummy leaves of a leaf of weight w (promises 1 to 3).
long long dummyLeafCount(double w, double minS, double maxS, const LeafCellRule& rule);

unsigned long long weightedLeafCount(const Graph* g, const DoubleProperty* weights, const LeafCellRule& rule);

// What mapFootprint measures. The constants are fitted on the peak
// resident size (/usr/bin/time) of maps from 100 to 880,000 cells: stars of
// 1 to 7 cells a leaf, random trees, a two-leaf tree of discretisation
// 800,000 and a single-child chain 3,000 deep drawn level by level. Their
// grids had 6 to 7 nodes a cell before the bands, and a band of c cells
// 12 c nodes for a few cells, 19 to 20 c^0.56 for more; the estimate takes
// 7 nodes a cell and the lesser of 12 c and 20 c^0.56 a band, and 650
// bytes a node and 64 MiB. The bytes were 900 while a grid held 660 to 760
// a node at the peak; with the edge lists in shared blocks and the
// relaxation's finest level kept compact, the command's peaks fell to 54 to
// 59% of that estimate (random trees of 30,000 and 120,000 nodes, a scan
// of /usr/include/eigen3, two leaves at discretisation 300,000), so the
// estimate lies above them by 23 to 42%. Glyph data (the plugin's
// "glyphs", which the command turns off) is not counted.
struct MapFootprint {
  unsigned long long cells = 0;  // leaves after weighting
  double cellNodes = 0;          // grid nodes of the cells and the filler rings
  double bandNodes = 0;          // grid nodes the border bands add
  double bytes = 0;              // the estimated peak
};

MapFootprint mapFootprint(const Graph* g, const DoubleProperty* weights, const LeafCellRule& rule);

int largestDiscretisation(const Graph* g, const DoubleProperty* weights, const LeafCellRule& rule,
                          unsigned long long budget);

}  // namespace orv

#endif
