#include "plugin/maplayout.h"
namespace orv {
void MapLayout::leavesContourBuilding(Graph*) {}  // stub
void MapLayout::restoreOrdersAndMerge() {}  // stub
void MapLayout::dfsMerging(Graph*, node) {}  // stub
void MapLayout::checkAllPolygons() {}  // stub
bool MapLayout::checkPolygon(const std::vector<Coord>&) const { return true; }
}
