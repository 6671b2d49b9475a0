#include "plugin/glyph.h"
#include "plugin/maplayout.h"
namespace orv {
Coord centroid(const std::vector<Coord>&, double& area) { area = 0; return {}; }  // stub
void prepareGlyphData(Graph*) {}  // stub
void MapLayout::sizeAndCentroid() {}  // stub
}
