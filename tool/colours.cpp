#include "tool/colours.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>

#include "host/parallel.h"
#include "tool/smooth.h"

namespace tessarea {

namespace {

// Okabe and Ito's colour-blind-safe palette, without its black.
const orv::Color kHues[] = {{230, 159, 0}, {86, 180, 233}, {0, 158, 115},  {240, 228, 66},
                            {0, 114, 178}, {213, 94, 0},   {204, 121, 167}};
constexpr uint32_t kHueCount = sizeof kHues / sizeof kHues[0];
// Each hue lightened for fills at three strengths, so that with hundreds of
// top-level regions a neighbourhood finds colours far enough apart; the
// strongest still carries dark text.
constexpr double kTints[] = {0.25, 0.45, 0.62};

orv::Color mix(orv::Color c, orv::Color with, double t) {
  auto m = [t](uint8_t a, uint8_t b) { return uint8_t(a + (double(b) - a) * t + 0.5); };
  return {m(c.r, with.r), m(c.g, with.g), m(c.b, with.b), c.a};
}

std::array<double, 3> lab(orv::Color c) {
  auto linear = [](uint8_t v) {
    const double s = v / 255.0;
    return s > 0.04045 ? std::pow((s + 0.055) / 1.055, 2.4) : s / 12.92;
  };
  const double r = linear(c.r), g = linear(c.g), b = linear(c.b);
  // sRGB to XYZ, relative to the D65 white.
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// CIE76: the straight distance in CIELAB.
double cie76(const std::array<double, 3>& p, const std::array<double, 3>& q) {
  return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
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
  // Each node's points go to their own slots, nodes side by side.
  std::vector<size_t> first(t.size() + 1, 0);
  for (uint32_t n = 0; n < t.size(); ++n)
    first[n + 1] = first[n] + (branch[n] != kNone ? map.outline(n).size() : 0);
  std::vector<std::pair<uint64_t, uint32_t>> points(first[t.size()]);
  orv::forChunks(t.size(), orv::grain::kRegions, [&](size_t from, size_t to) {
    for (size_t n = from; n < to; ++n) {
      if (branch[n] == kNone) continue;
      size_t at = first[n];
      for (const orv::Coord& p : map.outline(uint32_t(n)))
        points[at++] = {outlinePointKey(p), slot[branch[n]]};
    }
  });
  // One order whatever the threads: pairs equal in both members are alike.
  orv::parallelSort(points.begin(), points.end(), points.size() >= orv::grain::kSortKeys,
                    std::less<std::pair<uint64_t, uint32_t>>());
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
  // Greedy in the reverse order: each region takes, of the fills far
  // enough from every neighbour coloured before it, the least used of the
  // strongest strength that has one (paler fills only where the
  // neighbourhood needs them, so that regions keep a like weight), or,
  // when none is far enough, the fill farthest from the nearest of them.
  const std::vector<orv::Color>& palette = fillPalette();
  std::vector<std::array<double, 3>> labs;
  for (orv::Color c : palette) labs.push_back(lab(c));
  std::vector<uint32_t> hue(tops.size(), kNone), used(palette.size(), 0);
  std::vector<double> nearest(palette.size());
  for (auto it = removal.rbegin(); it != removal.rend(); ++it) {
    std::fill(nearest.begin(), nearest.end(), HUGE_VAL);
    for (uint32_t m : adj[*it])
      if (hue[m] != kNone)
        for (size_t c = 0; c < palette.size(); ++c)
          nearest[c] = std::min(nearest[c], cie76(labs[c], labs[hue[m]]));
    uint32_t best = kNone;
    for (uint32_t c = 0; c < palette.size() && (best == kNone || c % kHueCount != 0); ++c)
      if (nearest[c] >= kNeighbourDeltaE && (best == kNone || used[c] < used[best])) best = c;
    if (best == kNone) best = uint32_t(std::max_element(nearest.begin(), nearest.end()) - nearest.begin());
    hue[*it] = best;
    ++used[best];
  }
  std::vector<uint32_t> result(t.size(), kNone);
  for (uint32_t n = 0; n < t.size(); ++n)
    if (branch[n] != kNone) result[n] = hue[slot[branch[n]]];
  return result;
}

const std::vector<orv::Color>& fillPalette() {
  static const std::vector<orv::Color> palette = [] {
    std::vector<orv::Color> p;
    for (double t : kTints)
      for (orv::Color c : kHues) p.push_back(mix(c, orv::Color(255, 255, 255), t));
    return p;
  }();
  return palette;
}

double deltaE(orv::Color a, orv::Color b) { return cie76(lab(a), lab(b)); }

std::vector<orv::Color> branchColours(const MapData& map) {
  const InputTree& t = map.tree;
  const orv::Color white(255, 255, 255), grey(242, 242, 242);
  const std::vector<orv::Color>& palette = fillPalette();
  const std::vector<uint32_t> fills = branchHues(map);
  std::vector<orv::Color> fill(t.size(), grey);
  if (t.isLeaf(t.root)) fill[t.root] = palette[0];
  // Top-level regions keep their fill exactly: it is what was chosen far
  // from the neighbours'. Below, each level's tint is a little lighter than
  // its parent's, approaching white slowly so that the hue stays; siblings
  // step apart in lightness from their level's tint so that they read as
  // separate regions where no outline is drawn.
  std::vector<orv::Color> level(t.size(), grey);
  for (uint32_t p : map.preorder)
    for (size_t k = 0; k < t.children[p].size(); ++k) {
      const uint32_t n = t.children[p][k];
      if (p == t.root) {
        level[n] = fill[n] = palette[fills[n]];
      } else {
        level[n] = mix(level[p], white, 0.12);
        fill[n] = mix(level[n], white, 0.16 * double(k % 3));
      }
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
