// The map as one self-contained interactive HTML page.
//
// Guarantees:
//  1. The page holds everything it needs: the style sheet, the map data and
//     the script are inline, and its Content-Security-Policy forbids every
//     request (no network, no other file) but the in-memory blob: script of
//     its own drawing worker, so opening it from disk works offline and
//     loads nothing.
//  2. It shows the picture of png_writer.h (the SVG's picture): the same
//     frame, fills, border bands and strokes, on a <canvas>, with labels
//     placed for each view by the SVG's rules, and lets a person pan, zoom,
//     hover, click down the tree, go back up by the breadcrumbs and search
//     names (viewer/viewer.js says how).
//  3. Text from the data is text: names are JSON strings inside a
//     <script type="application/json"> element with every '<', '>' and '&'
//     written as a \u escape, so no name can end the element or open markup,
//     and the script puts them on the page only as text (never as HTML).
//  4. The same map gives the same bytes.
//
// The data element ("tessarea-map") holds one JSON object:
//   format "tessarea-viewer", version 1;
//   width, height: the page frame in page pixels (PictureFrame);
//   minLabelPx: the smallest label shown, in screen pixels;
//   title: the root's name; root: the root's index; count: the node count;
//   names[n]: node n's name (its id when the name is empty);
//   parent[n]: its parent's index, -1 for the root;
//   preorder: the node indices in drawing order (parents first);
//   weight[n]: its weight as drawn (null when not finite);
//   grouped: per group leaf (aggregate.h), under its index, the names of
//     the leaves it stands for;
//   fill, band: 8 hex digits (rrggbbaa) per node: its fill and band colour;
//   label[n]: its label's font size in page pixels, 0 for none; a label
//     too small to read at the first view keeps its size (the page shows
//     it when the zoom makes it at least minLabelPx);
//   quantum: the page pixels of one coordinate step;
//   geometry: base64 of, per node in index order, three point lists, each a
//     LEB128 count followed by the points: the outline (closed), the inner
//     ring of the border band (closed; the band is the area between outline
//     and ring) and the label path (reading left to right). A point is two
//     zigzag LEB128 steps (x, then y, page pixels / quantum, y down), each
//     the difference to the previous point of the whole stream (from 0, 0).
#ifndef TESSAREA_TOOL_HTML_WRITER_H
#define TESSAREA_TOOL_HTML_WRITER_H

#include <string>
#include <vector>

#include "host/geometry.h"
#include "tool/map.h"

namespace tessarea {

// Appends the page to `out`; `width` is the page frame's width in pixels
// (--width), `fill` one colour per node.
void writeHtml(const MapData& map, const std::vector<orv::Color>& fill, int width, std::string& out);

}  // namespace tessarea

#endif
