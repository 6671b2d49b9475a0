#include "plugin/maplayout.h"
namespace orv {
void MapLayout::geoDraw(node, Graph*, LayoutProperty*, int&) {}  // stub
}
