// SVG (see writers.h).
#include <algorithm>
#include <cmath>
#include <string_view>

#include "host/parallel.h"
#include "tool/colours.h"
#include "tool/fonts.h"
#include "tool/labelplace.h"
#include "tool/png_writer.h"
#include "tool/sink.h"
#include "tool/smooth.h"
#include "tool/text.h"
#include "tool/writers.h"

namespace tessarea {

namespace {

// The most bytes writePoint writes.
constexpr size_t kMostPointChars = 2 * kMostFixedChars + 1;

// A point of the map in page coordinates of the picture's frame, two
// decimals, "x,y" at p; returns the end. Numbers are gathered in a buffer
// and appended a few at a time: one append per number costs as much as
// writing it.
char* writePoint(char* p, const PictureFrame& frame, double x, double y) {
  p = writeFixed(p, frame.x(x), 2);
  *p++ = ',';
  return writeFixed(p, frame.y(y), 2);
}

// "M p L p L p Z" for each triangle of `tri` (three points each).
void triangles(std::string& out, const PictureFrame& frame, const std::vector<orv::Coord>& tri) {
  char buf[3 * (kMostPointChars + 1) + 1];
  for (size_t k = 0; k + 2 < tri.size(); k += 3) {
    char* p = buf;
    for (size_t i = 0; i < 3; ++i) {
      *p++ = i ? 'L' : 'M';
      p = writePoint(p, frame, tri[k + i].x, tri[k + i].y);
    }
    *p++ = 'Z';
    out.append(buf, size_t(p - buf));
  }
}

// An outline as SVG path data in page coordinates, two decimals.
class SvgOutline : public OutlineSink {
 public:
  SvgOutline(std::string& out, const PictureFrame& frame) : out_(out), frame_(frame) {}
  void move(MapPoint p) override { command('M', p); }
  void line(MapPoint p) override { command('L', p); }
  void quad(MapPoint c, MapPoint e) override {
    char buf[2 * kMostPointChars + 2];
    char* p = buf;
    *p++ = 'Q';
    p = writePoint(p, frame_, c.x, c.y);
    *p++ = ' ';
    p = writePoint(p, frame_, e.x, e.y);
    out_.append(buf, size_t(p - buf));
  }
  void close() override { out_ += 'Z'; }

