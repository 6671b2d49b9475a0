// Map quality: reads maps written as layout JSON (`tessarea IN -o map.json`)
// and prints, per map, how faithfully area follows weight and how much of the
// map its leaves keep. The figures:
//
//   area error   A group is the leaves of one parent whose weight is finite and
//                above 0; groups of a single leaf are left out. Leaf i of a
//                group has the area share a_i / sum(a) and the weight share
//                w_i / sum(w) of its group, and the error
//                |area share / weight share - 1| (0 when area follows weight,
//                1 for a leaf without area, 0.5 for one drawn half again too
//                large). Printed: the median and the 90th percentile over the
//                leaves of every group.
//   wrong way    Among the pairs of leaves of one group whose weights differ
//                by a factor of 2 or more (heavier >= 2 x lighter), the share in
//                which the heavier leaf has the smaller area.
//   coverage     The sum of the areas of all leaves over the root's area.
//   compactness  4 pi A / P^2 of a leaf's outline, A its area and P its
//                perimeter (1 for a disc, pi/4 for a square, 2 pi/9 for a 2:1
//                rectangle); the median over the leaves that have an outline.
//   chains       Single-child chains: internal nodes whose only child is
//                internal (a folder holding only one file is not one).
//
// A node's outline is its "outline", read as a closed ring of either
// orientation; its area is the absolute value of the ring's signed area, 0 for
// a leaf without one. Percentiles interpolate linearly between order
// statistics (the p-th of n sorted values is at rank p (n - 1); the median of
// an even count is the mean of the middle two). A figure over nothing (no
// pair, say) prints as "-". Every other field and property of the map is
// ignored, so a map of any size reads in one pass and little memory.
//
//   quality MAP.json...         a block of figures per map
//   quality --csv MAP.json...   a header, then one row of fractions per map
//
// Exit status 0, or 1 with a message naming the file that cannot be read or
// is not a layout JSON tree; 2 for a usage error.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using json = nlohmann::json;

constexpr uint32_t kNone = UINT32_MAX;
constexpr double kPi = 3.14159265358979323846;

// A node as the figures need it; `weight` is NaN when the map holds none.
struct Node {
  uint32_t parent = kNone;
  bool leaf = false;
  double weight = NAN;
  double area = 0;
  double perimeter = 0;
};

struct Figures {
  size_t leaves = 0;
  std::vector<double> errors;  // one per leaf of a group
  size_t pairs = 0;            // sibling pairs whose weights differ by 2x or more
  size_t wrong = 0;            // of those, the heavier with the smaller area
  double coverage = NAN;
  std::vector<double> compactness;  // one per leaf with an outline
  size_t chains = 0;
};

// The area (absolute) and perimeter of the closed ring `coords`, a JSON array
// of [x, y, z] points.
void measureRing(const json& coords, double& area, double& perimeter) {
  area = perimeter = 0;
  const size_t n = coords.size();
  for (size_t i = 0; i < n; ++i) {
    const json& p = coords[i];
    const json& q = coords[(i + 1) % n];
    const double px = p.at(0).get<double>(), py = p.at(1).get<double>();
    const double qx = q.at(0).get<double>(), qy = q.at(1).get<double>();
    area += px * qy - qx * py;
    perimeter += std::hypot(qx - px, qy - py);
  }
  area = std::fabs(area) / 2;
}

