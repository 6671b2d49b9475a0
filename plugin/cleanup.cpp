#include "plugin/maplayout.h"
namespace orv {
void MapLayout::cleanup() {}  // stub
}
