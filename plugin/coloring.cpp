#include "plugin/maplayout.h"
namespace orv {
void MapLayout::dfsColoring(Graph*, node, const Color&, std::vector<Color>, double) {}  // stub
}