// The nodes of the layout JSON map in `path`, in file order. Throws
// std::runtime_error with the reason when the file cannot be read or is not a
// layout JSON tree (no single root, a parent that is not a node).
std::vector<Node> readMap(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read");
  // Only the fields used are kept: the others (bands, label paths, and with
  // --all-properties the whole catalogue) are most of a map's bytes.
  static const char* const kKept[] = {"format", "nodes", "id", "parent", "leaf", "weight", "outline"};
  const json::parser_callback_t keep = [](int, json::parse_event_t event, json& parsed) {
    if (event != json::parse_event_t::key) return true;
    const std::string& key = parsed.get_ref<const std::string&>();
    return std::any_of(std::begin(kKept), std::end(kKept), [&](const char* k) { return key == k; });
  };
  json doc;
  try {
    doc = json::parse(in, keep);
  } catch (const json::parse_error& e) {
    throw std::runtime_error(std::string("not JSON: ") + e.what());
  }
  if (!doc.is_object() || doc.value("format", "") != "tessarea-layout" || !doc["nodes"].is_array())
    throw std::runtime_error("not a layout JSON map (no \"format\":\"tessarea-layout\" with \"nodes\")");
  const json& nodes = doc["nodes"];
  std::vector<Node> out(nodes.size());
  std::unordered_map<std::string, uint32_t> index;
  index.reserve(nodes.size());
  for (uint32_t i = 0; i < nodes.size(); ++i)
    if (!index.emplace(nodes[i].value("id", json()).dump(), i).second)
      throw std::runtime_error("node id " + nodes[i].value("id", json()).dump() + " appears twice");
  uint32_t roots = 0;
  for (uint32_t i = 0; i < nodes.size(); ++i) {
    const json& n = nodes[i];
    Node& node = out[i];
    const json parent = n.value("parent", json());
    if (parent.is_null()) {
      ++roots;
    } else {
      auto it = index.find(parent.dump());
      if (it == index.end())
        throw std::runtime_error("node " + n.value("id", json()).dump() + ": parent " + parent.dump() +
                                 " is not a node");
      node.parent = it->second;
    }
    node.leaf = n.value("leaf", false);
    if (const json w = n.value("weight", json()); w.is_number()) node.weight = w.get<double>();
    if (auto it = n.find("outline"); it != n.end() && it->is_array())
      measureRing(*it, node.area, node.perimeter);
  }
  if (roots != 1) throw std::runtime_error(std::to_string(roots) + " roots, not one");
  return out;
}

// Adds to `f` the pairs of `group` (leaves with weights above 0) whose weights
// differ by 2x or more, and those drawn the wrong way round, in
// O(k log k): leaves in decreasing weight; a leaf's heavier partners are the
// leaves already met with at least twice its weight, and a Fenwick tree over
// area ranks counts those with a smaller area.
void countPairs(const std::vector<Node>& nodes, std::vector<uint32_t>& group, Figures& f) {
  std::sort(group.begin(), group.end(),
            [&](uint32_t a, uint32_t b) { return nodes[a].weight > nodes[b].weight; });
  std::vector<double> areas;
  areas.reserve(group.size());
  for (uint32_t i : group) areas.push_back(nodes[i].area);
  std::sort(areas.begin(), areas.end());
  areas.erase(std::unique(areas.begin(), areas.end()), areas.end());
  std::vector<size_t> tree(areas.size() + 1, 0);
  auto rank = [&](double a) {
    return size_t(std::lower_bound(areas.begin(), areas.end(), a) - areas.begin());
  };
  size_t met = 0;
  for (uint32_t light : group) {
    for (; met < group.size() && nodes[group[met]].weight >= 2 * nodes[light].weight; ++met)
      for (size_t r = rank(nodes[group[met]].area) + 1; r < tree.size(); r += r & -r) ++tree[r];
    f.pairs += met;
    for (size_t r = rank(nodes[light].area); r > 0; r -= r & -r) f.wrong += tree[r];
  }
}

