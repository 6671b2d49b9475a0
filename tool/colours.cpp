#include "tool/colours.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace tessarea {

namespace {

// Okabe and Ito's colour-blind-safe palette, without its black.
const orv::Color kPalette[] = {{230, 159, 0}, {86, 180, 233}, {0, 158, 115},  {240, 228, 66},
                               {0, 114, 178}, {213, 94, 0},   {204, 121, 167}};
constexpr uint32_t kHues = sizeof kPalette / sizeof kPalette[0];

orv::Color mix(orv::Color c, orv::Color with, double t) {
  auto m = [t](uint8_t a, uint8_t b) { return uint8_t(a + (double(b) - a) * t + 0.5); };
  return {m(c.r, with.r), m(c.g, with.g), m(c.b, with.b), c.a};
}

uint64_t pointKey(const orv::Coord& p) {
  // +0.0f folds -0 into 0, so both signs of zero are one point.
  float x = p.x + 0.0f, y = p.y + 0.0f;
  uint32_t bx, by;
  std::memcpy(&bx, &x, 4);
  std::memcpy(&by, &y, 4);
  return uint64_t(bx) << 32 | by;
}

}  // namespace

std::vector<uint32_t> branchHues(const MapData& map) {
  const InputTree& t = map.tree;
  std::vector<uint32_t> branch(t.size(), kNone);
  for (uint32_t n : map.preorder)
    if (t.parent[n] != kNone) branch[n] = t.parent[n] == t.root ? n : branch[t.parent[n]];
  const std::vector<uint32_t>& tops = t.children[t.root];
  std::vector<uint32_t> slot(t.size(), kNone);  // index of a top-level node among the root's children
  for (uint32_t k = 0; k < tops.size(); ++k) slot[tops[k]] = k;

  // Touching top-level regions: the same outline point in two branches.
  std::vector<std::pair<uint64_t, uint32_t>> points;
  for (uint32_t n = 0; n < t.size(); ++n)
    if (branch[n] != kNone)
      for (const orv::Coord& p : map.outline(n)) points.push_back({pointKey(p), slot[branch[n]]});
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  std::vector<std::pair<uint32_t, uint32_t>> links;
  for (size_t i = 0; i < points.size();) {
    size_t j = i;
    while (j < points.size() && points[j].first == points[i].first) ++j;
    for (size_t a = i; a < j; ++a)
      for (size_t b = a + 1; b < j; ++b) links.push_back({points[a].second, points[b].second});
    i = j;
  }
  // Consecutive children of the root take consecutive stretches of the
  // curve, so they nearly always touch.
  for (uint32_t k = 1; k < tops.size(); ++k) links.push_back({k - 1, k});
  std::vector<std::vector<uint32_t>> adj(tops.size());
  std::sort(links.begin(), links.end());
  links.erase(std::unique(links.begin(), links.end()), links.end());
  for (auto [a, b] : links) {
    adj[a].push_back(b);
    adj[b].push_back(a);
  }

  // Smallest-last order: a planar map then needs at most six hues.
  std::vector<uint32_t> degree(tops.size()), removal;
  std::set<std::pair<uint32_t, uint32_t>> queue;
  for (uint32_t k = 0; k < tops.size(); ++k) queue.insert({degree[k] = uint32_t(adj[k].size()), k});
  std::vector<bool> removed(tops.size(), false);
  while (!queue.empty()) {
    uint32_t k = queue.begin()->second;
    queue.erase(queue.begin());
    removed[k] = true;
    removal.push_back(k);
    for (uint32_t m : adj[k])
      if (!removed[m]) {
        queue.erase({degree[m], m});
        queue.insert({--degree[m], m});
      }
  }
  std::vector<uint32_t> hue(tops.size(), kNone), used(kHues, 0);
  for (auto it = removal.rbegin(); it != removal.rend(); ++it) {
    std::vector<bool> taken(kHues, false);
    for (uint32_t m : adj[*it])
      if (hue[m] != kNone) taken[hue[m]] = true;
    uint32_t best = kNone;
    for (uint32_t h = 0; h < kHues; ++h)
      if (!taken[h] && (best == kNone || used[h] < used[best])) best = h;
    if (best == kNone) best = uint32_t(std::min_element(used.begin(), used.end()) - used.begin());
    hue[*it] = best;
    ++used[best];
  }
  std::vector<uint32_t> result(t.size(), kNone);
  for (uint32_t n = 0; n < t.size(); ++n)
    if (branch[n] != kNone) result[n] = hue[slot[branch[n]]];
  return result;
}

std::vector<orv::Color> branchColours(const MapData& map) {
  const InputTree& t = map.tree;
  const orv::Color white(255, 255, 255), grey(242, 242, 242);
  std::vector<uint32_t> hues = branchHues(map);
  std::vector<orv::Color> fill(t.size(), grey);
  if (t.isLeaf(t.root)) fill[t.root] = mix(kPalette[0], white, 0.25);
  for (uint32_t p = 0; p < t.size(); ++p)
    for (size_t k = 0; k < t.children[p].size(); ++k) {
      uint32_t n = t.children[p][k];
      double lighter = std::min(0.7, 0.25 + 0.12 * (map.depth[n] - 1)) + 0.08 * double(k % 3);
      fill[n] = mix(kPalette[hues[n]], white, lighter);
    }
  return fill;
}

std::vector<orv::Color> plainColours(const MapData& map) {
  return std::vector<orv::Color>(map.tree.size(), orv::Color(255, 255, 255));
}

std::vector<orv::Color> viewColours(const MapData& map) {
  std::vector<orv::Color> fill(map.tree.size(), orv::Color(255, 255, 255));
  if (const auto* p = dynamic_cast<const orv::ColorProperty*>(map.graph->getProperty("viewColor")))
    for (uint32_t n = 0; n < map.tree.size(); ++n) fill[n] = p->getNodeValue(orv::node(n));
  return fill;
}

orv::Color darker(orv::Color c, double amount) { return mix(c, orv::Color(0, 0, 0), amount); }

std::string hexColour(orv::Color c) {
  static const char digits[] = "0123456789abcdef";
  std::string s = "#";
  for (uint8_t v : {c.r, c.g, c.b}) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

}  // namespace tessarea
