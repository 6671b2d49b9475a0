// orvane-core weighted height, also registered as the double algorithm
// "Weighted Depth" (category "Double"; see Graph::applyPropertyAlgorithm).
//
// Guarantees:
//  1. For every node of g: the greatest sum of edge weights along a directed
//     path from it down to a node without out-edges (0 at such a node). On a
//     rooted tree that is the weighted height of the node's subtree.
//  2. Edge weights are the values of the double property "dist" visible from
//     g when there is one (it is not created), else 1 per edge.
//  3. Iterative (no recursion), O(nodes + edges) of g. Only node values of
//     `depth` for nodes of g are written.
//  4. A graph with a directed cycle has no such heights: false, and nothing
//     is written.
#ifndef ORV_WEIGHTEDDEPTH_H
#define ORV_WEIGHTEDDEPTH_H

#include "host/graph.h"
#include "host/property.h"

namespace orv {

bool weightedDepth(const Graph* g, DoubleProperty* depth);

}  // namespace orv

#endif
