#include "tool/smooth.h"

#include <algorithm>
#include <cstring>

#include "host/parallel.h"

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

// One visit of an outline at a point: the point, its two neighbours along
// that outline (the smaller first) and where the visit is in the flags.
struct Visit {
  uint64_t key, before, after;
  size_t at;
};

}  // namespace

void OutlinePaths::distinctPoints(uint32_t n, std::vector<MapPoint>& points,
                                  std::vector<uint64_t>& keys) const {
  points.clear();
  keys.clear();
  for (const orv::Coord& c : map_.outline(n)) {
    const uint64_t k = outlinePointKey(c);
    if (!keys.empty() && keys.back() == k) continue;
    points.push_back({double(c.x), double(c.y)});
    keys.push_back(k);
  }
  if (keys.size() > 1 && keys.back() == keys.front()) {
    points.pop_back();
    keys.pop_back();
  }
  if (keys.size() < 3) {
    points.clear();
    keys.clear();
  }
}

OutlinePaths::OutlinePaths(const MapData& map, bool smooth) : map_(map), smooth_(smooth) {
  if (!smooth) return;
  // A point is no junction when every visit has the same two neighbours.
  // The visits of each node's points go to its own slots (first_ counted
  // in a first pass), so that nodes are visited side by side.
  const size_t nodes = map.tree.size();
  first_.assign(nodes + 1, 0);
  orv::forChunks(nodes, orv::grain::kRegions, [&](size_t from, size_t to) {
    std::vector<MapPoint> points;
    std::vector<uint64_t> keys;
    for (size_t n = from; n < to; ++n) {
      distinctPoints(uint32_t(n), points, keys);
      first_[n + 1] = keys.size();
    }
  });
  for (size_t n = 0; n < nodes; ++n) first_[n + 1] += first_[n];
  std::vector<Visit> visits(first_[nodes]);
  orv::forChunks(nodes, orv::grain::kRegions, [&](size_t from, size_t to) {
    std::vector<MapPoint> points;
    std::vector<uint64_t> keys;
    for (size_t n = from; n < to; ++n) {
      distinctPoints(uint32_t(n), points, keys);
      const size_t k = keys.size();
      for (size_t i = 0; i < k; ++i) {
        const uint64_t a = keys[(i + k - 1) % k], b = keys[(i + 1) % k];
        visits[first_[n] + i] = {keys[i], std::min(a, b), std::max(a, b), first_[n] + i};
      }
    }
  });
  orv::parallelSort(
      visits.begin(), visits.end(), visits.size() >= orv::grain::kSortKeys,
      [](const Visit& u, const Visit& v) { return u.key < v.key || (u.key == v.key && u.at < v.at); });
  junction_.assign(first_[nodes], 0);
  for (size_t i = 0; i < visits.size();) {
    size_t j = i;
    bool two = visits[i].before != visits[i].after;
    for (; j < visits.size() && visits[j].key == visits[i].key; ++j)
      two = two && visits[j].before == visits[i].before && visits[j].after == visits[i].after;
    for (size_t v = i; v < j; ++v) junction_[visits[v].at] = !two;
    i = j;
  }
}

void OutlinePaths::trace(uint32_t n, OutlineSink& sink) const {
  std::vector<MapPoint> p;
  std::vector<uint64_t> keys;
  distinctPoints(n, p, keys);
  const size_t count = p.size();
  if (count < 3) return;
  if (!smooth_) {
    sink.move(p[0]);
    for (size_t i = 1; i < count; ++i) sink.line(p[i]);
    sink.close();
    return;
  }
  const uint8_t* junction = junction_.data() + first_[n];
  size_t start = 0;
  while (start < count && !junction[start]) ++start;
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
    if (i == count || junction[here]) {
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
