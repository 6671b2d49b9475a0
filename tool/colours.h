// Colour schemes: one fill colour per node of the map.
//
//  - branchColours: one hue per top-level region (a child of the root),
//    from the Okabe-Ito palette, which colour-blind readers can tell apart;
//    top-level regions that touch (share an outline point) or follow each
//    other among the root's children get different hues whenever the seven
//    hues allow it. Deeper regions of a branch are lighter, and siblings
//    differ slightly in lightness. The root is a light grey.
//  - plainColours: white everywhere (--colour none).
//  - viewColours: the "viewColor" property the run wrote (--colour depth).
// Every function returns exactly one colour per tree node and is
// deterministic.
#ifndef TESSAREA_TOOL_COLOURS_H
#define TESSAREA_TOOL_COLOURS_H

#include <string>
#include <vector>

#include "host/geometry.h"
#include "tool/map.h"

namespace tessarea {

std::vector<orv::Color> branchColours(const MapData& map);
std::vector<orv::Color> plainColours(const MapData& map);
std::vector<orv::Color> viewColours(const MapData& map);

// The top-level hue of each node: an index into the palette, or kNone for
// the root (exposed for tests: touching top-level regions differ).
std::vector<uint32_t> branchHues(const MapData& map);

// `c` mixed with black, `amount` in [0, 1]; alpha kept.
orv::Color darker(orv::Color c, double amount = 0.35);
// "#rrggbb".
std::string hexColour(orv::Color c);

}  // namespace tessarea

#endif