// The figures of the map `nodes` (see the top of this file), with `errors` and
// `compactness` in no particular order.
Figures measure(const std::vector<Node>& nodes) {
  Figures f;
  std::vector<uint32_t> children(nodes.size(), 0), onlyChild(nodes.size(), kNone);
  double leafArea = 0, rootArea = 0;
  std::vector<std::pair<uint32_t, uint32_t>> grouped;  // (parent, leaf) of weighed leaves
  for (uint32_t i = 0; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    if (n.parent == kNone)
      rootArea = n.area;
    else
      ++children[n.parent], onlyChild[n.parent] = i;
    if (!n.leaf) continue;
    ++f.leaves;
    leafArea += n.area;
    if (n.perimeter > 0) f.compactness.push_back(4 * kPi * n.area / (n.perimeter * n.perimeter));
    if (n.parent != kNone && std::isfinite(n.weight) && n.weight > 0) grouped.emplace_back(n.parent, i);
  }
  for (uint32_t i = 0; i < nodes.size(); ++i)
    if (!nodes[i].leaf && children[i] == 1 && !nodes[onlyChild[i]].leaf) ++f.chains;
  if (rootArea > 0) f.coverage = leafArea / rootArea;
  std::sort(grouped.begin(), grouped.end());
  std::vector<uint32_t> group;
  for (size_t b = 0, e; b < grouped.size(); b = e) {
    double w = 0, a = 0;
    group.clear();
    for (e = b; e < grouped.size() && grouped[e].first == grouped[b].first; ++e) {
      group.push_back(grouped[e].second);
      w += nodes[grouped[e].second].weight;
      a += nodes[grouped[e].second].area;
    }
    if (group.size() < 2) continue;
    for (uint32_t i : group) {
      const double areaShare = a > 0 ? nodes[i].area / a : 0;
      f.errors.push_back(std::fabs(areaShare / (nodes[i].weight / w) - 1));
    }
    countPairs(nodes, group, f);
  }
  return f;
}

// The p-th percentile (0 <= p <= 1) of `v`, sorted; NaN when empty.
double percentile(const std::vector<double>& v, double p) {
  if (v.empty()) return NAN;
  const double r = p * double(v.size() - 1);
  const size_t lo = size_t(r), hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (r - double(lo)) * (v[hi] - v[lo]);
}

// `v` in printf's `format`, or "-" when NaN.
std::string number(const char* format, double v) {
  if (std::isnan(v)) return "-";
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Prints the figures of the map `path`: a block, or a row under the header of
// --csv. Sorts the sequences of `f`.
void print(const char* path, Figures& f, bool csv) {
  std::sort(f.errors.begin(), f.errors.end());
  std::sort(f.compactness.begin(), f.compactness.end());
  const double median = percentile(f.errors, 0.5), p90 = percentile(f.errors, 0.9);
  const double wrong = f.pairs ? double(f.wrong) / double(f.pairs) : NAN;
  const double compact = percentile(f.compactness, 0.5);
  if (csv) {
    std::printf("%s,%zu,%s,%s,%s,%zu,%s,%s,%zu\n", path, f.leaves, number("%.4f", median).c_str(),
                number("%.4f", p90).c_str(), number("%.4f", wrong).c_str(), f.pairs,
                number("%.4f", f.coverage).c_str(), number("%.4f", compact).c_str(), f.chains);
    return;
  }
  std::printf("%s: %zu leaves\n", path, f.leaves);
  std::printf("  area error   median %s  p90 %s  over %zu leaves\n", number("%.1f%%", 100 * median).c_str(),
              number("%.1f%%", 100 * p90).c_str(), f.errors.size());
  std::printf("  wrong way    %s of %zu pairs\n", number("%.1f%%", 100 * wrong).c_str(), f.pairs);
  std::printf("  coverage     %s\n", number("%.1f%%", 100 * f.coverage).c_str());
  std::printf("  compactness  median %s\n", number("%.3f", compact).c_str());
  std::printf("  chains       %zu\n", f.chains);
}

}  // namespace

int main(int argc, char** argv) {
  bool csv = false;
  std::vector<const char*> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--csv") == 0)
      csv = true;
    else if (argv[i][0] == '-' && argv[i][1])
      return std::fprintf(stderr, "quality: unknown option %s\nusage: quality [--csv] MAP.json...\n",
                          argv[i]),
             2;
    else
      paths.push_back(argv[i]);
  }
  if (paths.empty()) return std::fprintf(stderr, "usage: quality [--csv] MAP.json...\n"), 2;
  if (csv)
    std::printf(
        "map,leaves,area_error_median,area_error_p90,wrong_way,pairs,coverage,compactness_median,chains\n");
  for (const char* path : paths) {
    std::optional<Figures> f;
    try {
      f = measure(readMap(path));
    } catch (const std::exception& e) {
      std::fflush(stdout);
      std::fprintf(stderr, "quality: %s: %s\n", path, e.what());
      return 1;
    }
    print(path, *f, csv);
  }
  return 0;
}