 private:
  void command(char c, MapPoint at) {
    char buf[kMostPointChars + 1];
    char* p = buf;
    *p++ = c;
    p = writePoint(p, frame_, at.x, at.y);
    out_.append(buf, size_t(p - buf));
  }
  std::string& out_;
  const PictureFrame& frame_;
};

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

// The groups of regions, bands and outlines, in that order.
void writeShapes(const MapData& map, const std::vector<orv::Color>& fill, const PictureFrame& page,
                 bool smooth, TextSink& sink) {
  const InputTree& t = map.tree;
  sink.text() += "<g id=\"regions\">\n";
  const std::vector<double> regionPx = regionPixels(map, page);
  const OutlinePaths outlines(map, smooth), exact(map, false);
  appendInParts(sink, "regions", map.preorder.size(), [&](size_t i, std::string& text) {
    const uint32_t n = map.preorder[i];
    SvgOutline outlinePath(text, page);
    text += "<path id=\"r" + std::to_string(n) + "\" class=\"region\" d=\"";
    outlines.trace(n, outlinePath);
    text += '"';
    fillAttributes(text, fill[n]);
    text += " stroke=\"" + hexColour(regionStroke(fill[n])) + "\" stroke-width=\"";
    appendFixed(text, outlineWidth(strokeWidth(map.depth[n] + 1), regionPx[n]), 2);
    text += "\">";
    title(text, map, n);
    text += "</path>\n";
  });
  sink.text() += "</g>\n<g id=\"bands\">\n";
  const std::vector<bool> bands = shownBands(map, page, regionPx);
  appendInParts(sink, "bands", map.preorder.size(), [&](size_t i, std::string& text) {
    const uint32_t n = map.preorder[i];
    const auto& tri = map.band(n);
    if (!bands[n]) return;
    SvgOutline outlinePath(text, page);
    // A band follows the exact outline: within a smoothed one it is
    // clipped to it, so that no corner of it pokes out.
    // Where the curve bulges out of the exact outline, the band reaches it:
    // a second path, even-odd, fills the smoothed region outside the exact.
    const std::string id = std::to_string(n);
    if (smooth) {
      text += "<clipPath id=\"c" + id + "\"><use href=\"#r" + id + "\" xlink:href=\"#r" + id +
              "\"/></clipPath><path class=\"band\" clip-path=\"url(#c" + id +
              ")\" fill-rule=\"evenodd\" d=\"";
      outlines.trace(n, outlinePath);
      exact.trace(n, outlinePath);
      text += '"';
      fillAttributes(text, darker(fill[n]));
      text += "/>";
    }
    text +=
        smooth ? "<path class=\"band\" clip-path=\"url(#c" + id + ")\" d=\"" : "<path class=\"band\" d=\"";
    triangles(text, page, tri);
    text += '"';
    fillAttributes(text, darker(fill[n]));
    text += "/>\n";
  });
  sink.text() += "</g>\n<g id=\"outlines\">\n";
  const std::vector<uint32_t> deepFirst = deepestFirst(map);
  appendInParts(sink, "outlines", deepFirst.size(), [&](size_t i, std::string& text) {
    const uint32_t n = deepFirst[i];
    const double width = outlineWidth(strokeWidth(map.depth[n]), regionPx[n]);
    if (t.isLeaf(n) || map.outline(n).size() < 3 || width == 0) return;
    SvgOutline outlinePath(text, page);
    text += "<path class=\"outline\" d=\"";
    outlines.trace(n, outlinePath);
    text += "\" stroke-width=\"";
    appendFixed(text, width, 2);
    text += "\"/>\n";
  });
  sink.text() += "</g>\n";
}

}  // namespace

void writeSvg(const MapData& map, const std::vector<orv::Color>& fill, int width, TextSink& sink,
              bool smooth) {
  std::string& out = sink.text();
  const InputTree& t = map.tree;
  const PictureFrame page(map.bounds(), width);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
         std::to_string(page.width) + "\" height=\"" + std::to_string(page.height) + "\" viewBox=\"0 0 " +
         std::to_string(page.width) + " " + std::to_string(page.height) + "\">\n";
  out +=
      "<style>.region{stroke:#333;stroke-linejoin:round}.outline{fill:none;stroke:#222;stroke-linejoin:round}"
      ".label{font-family:" +
      std::string(kFontStack) +
      ";font-kerning:none;font-variant-ligatures:none;white-space:pre;"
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

  // The labels' placement (fonts loaded, texts shaped, one candidate after
  // the other) takes a worker of its own while the regions, bands and
  // outlines are written: their parts leave threads idle while they are
  // joined and handed on.
  std::vector<PlacedLabel> labels;
  auto place = [&] { labels = placeMapLabels(map, page); };
  auto shapes = [&] { writeShapes(map, fill, page, smooth, sink); };
  if (!orv::alongside(place, shapes)) {
    shapes();
    place();
  }
  sink.text() += "<g id=\"labels\">\n";
  appendInParts(sink, "labels", labels.size(), [&](size_t i, std::string& text) {
    const PlacedLabel& label = labels[i];
    const std::string id = "p" + std::to_string(label.node);
    text += "<path id=\"" + id + "\" fill=\"none\" d=\"";
    for (size_t k = 0; k < label.path.size(); ++k) {
      text += k ? "L" : "M";
      appendFixed(text, label.path[k].x, 2);
      text += ',';
      appendFixed(text, label.path[k].y, 2);
    }
    text += label.group ? "\"/><text class=\"label group\" font-size=\""
                        : "\"/><text class=\"label\" font-size=\"";
    appendFixed(text, label.fontPx, 3);
    text += "\"><textPath href=\"#" + id + "\" xlink:href=\"#" + id + "\" startOffset=\"";
    appendFixed(text, label.offset, 3);
    // The text takes exactly the length it was placed for, whichever font
    // the viewer has: spread letters for a group, scaled glyphs otherwise.
    text += "\" textLength=\"";
    appendFixed(text, label.length, 3);
    text += label.group ? "\" lengthAdjust=\"spacing\">" : "\" lengthAdjust=\"spacingAndGlyphs\">";
    appendXml(text, label.text);
    text += "</textPath></text>\n";
  });
  sink.text() += "</g>\n</svg>\n";
}

}  // namespace tessarea
