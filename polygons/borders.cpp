#include "plugin/maplayout.h"
namespace orv {
void MapLayout::dfsExpand(Graph*, node, double) {}  // stub
}
