#include "plugin/maplayout.h"
namespace orv {
void MapLayout::labelize() {}  // stub
}
