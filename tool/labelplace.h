// Label placement for the pictures: which region names the SVG and the PNG
// draw, where along their label paths and how large. Both writers draw
// exactly the labels placeMapLabels returns, so the two pictures show the same
// names in the same places; the interactive page applies the same rules.
//
// The rules:
//  1. Candidates: every region with a label path of two points or more and
//     a name that is not blank, but the root of a tree with more than one
//     node (its name titles the picture). The path is taken in page pixels,
//     each point rounded to 1/100 px as the SVG writes it, and turned to run
//     left to right (reversed when its last point lies left of its first),
//     so that no label reads upside down.
//  2. Text: the name with invalid UTF-8 and control characters as U+FFFD and
//     runs of white space as one blank, trimmed (browsers collapse them so).
//     A group label (a region with children) is written in capitals (of the
//     small letters of Latin-1, Latin Extended-A, Greek and Cyrillic) with
//     kGroupSpacing em between letters; a leaf's label is the plain name.
//     Letter spacing is left out between two letters of right-to-left runs
//     (their scripts have no capitals, and Arabic letters join).
//  3. Glyph boxes: one per glyph cluster of the shaped text (shaping.h: in
//     visual order, left-to-right runs without kerning, so one cluster per
//     code point there), as wide as its advance and as high as the font's
//     ascent plus descent, centred on the path: each box is centred at the
//     point of the path halfway along its advance and turned to the path's
//     direction there (how an SVG text path sets its glyphs).
//  4. Size: at most the plugin's label size ("viewLabelPathsSize" / 0.6 in
//     page pixels, the size that gives characters as wide as the label's
//     strip), for a group label kGroupScale of that so that the names of
//     its children find room beside it, and at most the size at which the
//     whole text fits the path's length, so no glyph runs past the path's
//     ends.
//  5. Priority: shallower regions first, then the larger outline area, then
//     the smaller node id.
//  6. A label is placed only where every glyph box stays inside its own
//     region's outline (crosses none of its edges; the path lies inside the
//     region) and overlaps no box of a label placed before it, boxes kept
//     kLabelGap px apart. A label that does not fit first slides along its
//     path (centred, then in eighths of the free length towards either end,
//     nearer positions first), then shrinks by kShrink steps down to
//     kMinLabelPx (writers.h) and slides again; when nothing fits it is left
//     out.
//  7. Deterministic: the same candidates and metrics give the same labels in
//     the same order (the order of placement).
// Cost: O(n log n) for n candidates plus, per candidate tried, its glyphs
// times the outline edges near its path and the placed boxes near it (a
// uniform grid over the page).
#ifndef TESSAREA_TOOL_LABELPLACE_H
#define TESSAREA_TOOL_LABELPLACE_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tool/map.h"
#include "tool/png_writer.h"
#include "tool/shaping.h"

typedef struct _cairo cairo_t;

namespace tessarea {

constexpr double kGroupSpacing = 0.12;  // em between the letters of a group label
constexpr double kGroupScale = 0.55;    // a group label's largest size, of the plugin's
constexpr double kShrink = 0.85;        // one step down in font size
constexpr double kLabelGap = 0.5;       // px between the glyph boxes of two labels

// How both pictures draw labels: a leaf's name plain in kLeafInk; a group's
// lighter, in kGroupInk at kGroupOpacity over a white halo (a stroke of
// kHaloEm em at kHaloOpacity), as a country's name reads apart from a town's.
constexpr int kLeafInk = 0x1a, kGroupInk = 0x4a;
constexpr double kGroupOpacity = 0.85, kHaloOpacity = 0.6, kHaloEm = 0.14;

// Font metrics in em: every measured text shaped; any other text one
// cluster per code point, each `fallback` wide and without glyphs.
struct GlyphMetrics {
  double ascent = 0.8, descent = 0.2, fallback = 0.6;
  std::unordered_map<std::string, Shaped> shaped;
  Shaped shape(const std::string& text) const;
};

// Sets the label font options on `cr`: metrics unhinted so that advances
// scale with the size (as in a browser). The face is set per glyph, from a
// FontChooser (fonts.h).
void selectLabelFont(cairo_t* cr);

// The metrics of the pictures' label font (the faces the PNG draws with:
// each run from the first font of FontChooser that holds its code points,
// ascent and descent from the main face): every text of `texts` shaped
// (shaping.h), without hinting, so that they hold at any size.
GlyphMetrics labelFontMetrics(const std::vector<std::string>& texts);

struct PagePoint {
  double x, y;
};

// One region's label before placement (rule 1): `path` in page pixels, left
// to right; `outline` the region's ring in page pixels; `area` its area;
// `maxPx` the largest font size the plugin's label size allows.
struct LabelCandidate {
  uint32_t node = 0, depth = 0;
  bool group = false;
  double area = 0, maxPx = 0;
  std::string text;  // as drawn (rule 2)
  std::vector<PagePoint> path, outline;
};

// One glyph cluster of a placed label.
struct PlacedGlyph {
  std::string text;               // the code points it stands for, UTF-8
  double x, y, angle;             // centre on the path (page px), direction (radians, y down)
  double width;                   // advance in px
  uint32_t face = 0;              // FontChooser index of its font
  uint32_t first = 0, count = 0;  // its glyphs in PlacedLabel::shapes
};

// A label as both writers draw it: `text` at `fontPx` along `path`, from
// `offset` px after its start, taking `length` px of it (letter spacing
// included), cluster by cluster as `glyphs` say, with the glyph ids and
// offsets of `shapes`.
struct PlacedLabel {
  uint32_t node = 0;
  bool group = false;
  double fontPx = 0, offset = 0, length = 0;
  std::string text;
  std::vector<PagePoint> path;
  std::vector<PlacedGlyph> glyphs;
  std::vector<ShapedGlyph> shapes;
};

// Rule 2: the text of node n's label, or "" when it has none.
std::string labelText(const std::string& name, bool group);

// Rules 5 to 7 over `candidates` (consumed).
std::vector<PlacedLabel> placeLabels(std::vector<LabelCandidate> candidates, const GlyphMetrics& metrics);

// Rules 1 to 7 for the map drawn in `frame`, with the label font's metrics.
std::vector<PlacedLabel> placeMapLabels(const MapData& map, const PictureFrame& frame);

}  // namespace tessarea

#endif
