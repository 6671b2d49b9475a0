// The map as a raster picture: the SVG's picture (writers.h) drawn with
// cairo into a PNG, and the picture rules the raster writers share.
//
// Guarantees:
//  1. PictureFrame is the SVG's page: `width` pixels wide, a margin of 2 %
//     of the width all round, the map's bounding box scaled to fit the width,
//     the height following the map's aspect, y up in the map and down on the
//     page. A pixel of a PNG at `dpi` is 96 / dpi page pixels.
//  2. The picture, in drawing order: every region filled with its colour and
//     stroked (#333, thinner with depth), parents before children; the border
//     bands ("viewTriangles") in the darker shade of their region's fill;
//     the outlines of inner regions (#222), deepest first; the labels the
//     SVG draws, placed by placeMapLabels (labelplace.h) and drawn in its
//     styles. The page behind the map is white.
//  3. Text from the data is drawn as text: invalid UTF-8 and control
//     characters become U+FFFD, nothing in a name is interpreted.
#ifndef TESSAREA_TOOL_PNG_WRITER_H
#define TESSAREA_TOOL_PNG_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "host/geometry.h"
#include "tool/map.h"
#include "tool/writers.h"

namespace tessarea {

struct PictureFrame {
  double scale = 1, minX = 0, maxY = 0, margin = 0;
  int width = 0, height = 0;
  PictureFrame(const orv::BoundingBox& box, int pageWidth);
  double x(float mapX) const { return margin + (double(mapX) - minX) * scale; }
  double y(float mapY) const { return margin + (maxY - double(mapY)) * scale; }
};

// Stroke widths in page pixels: a region's own outline at depth d is drawn
// with strokeWidth(d + 1), an inner region's outline on top with
// strokeWidth(d).
double strokeWidth(uint32_t depth);

// Node n's label before placement, as the interactive page reads it: the label path in map coordinates,
// turned to read left to right, and its font size in page pixels. False
// (and nothing set) when n has no label path of two points, an empty name,
// a label smaller than `minPx` page pixels, or is the root of a tree with
// more than one node.
bool labelLine(const MapData& map, uint32_t n, const PictureFrame& frame, std::vector<orv::Coord>& path,
               double& fontPx, double minPx = kMinLabelPx);

// Nodes in pre-order, stably sorted deepest first.
std::vector<uint32_t> deepestFirst(const MapData& map);

// Why a PNG `width` page pixels wide at `dpi` cannot be made, or nothing:
// known before the layout from its width alone, which cairo takes up to
// 32767 pixels; and its picture, at 4 bytes a pixel over the square a map
// about fills (they are 0.6 to 1.2 times as tall as wide), must take at
// most half of the machine's physical memory.
std::string pngSizeProblem(int width, int dpi);

// The PNG file of the picture, round(width * dpi / 96) pixels wide. Throws
// FileError when cairo cannot make an image of that size (more than 32767
// pixels on a side, or no memory for it).
std::string pngImage(const MapData& map, const std::vector<orv::Color>& fill, int width, int dpi);

}  // namespace tessarea

#endif
