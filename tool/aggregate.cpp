#include "tool/aggregate.h"

#include <algorithm>
#include <cmath>

#include "host/parallel.h"

namespace tessarea {

size_t groupSmallLeaves(InputTree& tree, size_t maxLeaves) {
  const uint32_t count = uint32_t(tree.size());
  size_t left = tree.leafCount();
  if (maxLeaves == 0 || left <= maxLeaves) return left;

  bool anyWeight = false;
  for (uint32_t n = 0; n < count; ++n) anyWeight |= tree.isLeaf(n) && !std::isnan(tree.weight[n]);
  if (!anyWeight)
    for (uint32_t n = 0; n < count; ++n)
      if (tree.isLeaf(n)) tree.weight[n] = 1.0;
  const std::vector<double> drawn = tree.subtreeWeights();
  // Lightest first; a child before its parent when they weigh the same. The
  // keys are sorted beside their nodes, not looked up by number: a tree of
  // ten million nodes would spend its sort waiting on memory.
  struct Unit {
    double weight;
    uint32_t depth, node;
  };
  std::vector<Unit> order;
  {
    const std::vector<uint32_t> depth = tree.depths();
    order.reserve(count);
    for (uint32_t n = 0; n < count; ++n)
      if (n != tree.root) order.push_back({drawn[n], depth[n], n});
  }
  orv::parallelSort(order.begin(), order.end(), true, [](const Unit& a, const Unit& b) {
    if (a.weight != b.weight) return a.weight < b.weight;
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.node < b.node;
  });

  // A node is taken when it is a leaf, or when every child of it is: it then
  // stands for its whole subtree, as one leaf would. The units taken under
  // one parent become one group leaf, so each one beyond the first saves a
  // leaf of the map.
  std::vector<uint32_t> taken(count, 0);
  std::vector<bool> isTaken(count, false);
  for (const Unit& unit : order) {
    const uint32_t n = unit.node;
    if (left <= maxLeaves) break;
    if (taken[n] != tree.children[n].size()) continue;
    isTaken[n] = true;
    if (++taken[tree.parent[n]] >= 2) --left;
  }

  // Absorbed: inside a group leaf, as a unit of a parent with two or more, or
  // below one. Pre-order meets every parent before its children.
  const std::vector<uint32_t> pre = tree.preorder();
  std::vector<bool> absorbed(count, false);
  for (uint32_t n : pre) {
    const uint32_t p = tree.parent[n];
    if (p != kNone) absorbed[n] = absorbed[p] || (isTaken[n] && taken[p] >= 2);
  }
  std::vector<uint32_t> renumber(count, kNone), owners;
  uint32_t kept = 0;
  for (uint32_t n = 0; n < count; ++n) {
    if (!absorbed[n]) renumber[n] = kept++;
    if (!absorbed[n] && taken[n] >= 2) owners.push_back(n);
  }
  std::vector<uint32_t> groupOf(count, kNone);
  for (size_t g = 0; g < owners.size(); ++g) groupOf[owners[g]] = kept + uint32_t(g);

  InputTree out;
  const uint32_t total = kept + uint32_t(owners.size());
  out.parent.assign(total, kNone);
  out.children.resize(total);
  out.id.resize(total);
  out.name.resize(total);
  out.weight.resize(total);
  out.grouped.resize(total);
  if (!tree.chain.empty()) out.chain.resize(total);
  // Every absorbed leaf goes to the group of the nearest owner above it that
  // is not absorbed itself, in pre-order: its former child order.
  std::vector<uint32_t> groupAbove(count, kNone);
  for (uint32_t n : pre) {
    const uint32_t p = tree.parent[n];
    if (!absorbed[n]) continue;
    groupAbove[n] = absorbed[p] ? groupAbove[p] : groupOf[p];
    if (tree.isLeaf(n)) {
      out.grouped[groupAbove[n]].push_back({n, std::move(tree.id[n]), std::move(tree.name[n]), drawn[n]});
      out.weight[groupAbove[n]] += drawn[n];
    }
  }
  for (uint32_t n = 0; n < count; ++n) {
    const uint32_t k = renumber[n];
    if (k == kNone) continue;
    out.id[k] = std::move(tree.id[n]);
    out.name[k] = std::move(tree.name[n]);
    out.weight[k] = tree.weight[n];
    if (!tree.chain.empty()) out.chain[k] = std::move(tree.chain[n]);
    for (uint32_t c : tree.children[n])
      if (!absorbed[c]) {
        out.children[k].push_back(renumber[c]);
        out.parent[renumber[c]] = k;
      }
    if (groupOf[n] != kNone) {
      out.children[k].push_back(groupOf[n]);
      out.parent[groupOf[n]] = k;
    }
  }
  for (size_t g = 0; g < owners.size(); ++g)
    out.name[kept + g] = "(" + std::to_string(out.grouped[kept + g].size()) + " more)";
  out.root = renumber[tree.root];
  tree = std::move(out);
  return left;
}

}  // namespace tessarea
