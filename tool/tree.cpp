#include "tool/tree.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string_view>

namespace tessarea {

std::string placeMessage(const std::string& file, SourcePos pos, const std::string& what) {
  std::string s = file;
  if (pos.line > 0) {
    s += ":" + std::to_string(pos.line);
    if (pos.column > 0) s += ":" + std::to_string(pos.column);
  }
  return s + ": " + what;
}

std::string childPathId(const std::string& parentId, uint64_t parentLength, char delimiter,
                        const std::string& name, uint64_t& length) {
  length = parentLength == 0 ? name.size() : parentLength + 1 + name.size();
  if (length > kMaxPathId) return std::string();
  return parentLength == 0 ? name : parentId + delimiter + name;
}

std::string inQuotes(std::string_view text) {
  size_t end = 0, chars = 0;
  while (end < text.size() && chars < kQuotedChars) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    ++chars;
  }
  return "\"" + std::string(text.substr(0, end)) + (end < text.size() ? "...\"" : "\"");
}

uint32_t InputTree::addNode(std::string nodeId, std::string nodeName, double nodeWeight) {
  parent.push_back(kNone);
  children.emplace_back();
  id.push_back(std::move(nodeId));
  name.push_back(std::move(nodeName));
  weight.push_back(nodeWeight);
  return uint32_t(parent.size() - 1);
}

void InputTree::attach(uint32_t parentNode, uint32_t child) {
  parent[child] = parentNode;
  children[parentNode].push_back(child);
}

std::vector<uint32_t> InputTree::preorder() const {
  std::vector<uint32_t> order;
  if (root == kNone) return order;
  order.reserve(size());
  std::vector<uint32_t> stack{root};
  while (!stack.empty()) {
    uint32_t n = stack.back();
    stack.pop_back();
    order.push_back(n);
    for (auto it = children[n].rbegin(); it != children[n].rend(); ++it) stack.push_back(*it);
  }
  return order;
}

std::vector<uint32_t> InputTree::depths() const {
  std::vector<uint32_t> d(size(), 0);
  for (uint32_t n : preorder())
    if (parent[n] != kNone) d[n] = d[parent[n]] + 1;
  return d;
}

size_t InputTree::leafCount() const {
  size_t count = 0;
  for (const auto& c : children) count += c.empty();
  return count;
}

std::vector<double> InputTree::subtreeWeights() const {
  bool anyWeight = false;
  for (uint32_t n = 0; n < size(); ++n) anyWeight |= isLeaf(n) && !std::isnan(weight[n]);
  std::vector<double> w(size(), 0.0);
  std::vector<uint32_t> order = preorder();
  // Reverse pre-order visits every child before its parent.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    uint32_t n = *it;
    if (isLeaf(n)) w[n] = !anyWeight ? 1.0 : std::isnan(weight[n]) ? 0.0 : weight[n];
    if (parent[n] != kNone) w[parent[n]] += w[n];
  }
  return w;
}

std::string InputTree::displayId(uint32_t n) const { return id[n].empty() ? std::to_string(n) : id[n]; }

void TableBuilder::add(const std::string& nodeId, bool hasParent, const std::string& parentId,
                       const std::string& nodeName, double nodeWeight, SourcePos pos) {
  auto [it, fresh] = index_.emplace(nodeId, uint32_t(tree_.size()));
  if (!fresh) {
    SourcePos first = pos_[it->second];
    throw InputError(placeMessage(
        file_, pos,
        "the id " + inQuotes(nodeId) + " is given twice (first at line " + std::to_string(first.line) + ")"));
  }
  tree_.addNode(nodeId, nodeName, nodeWeight);
  parentIds_.push_back(hasParent ? parentId : std::string());
  hasParent_.push_back(hasParent && !parentId.empty());
  pos_.push_back(pos);
}

InputTree TableBuilder::build() {
  const uint32_t n = uint32_t(tree_.size());
  if (n == 0) throw InputError(placeMessage(file_, {}, "the table has no nodes"));
  std::vector<uint32_t> parentOf(n, kNone);
  for (uint32_t i = 0; i < n; ++i) {
    if (!hasParent_[i]) {
      if (tree_.root != kNone)
        throw InputError(placeMessage(file_, pos_[i],
                                      "a second root " + inQuotes(tree_.id[i]) + " (the first is " +
                                          inQuotes(tree_.id[tree_.root]) + " at line " +
                                          std::to_string(pos_[tree_.root].line) +
                                          "); a table of nodes has exactly one node without a parent"));
      tree_.root = i;
      continue;
    }
    auto it = index_.find(parentIds_[i]);
    if (it == index_.end())
      throw InputError(placeMessage(file_, pos_[i],
                                    "the parent " + inQuotes(parentIds_[i]) + " of " + inQuotes(tree_.id[i]) +
                                        " is not an id of the table"));
    parentOf[i] = it->second;
  }
  if (tree_.root == kNone)
    throw InputError(placeMessage(file_, pos_[0],
                                  "not a tree: every node has a parent, so there is no root (the "
                                  "parents form a cycle)"));
  for (uint32_t i = 0; i < n; ++i)
    if (parentOf[i] != kNone) tree_.attach(parentOf[i], i);
  // Every node reached from the root is in the tree; any other one hangs
  // below a cycle of parents.
  std::vector<bool> reached(n, false);
  for (uint32_t v : tree_.preorder()) reached[v] = true;
  for (uint32_t i = 0; i < n; ++i) {
    if (reached[i]) continue;
    std::vector<bool> seen(n, false);
    uint32_t v = i;
    while (!seen[v]) {
      seen[v] = true;
      v = parentOf[v];
    }
    throw InputError(placeMessage(file_, pos_[i],
                                  "not a tree: " + inQuotes(tree_.id[i]) +
                                      " is not below the root; its parents lead to a cycle through " +
                                      inQuotes(tree_.id[v])));
  }
  return std::move(tree_);
}

