// Checks on what the tessarea command reads and writes, the ones a user
// would notice, shared by the fuzz targets and the robustness tests. Each
// returns the problems it found, one line each (at most a few dozen); an
// empty list means the check passed.
//
//  1. treeProblems: the readers' promises on an InputTree (tool/tree.h).
//  2. svgProblems, layoutProblems, geoJsonProblems, htmlProblems,
//     pngProblems: each output parses as its format says (XML well-formed;
//     JSON strict, valid UTF-8 included), shows every node of the tree once
//     and nothing more, and carries every name as text: a name that is
//     plain (see plainText) reads back exactly, so no name can have opened
//     markup or ended a script.
//  3. layoutMapProblems: the map validator (tests/support/map_check.h) run
//     on a map rebuilt from its layout JSON alone: regions simple, in our
//     orientation, children adding up to the inside of their parent's ring,
//     siblings apart, every child's outline inside or on its parent's ring,
//     bands between ring and outline, label paths inside their region and
//     on every region of six points or more, and, when the map carries
//     glyph data, the glyph frame.
#ifndef TESSAREA_FUZZ_CHECKS_H
#define TESSAREA_FUZZ_CHECKS_H

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tool/tree.h"

namespace output_check {

using Problems = std::vector<std::string>;

// Valid UTF-8 without control characters: text every output keeps as it is.
bool plainText(std::string_view s);

// The name an output shows for node n: its name, or its id when the name is
// empty (InputTree::displayId).
std::string shownName(const tessarea::InputTree& tree, uint32_t n);

Problems treeProblems(const tessarea::InputTree& tree);

// One <path class="region"> per node, the title of region "r<n>" starting
// with node n's shown name when that is plain.
Problems svgProblems(const std::string& svg, const tessarea::InputTree& tree);

// {"format": "tessarea-layout", ...} with one entry per node in index
// order: its id, name (when plain), parent, leaf flag and merged chain as
// the tree has them. `parsed` receives the document when it parses, with only the
// properties layoutMapProblems reads.
Problems layoutProblems(const std::string& text, const tessarea::InputTree& tree,
                        nlohmann::json* parsed = nullptr);

// A FeatureCollection with one Feature per node (names as in the tree when
// plain, chains as in the tree), every ring closed and every position finite; unless `raw`,
// positions within [-170, 170] x [-85.0511, 85.0511] (the Web Mercator limit).
Problems geoJsonProblems(const std::string& text, const tessarea::InputTree& tree, bool raw);

// The page's map data element holds no '<' at all (so nothing in it can
// end the element), parses as JSON, and lists every node's shown name.
Problems htmlProblems(const std::string& html, const tessarea::InputTree& tree);

// A PNG file: its signature and an IHDR of `width` pixels.
Problems pngProblems(const std::string& png, int width);

// The map validator on the map that a layout JSON describes.
Problems layoutMapProblems(const nlohmann::json& layout);

// The problems as one text, a line each.
std::string lines(const Problems& problems);

}  // namespace output_check

#endif
