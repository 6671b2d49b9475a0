// The lookup of grid nodes by 2-D position that the map stages share.
//
// MapVecNode maps a position to its node under the tolerant order of VecLess
// (the tolerance of host/geometry.h).
#ifndef ORV_POSITIONMAP_H
#define ORV_POSITIONMAP_H

#include <map>

#include "host/geometry.h"
#include "host/graph.h"

namespace orv {

using MapVecNode = std::map<Vec2f, node, VecLess>;

}  // namespace orv

#endif
