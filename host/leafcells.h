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

int largestDiscretisation(const Graph* g, const DoubleProperty* weights, const LeafCellRule& rule,
                          unsigned long long budget);

}  // namespace orv

#endif
