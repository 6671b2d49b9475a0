#include "tool/html_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "host/property.h"
#include "tool/colours.h"
#include "tool/png_writer.h"
#include "tool/text.h"
#include "tool/viewer/assets.h"
#include "tool/writers.h"

namespace tessarea {

namespace {

// 2^22 steps across the larger side of the page: a step stays below a
// screen pixel up to a zoom of several thousand, and neighbouring outline
// points mostly differ by fewer than 8192 steps, two bytes each.
constexpr double kSteps = 4194304.0;

class GeometryStream {
 public:
  explicit GeometryStream(double quantum) : quantum_(quantum) {}
  void count(uint64_t v) {
    while (v >= 0x80) {
      bytes_ += char(0x80 | (v & 0x7F));
      v >>= 7;
    }
    bytes_ += char(v);
  }
  // Points outside the page (a ring or label point beyond the outlines'
  // box) are held to 2^40 steps, so that every step fits its integer.
  void point(double px, double py) {
    const int64_t x = std::llround(std::clamp(px / quantum_, -kFar, kFar));
    const int64_t y = std::llround(std::clamp(py / quantum_, -kFar, kFar));
    step(x - lastX_);
    step(y - lastY_);
    lastX_ = x;
    lastY_ = y;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  static constexpr double kFar = 1099511627776.0;
  void step(int64_t d) { count(d < 0 ? (uint64_t(-(d + 1)) << 1) | 1 : uint64_t(d) << 1); }
  double quantum_;
  int64_t lastX_ = 0, lastY_ = 0;
  std::string bytes_;
};

void appendBase64(std::string& out, const std::string& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v =
        uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += digits[(v >> s) & 63];
  }
  if (i < bytes.size()) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
}

void appendRgba(std::string& out, orv::Color c) {
  static const char digits[] = "0123456789abcdef";
  for (uint8_t v : {c.r, c.g, c.b, c.a}) {
    out += digits[v >> 4];
    out += digits[v & 15];
  }
}

// The ring bounding node n's border band inside, or nothing when the SVG
// draws no band for n or a point is not finite.
const std::vector<orv::Coord>& bandRing(const MapData& map, const orv::CoordVectorProperty* rings,
                                        uint32_t n) {
  static const std::vector<orv::Coord> none;
  if (!rings || map.band(n).size() < 3) return none;
  const std::vector<orv::Coord>& ring = rings->getNodeValue(orv::node(n));
  for (const orv::Coord& c : ring)
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return none;
  return ring;
}

std::string mapData(const MapData& map, const std::vector<orv::Color>& fill, const PictureFrame& frame) {
  const InputTree& t = map.tree;
  const uint32_t count = uint32_t(t.size());
  std::string js = "{\"format\":\"tessarea-viewer\",\"version\":1,\"width\":" + std::to_string(frame.width) +
                   ",\"height\":" + std::to_string(frame.height) + ",\"minLabelPx\":";
  appendShortest(js, kMinLabelPx);
  js += ",\"title\":";
  appendJsonString(js, t.name[t.root].empty() ? t.displayId(t.root) : t.name[t.root]);
  js += ",\"root\":" + std::to_string(t.root) + ",\"count\":" + std::to_string(count) + ",\"names\":[";
  for (uint32_t n = 0; n < count; ++n) {
    if (n) js += ',';
    appendJsonString(js, t.name[n].empty() ? t.displayId(n) : t.name[n]);
  }
  js += "],\"parent\":[";
  for (uint32_t n = 0; n < count; ++n) {
    if (n) js += ',';
    js += t.parent[n] == kNone ? std::string("-1") : std::to_string(t.parent[n]);
  }
  js += "],\"preorder\":[";
  for (size_t k = 0; k < map.preorder.size(); ++k) {
    if (k) js += ',';
    js += std::to_string(map.preorder[k]);
  }
  js += "],\"weight\":[";
  for (uint32_t n = 0; n < count; ++n) {
    if (n) js += ',';
    if (std::isfinite(map.weight[n]))
      appendShortest(js, map.weight[n]);
    else
      js += "null";
  }
  // The names a group leaf stands for, by node number (only group leaves).
  js += "],\"grouped\":{";
  bool firstGroup = true;
  for (uint32_t n = 0; n < count; ++n) {
    if (!t.isGroup(n)) continue;
    if (!firstGroup) js += ',';
    firstGroup = false;
    js += '"' + std::to_string(n) + "\":[";
    for (const GroupedLeaf& g : t.grouped[n]) {
      if (&g != &t.grouped[n].front()) js += ',';
      appendJsonString(js, g.shown());
    }
    js += ']';
  }
  js += "},\"fill\":\"";
  for (uint32_t n = 0; n < count; ++n) appendRgba(js, fill[n]);
  js += "\",\"band\":\"";
  for (uint32_t n = 0; n < count; ++n) appendRgba(js, darker(fill[n]));
  js += "\",\"label\":[";

  const double quantum = std::max(frame.width, frame.height) / kSteps;
  GeometryStream geometry(quantum);
  const auto* rings =
      dynamic_cast<const orv::CoordVectorProperty*>(map.graph->getProperty("viewPolygonCoords2"));
  std::vector<orv::Coord> label;
  for (uint32_t n = 0; n < count; ++n) {
    for (const std::vector<orv::Coord>* points : {&map.outline(n), &bandRing(map, rings, n)}) {
      geometry.count(points->size());
      for (const orv::Coord& c : *points) geometry.point(frame.x(c.x), frame.y(c.y));
    }
    // Every label at its true size, however small at the first view: the
    // page shows it once the zoom makes it readable.
    double fontPx = 0;
    if (!labelLine(map, n, frame, label, fontPx, 0.0)) label.clear();
    geometry.count(label.size());
    for (const orv::Coord& c : label) geometry.point(frame.x(c.x), frame.y(c.y));
    if (n) js += ',';
    appendFixed(js, fontPx, 3);
  }
  js += "],\"quantum\":";
  appendShortest(js, quantum);
  js += ",\"geometry\":\"";
  appendBase64(js, geometry.bytes());
  js += "\"}";

  // '<', '>' and '&' stand only inside JSON strings here: as \u escapes
  // they read back the same and cannot end the script element.
  std::string safe;
  safe.reserve(js.size());
  for (char c : js) {
    if (c == '<')
      safe += "\\u003c";
    else if (c == '>')
      safe += "\\u003e";
    else if (c == '&')
      safe += "\\u0026";
    else
      safe += c;
  }
  return safe;
}

// Appends `page` to `out` with each marker replaced by its text, in order.
void fillIn(std::string& out, std::string_view page,
            std::initializer_list<std::pair<std::string_view, std::string_view>> parts) {
  for (const auto& [marker, text] : parts) {
    const size_t at = page.find(marker);
    out.append(page.substr(0, at));
    out.append(text);
    page.remove_prefix(at + marker.size());
  }
  out.append(page);
}

}  // namespace

void writeHtml(const MapData& map, const std::vector<orv::Color>& fill, int width, std::string& out) {
  const PictureFrame frame(map.bounds(), width);
  const InputTree& t = map.tree;
  std::string title;
  appendXml(title, t.name[t.root].empty() ? t.displayId(t.root) : t.name[t.root]);
  const std::string data = mapData(map, fill, frame);
  fillIn(out, viewer::page,
         {{"<!--tessarea:title-->", title},
          {"/*tessarea:style*/", viewer::style},
          {"<!--tessarea:data-->", data},
          {"/*tessarea:script*/", viewer::script}});
}

}  // namespace tessarea
