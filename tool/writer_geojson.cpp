// GeoJSON (see writers.h).
#include <algorithm>
#include <cmath>

#include "tool/text.h"
#include "tool/writers.h"

namespace tessarea {

namespace {

// Layout units to written coordinates: longitude and latitude, or raw.
struct Projection {
  bool raw;
  double scale = 1, cx = 0, cy = 0;
  Projection(const orv::BoundingBox& box, bool r) : raw(r) {
    if (raw || !box.isValid()) return;
    double w = double(box.max.x) - box.min.x, h = double(box.max.y) - box.min.y;
    scale = std::min(w > 0 ? 340.0 / w : 1e300, h > 0 ? 160.0 / h : 1e300);
    if (scale == 1e300) scale = 1;
    cx = (double(box.min.x) + box.max.x) / 2;
    cy = (double(box.min.y) + box.max.y) / 2;
  }
  // Rounded as written, so that tests of the ring see what a reader sees.
  std::pair<double, double> apply(const orv::Coord& c) const {
    if (raw) return {double(c.x), double(c.y)};
    auto round7 = [](double v) { return std::round(v * 1e7) / 1e7; };
    return {round7((c.x - cx) * scale), round7((c.y - cy) * scale)};
  }
  void number(std::string& out, double v) const {
    if (raw)
      appendShortest(out, float(v));
    else
      appendFixed(out, v, 7);
  }
  void position(std::string& out, std::pair<double, double> p) const {
    out += '[';
    number(out, p.first);
    out += ',';
    number(out, p.second);
    out += ']';
  }
};

using Ring = std::vector<std::pair<double, double>>;

double signedArea(const Ring& r) {
  double a = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const auto& p = r[i];
    const auto& q = r[(i + 1) % r.size()];
    a += p.first * q.second - q.first * p.second;
  }
  return a / 2;
}

// The written points of `pts`, without repeats of the point before (and of
// the first point at the end).
Ring project(const Projection& proj, const std::vector<orv::Coord>& pts) {
  Ring r;
  for (const orv::Coord& c : pts) {
    auto p = proj.apply(c);
    if (r.empty() || p != r.back()) r.push_back(p);
  }
  while (r.size() > 1 && r.back() == r.front()) r.pop_back();
  return r;
}

}  // namespace

void writeGeoJson(const MapData& map, bool raw, TextSink& sink) {
  std::string& out = sink.text();
  const InputTree& t = map.tree;
  const Projection proj(map.bounds(), raw);
  out += "{\"type\":\"FeatureCollection\",\"features\":[";
  bool firstFeature = true;
  auto beginFeature = [&] {
    sink.spill();
    out += firstFeature ? "\n" : ",\n";
    firstFeature = false;
  };
  for (uint32_t n : map.preorder) {
    Ring ring = project(proj, map.outline(n));
    double area = signedArea(ring);
    // Exterior rings are counter-clockwise; the map's are clockwise.
    if (area < 0) std::reverse(ring.begin(), ring.end());
    beginFeature();
    out += "{\"type\":\"Feature\",\"id\":";
    appendNodeId(out, t, n);
    out += ",\"geometry\":";
    if (ring.size() < 3 || area == 0) {
      out += "null";
      area = 0;
    } else {
      out += "{\"type\":\"Polygon\",\"coordinates\":[[";
      for (const auto& p : ring) {
        proj.position(out, p);
        out += ',';
      }
      proj.position(out, ring.front());
      out += "]]}";
    }
    out += ",\"properties\":{";
    appendNodeFields(out, map, n);
    out += ",\"area\":";
    appendShortest(out, std::fabs(area));
    out += "}}";
  }
  for (uint32_t n : map.preorder) {
    Ring line = project(proj, map.labelPath(n));
    if (line.size() < 2) continue;
    beginFeature();
    out += "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
    for (size_t i = 0; i < line.size(); ++i) {
      if (i) out += ',';
      proj.position(out, line[i]);
    }
    out += "]},\"properties\":{\"kind\":\"label\",\"node\":";
    appendNodeId(out, t, n);
    out += ",\"name\":";
    appendJsonString(out, t.name[n]);
    out += ",\"size\":";
    appendShortest(out, map.labelSize(n) * proj.scale);
    out += "}}";
  }
  out += "\n]}\n";
}

}  // namespace tessarea
