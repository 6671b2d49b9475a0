#include "plugin/maplayout.h"
namespace orv {
bool MapLayout::weightLeaves() { return true; }  // stub: replaced by the weighting stage
}
