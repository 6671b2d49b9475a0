// Which points of a list have another one close by: the question a
// position index asks of every insertion, answered for a whole list at once
// on the pool, so that only the few crowded points need an index.
//
// What it promises:
//  1. crowdedPoints(points, reach) gives one flag per point. A point with
//     another point of the list within `reach` in x and in y (differences
//     formed in double) is flagged; a point flagged has another point within
//     reach in y and within 4 * reach in x. So an unflagged point is alone:
//     no other point lies within reach of it.
//  2. The flags depend on the points alone, not on the thread count.
// Cost: two sorts of the points (parallelSort) and two linear passes.
#ifndef TESSAREA_VORONOI_CROWDING_H
#define TESSAREA_VORONOI_CROWDING_H

#include <vector>

#include "host/geometry.h"

namespace orv {

std::vector<char> crowdedPoints(const std::vector<Vec2f>& points, double reach);

}  // namespace orv

#endif
