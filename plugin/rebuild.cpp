#include "plugin/maplayout.h"
namespace orv {
void MapLayout::recomputeCentersAndSizes() {}  // stub
void MapLayout::deleteDummyNodes() {}  // stub
}
