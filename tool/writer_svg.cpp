// SVG (see writers.h).
#include <algorithm>
#include <cmath>
#include <string_view>

#include "tool/colours.h"
#include "tool/labelplace.h"
#include "tool/png_writer.h"
#include "tool/text.h"
#include "tool/writers.h"

namespace tessarea {

namespace {

// Page coordinates of the picture's frame, two decimals.
void point(std::string& out, const PictureFrame& frame, const orv::Coord& c) {
  appendFixed(out, frame.x(c.x), 2);
  out += ',';
  appendFixed(out, frame.y(c.y), 2);
}

// "M p L p ... Z" for a closed ring, without Z for an open path.
void path(std::string& out, const PictureFrame& frame, const orv::Coord* pts, size_t count, bool closed) {
  for (size_t i = 0; i < count; ++i) {
    out += i ? "L" : "M";
    point(out, frame, pts[i]);
  }
  if (closed && count) out += 'Z';
}

void fillAttributes(std::string& out, orv::Color c) {
  out += " fill=\"" + hexColour(c) + "\"";
  if (c.a != 255) {
    out += " fill-opacity=\"";
    appendFixed(out, c.a / 255.0, 3);
    out += '"';
  }
}

// A parent's name as its children's titles quote it: whole while at most
// kMaxPathId bytes, else its last ones (from a character's start) after an
// ellipsis. Each child quotes its parent, so a merged chain's whole path in
// every one of them would make the SVG grow with children times depth.
void appendParentName(std::string& out, std::string_view name) {
  if (name.size() > kMaxPathId) {
    size_t cut = name.size() - kMaxPathId;
    while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) ++cut;
    out += "\xE2\x80\xA6";
    name.remove_prefix(cut);
  }
  appendXml(out, name);
}

void title(std::string& out, const MapData& map, uint32_t n) {
  const InputTree& t = map.tree;
  out += "<title>";
  appendXml(out, t.name[n].empty() ? t.displayId(n) : t.name[n]);
  out += " \xE2\x80\x94 weight ";
  appendShortest(out, map.weight[n]);
  if (t.parent[n] != kNone) {
    double whole = map.weight[t.parent[n]];
    out += " (";
    appendFixed(out, whole > 0 ? 100.0 * map.weight[n] / whole : 0.0, 1);
    out += "% of ";
    const uint32_t p = t.parent[n];
    appendParentName(out, t.name[p].empty() ? t.displayId(p) : t.name[p]);
    out += ')';
  }
  if (t.isGroup(n)) {
    out += ':';
    for (const GroupedLeaf& g : t.grouped[n]) {
      out += &g == &t.grouped[n].front() ? " " : ", ";
      appendXml(out, g.shown());
    }
  }
  out += "</title>";
}

}  // namespace

void writeSvg(const MapData& map, const std::vector<orv::Color>& fill, int width, TextSink& sink) {
  std::string& out = sink.text();
  const InputTree& t = map.tree;
  const PictureFrame page(map.bounds(), width);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
         std::to_string(page.width) + "\" height=\"" + std::to_string(page.height) + "\" viewBox=\"0 0 " +
         std::to_string(page.width) + " " + std::to_string(page.height) + "\">\n";
  out +=
      "<style>.region{stroke:#333;stroke-linejoin:round}.outline{fill:none;stroke:#222;stroke-linejoin:round}"
      ".label{font-family:sans-serif;font-kerning:none;font-variant-ligatures:none;white-space:pre;"
      "dominant-baseline:central;fill:" +
      hexColour({kLeafInk, kLeafInk, kLeafInk}) +
      "}.label.group{fill:" + hexColour({kGroupInk, kGroupInk, kGroupInk}) + ";fill-opacity:";
  appendFixed(out, kGroupOpacity, 2);
  out += ";stroke:#fff;stroke-opacity:";
  appendFixed(out, kHaloOpacity, 2);
  out += ";stroke-width:";
  appendFixed(out, kHaloEm, 2);
  out += "em;paint-order:stroke}</style>\n<title>";
  appendXml(out, t.name[t.root].empty() ? t.displayId(t.root) : t.name[t.root]);
  out += "</title>\n";

  out += "<g id=\"regions\">\n";
  for (uint32_t n : map.preorder) {
    const auto& ring = map.outline(n);
    out += "<path id=\"r" + std::to_string(n) + "\" class=\"region\" d=\"";
    path(out, page, ring.data(), ring.size(), true);
    out += '"';
    fillAttributes(out, fill[n]);
    out += " stroke-width=\"";
    appendFixed(out, strokeWidth(map.depth[n] + 1), 2);
    out += "\">";
    title(out, map, n);
    out += "</path>\n";
    sink.spill();
  }
  out += "</g>\n<g id=\"bands\">\n";
  for (uint32_t n : map.preorder) {
    const auto& tri = map.band(n);
    if (tri.size() < 3) continue;
    out += "<path class=\"band\" d=\"";
    for (size_t k = 0; k + 2 < tri.size(); k += 3) path(out, page, &tri[k], 3, true);
    out += '"';
    fillAttributes(out, darker(fill[n]));
    out += "/>\n";
    sink.spill();
  }
  out += "</g>\n<g id=\"outlines\">\n";
  const std::vector<uint32_t> deepFirst = deepestFirst(map);
  for (uint32_t n : deepFirst) {
    const auto& ring = map.outline(n);
    if (t.isLeaf(n) || ring.size() < 3) continue;
    out += "<path class=\"outline\" d=\"";
    path(out, page, ring.data(), ring.size(), true);
    out += "\" stroke-width=\"";
    appendFixed(out, strokeWidth(map.depth[n]), 2);
    out += "\"/>\n";
    sink.spill();
  }
  out += "</g>\n<g id=\"labels\">\n";
  for (const PlacedLabel& label : placeMapLabels(map, page)) {
    const std::string id = "p" + std::to_string(label.node);
    out += "<path id=\"" + id + "\" fill=\"none\" d=\"";
    for (size_t i = 0; i < label.path.size(); ++i) {
      out += i ? "L" : "M";
      appendFixed(out, label.path[i].x, 2);
      out += ',';
      appendFixed(out, label.path[i].y, 2);
    }
    out += label.group ? "\"/><text class=\"label group\" font-size=\""
                       : "\"/><text class=\"label\" font-size=\"";
    appendFixed(out, label.fontPx, 3);
    out += "\"><textPath href=\"#" + id + "\" xlink:href=\"#" + id + "\" startOffset=\"";
    appendFixed(out, label.offset, 3);
    // The text takes exactly the length it was placed for, whichever font
    // the viewer has: spread letters for a group, scaled glyphs otherwise.
    out += "\" textLength=\"";
    appendFixed(out, label.length, 3);
    out += label.group ? "\" lengthAdjust=\"spacing\">" : "\" lengthAdjust=\"spacingAndGlyphs\">";
    appendXml(out, label.text);
    out += "</textPath></text>\n";
    sink.spill();
  }
  out += "</g>\n</svg>\n";
}

}  // namespace tessarea
