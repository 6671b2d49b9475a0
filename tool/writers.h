// Writers: the finished map as SVG, GeoJSON and layout JSON.
//
// Every writer appends its document to `out`, handing it on in pieces as
// it goes (see sink.h), visits nodes in a fixed order with explicit stacks
// (any depth), prints numbers in a locale-free form and text from the data
// escaped and as valid UTF-8, so that the same map always gives the same
// bytes. Geometry that is missing or not finite
// is left out (see map.h); the node itself is still written.
#ifndef TESSAREA_TOOL_WRITERS_H
#define TESSAREA_TOOL_WRITERS_H

#include <string>
#include <vector>

#include "host/geometry.h"
#include "tool/map.h"
#include "tool/sink.h"

namespace tessarea {

// SVG, `width` pixels wide, the height following the map's aspect (y up in
// the map, down on the page). In order: one <path class="region"> per node
// (id "r<index>", a <title> with name, weight and share of the parent),
// parents before children; the border bands ("viewBorderPolygon") in a
// darker shade of their region's fill; the outlines of inner regions,
// deepest first and thicker near the root; every stroke and band follows
// the region's size on the page (outlineWidth in png_writer.h); the labels, as text along the
// label path, sized to fit and deepest first so that top-level names lie on
// top, the names of inner regions lighter than those of leaves. A label
// smaller than kMinLabelPx pixels is left out; the root's name, when the
// root has children, is the document's <title> rather than a label over
// the whole map.
// With `smooth`, region fills and outlines follow smooth.h's curves.
constexpr double kMinLabelPx = 6.0;
void writeSvg(const MapData& map, const std::vector<orv::Color>& fill, int width, TextSink& out,
              bool smooth = false);

// RFC 7946 GeoJSON: a FeatureCollection with, per node, a Feature with its
// id, a Polygon (closed ring, exterior counter-clockwise; null when the node
// has no outline of three distinct points) and properties name, parent,
// depth, leaf, weight, chain for a merged chain (see appendNodeFields) and
// area (of the written ring, in its units); and per
// label path a LineString Feature with properties kind "label", node, name
// and size. Unless `raw`, coordinates are scaled, aspect kept, to fit
// [-170, 170] x [-80, 80] and rounded to 7 decimals.
void writeGeoJson(const MapData& map, bool raw, TextSink& out);

// {"format": "tessarea-layout", "version": 1, "nodes": [...]}: per node in
// input order its id, name, parent, depth, leaf, weight, chain for a merged
// chain (see appendNodeFields), and "properties":
// every property of the run's catalogue that holds a value for the node,
// under its property name; points as [x, y, z], sizes as [w, h, d], colours
// as [r, g, b, a]. Floats are written so that they read back exactly.
void writeLayoutJson(const MapData& map, TextSink& out);

// The names of the catalogue properties writeLayoutJson looks for, in the
// order it writes them.
const std::vector<std::string>& layoutPropertyNames();

// Node n's id as JSON: its input id as a string, or its index as a number.
void appendNodeId(std::string& out, const InputTree& tree, uint32_t n);
// The members "name", "parent" (an id, null for the root), "depth", "leaf"
// and "weight" of node n, without braces, and "chain" when n stands for a
// merged chain (chains.h): the ids of the merged input nodes, top-down, as
// appendNodeId writes them (a node without an input id by its number in
// the input).
void appendNodeFields(std::string& out, const MapData& map, uint32_t n);

}  // namespace tessarea

#endif