namespace {

// The hash a node is filed under in PathBuilder's index: its parent's number
// and its last component.
uint32_t childHash(uint32_t parent, std::string_view component) {
  uint64_t h = std::hash<std::string_view>{}(component) ^ (uint64_t(parent) * 0x9E3779B97F4A7C15ull);
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  return uint32_t(h ^ (h >> 32));
}

}  // namespace

void PathBuilder::ChildIndex::insert(uint32_t hash, uint32_t node) {
  if (2 * (used_ + 1) > slots_.size()) {
    std::vector<uint64_t> old(std::max<size_t>(1024, 2 * slots_.size()), 0);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (uint64_t slot : old)
      if (slot != 0) {
        size_t i = uint32_t(slot >> 32) & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = slot;
      }
  }
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = uint64_t(hash) << 32 | (uint64_t(node) + 1);
  ++used_;
}

void PathBuilder::add(const std::string& path, double nodeWeight, SourcePos pos,
                      const std::string& nodeName) {
  uint32_t last = kNone;
  size_t begin = 0;
  while (begin <= path.size()) {
    size_t end = path.find(delimiter_, begin);
    if (end == std::string::npos) end = path.size();
    if (end > begin) {
      // Keyed by (parent, component): hashing the whole prefix again at
      // every level would cost the square of the path length.
      const std::string_view component(path.data() + begin, end - begin);
      const uint32_t hash = childHash(last, component);
      uint32_t node = index_.find(
          hash, [&](uint32_t n) { return tree_.parent[n] == last && tree_.name[n] == component; });
      if (node == kNone) {
        node = tree_.addNode(end <= kMaxPathId ? path.substr(0, end) : std::string(), std::string(component));
        index_.insert(hash, node);
        given_.push_back(false);
        pos_.push_back(pos);
        if (last == kNone)
          topLevel_.push_back(node);
        else
          tree_.attach(last, node);
      }
      last = node;
    }
    begin = end + 1;
  }
  if (last == kNone) throw InputError(placeMessage(file_, pos, "an empty path " + inQuotes(path)));
  if (given_[last])
    throw InputError(placeMessage(file_, pos,
                                  "the path " + inQuotes(path) + " is given twice (first at line " +
                                      std::to_string(pos_[last].line) + ")"));
  given_[last] = true;
  pos_[last] = pos;
  tree_.weight[last] = nodeWeight;
  if (!nodeName.empty()) names_.emplace_back(last, nodeName);
}

namespace {

// `tree` without the nodes above `root`, a chain of single children: the
// others keep their order, renumbered.
InputTree rootedAt(InputTree& tree, uint32_t root) {
  std::vector<bool> above(tree.size(), false);
  for (uint32_t n = tree.parent[root]; n != kNone; n = tree.parent[n]) above[n] = true;
  std::vector<uint32_t> index(tree.size(), kNone);
  InputTree out;
  for (uint32_t n = 0; n < tree.size(); ++n)
    if (!above[n]) index[n] = out.addNode(std::move(tree.id[n]), std::move(tree.name[n]), tree.weight[n]);
  out.root = index[root];
  for (uint32_t n = 0; n < tree.size(); ++n) {
    if (above[n]) continue;
    if (n != root) out.parent[index[n]] = index[tree.parent[n]];
    for (uint32_t c : tree.children[n]) out.children[index[n]].push_back(index[c]);
  }
  return out;
}

}  // namespace

InputTree PathBuilder::build() {
  if (topLevel_.empty()) throw InputError(placeMessage(file_, {}, "no paths in the input"));
  for (auto& [n, name] : names_) tree_.name[n] = std::move(name);
  if (topLevel_.size() > 1) {
    tree_.root = tree_.addNode(std::string(), rootName_);
    for (uint32_t t : topLevel_) tree_.attach(tree_.root, t);
    return std::move(tree_);
  }
  uint32_t root = topLevel_[0];
  while (!given_[root] && tree_.children[root].size() == 1 && !tree_.isLeaf(tree_.children[root][0]))
    root = tree_.children[root][0];
  std::string& name = tree_.name[root];
  if (name == "." || name == "..") {
    std::error_code ec;
    const std::string real =
        fromHere_ ? std::filesystem::weakly_canonical(tree_.id[root], ec).filename().string() : std::string();
    name = !real.empty() ? real : fromHere_ ? std::string("/") : rootName_;
  }
  if (root == topLevel_[0]) {
    tree_.root = root;
    return std::move(tree_);
  }
  return rootedAt(tree_, root);
}

void checkWeightSums(const InputTree& tree, const std::string& file) {
  const std::vector<double> sums = tree.subtreeWeights();
  // Reverse pre-order meets every child before its parent: the first sum
  // past the largest is the deepest.
  const std::vector<uint32_t> order = tree.preorder();
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (std::isinf(sums[*it])) {
      const uint32_t n = *it;
      const std::string who = tree.name[n].empty() ? "the node " + tree.displayId(n) : inQuotes(tree.name[n]);
      throw InputError(placeMessage(file, {},
                                    "the weights under " + who +
                                        " add up to more than the largest number (1.8e308); "
                                        "scale them down"));
    }
}

}  // namespace tessarea
