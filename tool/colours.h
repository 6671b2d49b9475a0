// Colour schemes: one fill colour per node of the map.
//
//  - branchColours: one fill per top-level region (a child of the root),
//    from fillPalette(), chosen by a colouring of the regions' adjacency:
//    top-level regions that touch (share an outline point, as the plugin's
//    neighbours share exact vertex coordinates) or follow each other among
//    the root's children get fills at least kNeighbourDeltaE apart whenever
//    the palette allows it (ten regions meeting at one point still do);
//    paler fills are used only where the strongest seven cannot keep
//    neighbours apart, and fills of a strength are used about equally.
//    Deeper regions are tints of their parent's fill, lighter by
//    level, siblings a step apart. The root is a light grey.
//  - plainColours: white everywhere (--colour none).
//  - viewColours: the "viewColor" property the run wrote (--colour depth).
// Every function returns exactly one colour per tree node and is
// deterministic. branchColours costs O(P log P) for the P outline points
// of the map.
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

// The top-level fill of each node: an index into fillPalette(), or kNone
// for the root (exposed for tests: touching top-level regions differ).
std::vector<uint32_t> branchHues(const MapData& map);

// The fills top-level regions take: Okabe and Ito's colour-blind-safe hues
// (without black) lightened for fills at three strengths, the strongest
// first.
const std::vector<orv::Color>& fillPalette();

// CIE76 colour difference: the distance of a and b in CIELAB (sRGB, D65).
double deltaE(orv::Color a, orv::Color b);
// Touching top-level regions are at least this far apart (CIE76): clearly
// different colours at a glance.
constexpr double kNeighbourDeltaE = 20;

// `c` mixed with black, `amount` in [0, 1]; alpha kept.
orv::Color darker(orv::Color c, double amount = 0.35);
// "#rrggbb".
std::string hexColour(orv::Color c);

}  // namespace tessarea

#endif
