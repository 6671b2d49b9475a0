// Leaf weighting: subtree sums of the weight property.
#ifndef TESSAREA_WEIGHTING_H
#define TESSAREA_WEIGHTING_H

#include "host/graph.h"

namespace orv {

// Writes into `sizes`, for n and every internal node below it in `tree`, the
// sum of its children's values (children summed in tree's out-neighbour
// order, after their own sums): each internal node ends with the sum of its
// leaves' weights. Leaves keep their values. Iterative: any depth.
void updateSize(Graph* tree, node n, DoubleProperty* sizes);

}  // namespace orv

#endif
