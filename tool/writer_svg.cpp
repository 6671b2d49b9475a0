// SVG (see writers.h).
#include <algorithm>
#include <cmath>

#include "tool/colours.h"
#include "tool/fonts.h"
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
    appendXml(out, t.name[p].empty() ? t.displayId(p) : t.name[p]);
    out += ')';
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
      "<style>.region{stroke-linejoin:round}.outline{fill:none;stroke:#222;stroke-linejoin:round}"
      ".label{font-family:";
  out += kFontStack;
  out +=
      ";fill:#1a1a1a;stroke:#fff;stroke-opacity:0.7;stroke-width:0.12em;"
      "paint-order:stroke;dominant-baseline:central}.label.group{fill:#000;fill-opacity:0.55;stroke:none}"
      "</style>\n<title>";
  appendXml(out, t.name[t.root].empty() ? t.displayId(t.root) : t.name[t.root]);
  out += "</title>\n";

  out += "<g id=\"regions\">\n";
  const std::vector<double> regionPx = regionPixels(map, page);
  for (uint32_t n : map.preorder) {
    const auto& ring = map.outline(n);
    out += "<path id=\"r" + std::to_string(n) + "\" class=\"region\" d=\"";
    path(out, page, ring.data(), ring.size(), true);
    out += '"';
    fillAttributes(out, fill[n]);
    out += " stroke=\"" + hexColour(regionStroke(fill[n])) + "\" stroke-width=\"";
    appendFixed(out, outlineWidth(strokeWidth(map.depth[n] + 1), regionPx[n]), 2);
    out += "\">";
    title(out, map, n);
    out += "</path>\n";
    sink.spill();
  }
  out += "</g>\n<g id=\"bands\">\n";
  const std::vector<bool> bands = shownBands(map, page, regionPx);
  for (uint32_t n : map.preorder) {
    const auto& tri = map.band(n);
    if (!bands[n]) continue;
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
    const double width = outlineWidth(strokeWidth(map.depth[n]), regionPx[n]);
    if (t.isLeaf(n) || ring.size() < 3 || width == 0) continue;
    out += "<path class=\"outline\" d=\"";
    path(out, page, ring.data(), ring.size(), true);
    out += "\" stroke-width=\"";
    appendFixed(out, width, 2);
    out += "\"/>\n";
    sink.spill();
  }
  out += "</g>\n<g id=\"labels\">\n";
  for (uint32_t n : deepFirst) {
    std::vector<orv::Coord> pts;
    double fontPx;
    if (!labelLine(map, n, page, pts, fontPx)) continue;
    const std::string id = "p" + std::to_string(n);
    out += "<path id=\"" + id + "\" fill=\"none\" d=\"";
    path(out, page, pts.data(), pts.size(), false);
    out += t.isLeaf(n) ? "\"/><text class=\"label\" font-size=\""
                       : "\"/><text class=\"label group\" font-size=\"";
    appendFixed(out, fontPx, 1);
    out += "\"><textPath href=\"#" + id + "\" xlink:href=\"#" + id +
           "\" startOffset=\"50%\" text-anchor=\"middle\">";
    appendXml(out, t.name[n]);
    out += "</textPath></text>\n";
    sink.spill();
  }
  out += "</g>\n</svg>\n";
}

}  // namespace tessarea
