#include "plugin/maplayout.h"
namespace orv {
void MapLayout::closeHull() {}  // stub
void MapLayout::triangulate() {}  // stub
void MapLayout::relaxGrid() {}  // stub
}
