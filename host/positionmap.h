// The lookup of grid nodes by 2-D position that the map stages share.
//
// MapVecNode finds a position's node under the tolerant identity of points
// (the tolerance of host/geometry.h), the node entered first at a position
// answering for it (host/positionindex.h). mapN[p] = n sets the node of p's
// position, keeping the key it was first entered with; find(p) looks up.
#ifndef ORV_POSITIONMAP_H
#define ORV_POSITIONMAP_H

#include "host/geometry.h"
#include "host/graph.h"
#include "host/positionindex.h"

namespace orv {

using MapVecNode = PositionIndex<Vec2f, node>;

}  // namespace orv

#endif
