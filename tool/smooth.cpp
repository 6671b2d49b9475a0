#include "tool/smooth.h"

#include <algorithm>
#include <cstring>

namespace tessarea {

uint64_t outlinePointKey(const orv::Coord& p) {
  // +0.0f folds -0 into 0, so both signs of zero are one point.
  float x = p.x + 0.0f, y = p.y + 0.0f;
  uint32_t bx, by;
  std::memcpy(&bx, &x, 4);
  std::memcpy(&by, &y, 4);
  return uint64_t(bx) << 32 | by;
}

namespace {

MapPoint middle(MapPoint a, MapPoint b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

}  // namespace

OutlinePaths::OutlinePaths(const MapData& map, bool smooth) : map_(map), smooth_(smooth) {
  if (!smooth) return;
  std::vector<std::pair<uint64_t, uint64_t>> edges;
  for (uint32_t n = 0; n < map.tree.size(); ++n) {
    const std::vector<orv::Coord>& ring = map.outline(n);
    if (ring.size() < 3) continue;
    for (size_t i = 0; i < ring.size(); ++i) {
      const uint64_t a = outlinePointKey(ring[i]), b = outlinePointKey(ring[(i + 1) % ring.size()]);
      if (a == b) continue;
      edges.push_back({a, b});
      edges.push_back({b, a});
    }
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  for (size_t i = 0; i < edges.size();) {
    size_t j = i;
    while (j < edges.size() && edges[j].first == edges[i].first) ++j;
    if (j - i != 2) junctions_.push_back(edges[i].first);
    i = j;
  }
}

bool OutlinePaths::junction(uint64_t key) const {
  return std::binary_search(junctions_.begin(), junctions_.end(), key);
}

void OutlinePaths::trace(uint32_t n, OutlineSink& sink) const {
  const std::vector<orv::Coord>& ring = map_.outline(n);
  // The ring's points without repeats, each with its key.
  std::vector<MapPoint>& p = points_;
  std::vector<uint64_t>& key = keys_;
  p.clear();
  key.clear();
  for (const orv::Coord& c : ring) {
    const uint64_t k = outlinePointKey(c);
    if (!key.empty() && key.back() == k) continue;
    p.push_back({double(c.x), double(c.y)});
    key.push_back(k);
  }
  if (key.size() > 1 && key.back() == key.front()) {
    p.pop_back();
    key.pop_back();
  }
  const size_t count = p.size();
  if (count < 3) return;
  if (!smooth_) {
    sink.move(p[0]);
    for (size_t i = 1; i < count; ++i) sink.line(p[i]);
    sink.close();
    return;
  }
  size_t start = 0;
  while (start < count && !junction(key[start])) ++start;
  if (start == count) {
    sink.move(middle(p[count - 1], p[0]));
    for (size_t i = 0; i < count; ++i) sink.quad(p[i], middle(p[i], p[(i + 1) % count]));
    sink.close();
    return;
  }
  auto at = [&](size_t i) { return (start + i) % count; };
  sink.move(p[start]);
  bool previousIsJunction = true;
  for (size_t i = 1; i <= count; ++i) {
    const size_t here = at(i);
    if (i == count || junction(key[here])) {
      sink.line(p[here]);
      previousIsJunction = true;
      continue;
    }
    if (previousIsJunction) sink.line(middle(p[at(i - 1)], p[here]));
    sink.quad(p[here], middle(p[here], p[at(i + 1)]));
    previousIsJunction = false;
  }
  sink.close();
}

}  // namespace tessarea
