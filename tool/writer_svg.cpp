// SVG (see writers.h).
#include <algorithm>
#include <cmath>

#include "tool/colours.h"
#include "tool/text.h"
#include "tool/writers.h"

namespace tessarea {

namespace {

// Map coordinates to page pixels: y flipped, a margin all round.
struct Page {
  double scale = 1, minX = 0, maxY = 0, margin = 0;
  int width = 0, height = 0;
  Page(const orv::BoundingBox& box, int w) : width(w) {
    margin = 0.02 * w;
    if (!box.isValid()) {
      height = w;
      return;
    }
    double bw = double(box.max.x) - box.min.x, bh = double(box.max.y) - box.min.y;
    double extent = std::max(bw, bh);
    scale = extent > 0 ? (w - 2 * margin) / (bw > 0 ? bw : extent) : 1;
    minX = box.min.x;
    maxY = box.max.y;
    height = int(std::ceil(bh * scale + 2 * margin));
  }
  void point(std::string& out, const orv::Coord& c) const {
    appendFixed(out, margin + (double(c.x) - minX) * scale, 2);
    out += ',';
    appendFixed(out, margin + (maxY - double(c.y)) * scale, 2);
  }
  // "M p L p ... Z" for a closed ring, without Z for an open path.
  void path(std::string& out, const orv::Coord* pts, size_t count, bool closed) const {
    for (size_t i = 0; i < count; ++i) {
      out += i ? "L" : "M";
      point(out, pts[i]);
    }
    if (closed && count) out += 'Z';
  }
};

double strokeWidth(uint32_t depth) { return std::max(0.3, 2.4 * std::pow(0.6, double(depth))); }

void fillAttributes(std::string& out, orv::Color c) {
  out += " fill=\"" + hexColour(c) + "\"";
  if (c.a != 255) {
    out += " fill-opacity=\"";
    appendFixed(out, c.a / 255.0, 3);
    out += '"';
  }
}

// Nodes in pre-order, stably sorted deepest first.
std::vector<uint32_t> deepestFirst(const MapData& map) {
  std::vector<uint32_t> order = map.preorder;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return map.depth[a] > map.depth[b]; });
  return order;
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

double pathLength(const std::vector<orv::Coord>& pts) {
  double len = 0;
  for (size_t i = 1; i < pts.size(); ++i) len += std::hypot(double(pts[i].x) - pts[i - 1].x, double(pts[i].y) - pts[i - 1].y);
  return len;
}

// Counts characters, not bytes: a UTF-8 continuation byte adds none.
size_t characters(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

void writeSvg(const MapData& map, const std::vector<orv::Color>& fill, int width, std::string& out) {
  const InputTree& t = map.tree;
  const Page page(map.bounds(), width);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
         std::to_string(page.width) + "\" height=\"" + std::to_string(page.height) + "\" viewBox=\"0 0 " +
         std::to_string(page.width) + " " + std::to_string(page.height) + "\">\n";
  out += "<style>.region{stroke:#333;stroke-linejoin:round}.outline{fill:none;stroke:#222;stroke-linejoin:round}"
         ".label{font-family:sans-serif;fill:#1a1a1a;stroke:#fff;stroke-opacity:0.7;stroke-width:0.12em;"
         "paint-order:stroke;dominant-baseline:central}.label.group{fill:#000;fill-opacity:0.55;stroke:none}"
         "</style>\n<title>";
  appendXml(out, t.name[t.root].empty() ? t.displayId(t.root) : t.name[t.root]);
  out += "</title>\n";

  out += "<g id=\"regions\">\n";
  for (uint32_t n : map.preorder) {
    const auto& ring = map.outline(n);
    out += "<path id=\"r" + std::to_string(n) + "\" class=\"region\" d=\"";
    page.path(out, ring.data(), ring.size(), true);
    out += '"';
    fillAttributes(out, fill[n]);
    out += " stroke-width=\"";
    appendFixed(out, strokeWidth(map.depth[n] + 1), 2);
    out += "\">";
    title(out, map, n);
    out += "</path>\n";
  }
  out += "</g>\n<g id=\"bands\">\n";
  for (uint32_t n : map.preorder) {
    const auto& tri = map.band(n);
    if (tri.size() < 3) continue;
    out += "<path class=\"band\" d=\"";
    for (size_t k = 0; k + 2 < tri.size(); k += 3) page.path(out, &tri[k], 3, true);
    out += '"';
    fillAttributes(out, darker(fill[n]));
    out += "/>\n";
  }
  out += "</g>\n<g id=\"outlines\">\n";
  const std::vector<uint32_t> deepFirst = deepestFirst(map);
  for (uint32_t n : deepFirst) {
    const auto& ring = map.outline(n);
    if (t.isLeaf(n) || ring.size() < 3) continue;
    out += "<path class=\"outline\" d=\"";
    page.path(out, ring.data(), ring.size(), true);
    out += "\" stroke-width=\"";
    appendFixed(out, strokeWidth(map.depth[n]), 2);
    out += "\"/>\n";
  }
  out += "</g>\n<g id=\"labels\">\n";
  for (uint32_t n : deepFirst) {
    std::vector<orv::Coord> pts = map.labelPath(n);
    const size_t chars = characters(t.name[n]);
    // The root's region is the whole map: its name is the picture's title.
    if (pts.size() < 2 || chars == 0 || (n == t.root && !t.isLeaf(n))) continue;
    // A character is about 0.6 em wide: the plugin sized the label so that
    // its characters, each as wide as the label size, fit along the path.
    const double fontPx = std::min(map.labelSize(n) / 0.6, pathLength(pts) / (0.6 * double(chars))) * page.scale;
    if (!(fontPx >= kMinLabelPx)) continue;
    if (pts.back().x < pts.front().x) std::reverse(pts.begin(), pts.end());  // read left to right
    const std::string id = "p" + std::to_string(n);
    out += "<path id=\"" + id + "\" fill=\"none\" d=\"";
    page.path(out, pts.data(), pts.size(), false);
    out += t.isLeaf(n) ? "\"/><text class=\"label\" font-size=\"" : "\"/><text class=\"label group\" font-size=\"";
    appendFixed(out, fontPx, 1);
    out += "\"><textPath href=\"#" + id + "\" xlink:href=\"#" + id + "\" startOffset=\"50%\" text-anchor=\"middle\">";
    appendXml(out, t.name[n]);
    out += "</textPath></text>\n";
  }
  out += "</g>\n</svg>\n";
}

}  // namespace tessarea
