#include "plugin/maplayout.h"
namespace orv {
void MapLayout::buildBorderTriangles() {}  // stub
}
