#include "plugin/maplayout.h"
namespace orv {
void MapLayout::buildGrid() {}  // stub
void MapLayout::expandgrid(Graph*) {}  // stub
}
