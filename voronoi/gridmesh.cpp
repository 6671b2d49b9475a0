#include "voronoi/gridmesh.h"

#include <algorithm>
#include <cmath>

namespace orv {

void GridMesh::clear() {
  for (unsigned n : laterNodes_) later_[n].clear();
  laterNodes_.clear();
  indexed_ = false;
  positions_.clear();
  alive_.clear();
  deg_.clear();
  edges_.clear();
}

node GridMesh::addNode(const Coord& position) {
  const node n(unsigned(alive_.size()));
  positions_.push_back(position);
  alive_.push_back(1);
  deg_.push_back(0);
  if (indexed_) first_.push_back(first_.back());
  return n;
}

edge GridMesh::addEdge(node source, node target) {
  const edge e(unsigned(edges_.size()));
  edges_.push_back({source, target, true});
  ++deg_[source.id];
  ++deg_[target.id];
  if (indexed_)
    for (node end : {source, target}) {
      if (later_.size() <= end.id) later_.resize(size_t(end.id) + 1);
      if (later_[end.id].empty()) laterNodes_.push_back(end.id);
      later_[end.id].push_back(e.id);
    }
  return e;
}

void GridMesh::index() {
  if (indexed_) return;
  indexed_ = true;
  // Every edge is alive until the index exists (delNode builds it first), so
  // a node's degree is the number of its entries.
  first_.resize(size_t(nodeCapacity()) + 1);
  first_[0] = 0;
  for (size_t n = 0; n < nodeCapacity(); ++n) first_[n + 1] = first_[n] + deg_[n];
  adjacent_.resize(first_.back());
  cursor_.assign(first_.begin(), first_.end() - 1);
  for (unsigned e = 0; e < edgeCapacity(); ++e) {
    adjacent_[cursor_[edges_[e].source.id]++] = e;
    adjacent_[cursor_[edges_[e].target.id]++] = e;
  }
}

void GridMesh::delNode(node n) {
  index();
  auto kill = [&](unsigned e) {
    if (!edges_[e].alive) return;
    edges_[e].alive = false;
    const node other = edges_[e].source == n ? edges_[e].target : edges_[e].source;
    if (other != n) --deg_[other.id];
  };
  for (unsigned k = first_[n.id]; k < first_[n.id + 1]; ++k) kill(adjacent_[k]);
  if (n.id < later_.size())
    for (unsigned e : later_[n.id]) kill(e);
  deg_[n.id] = 0;
  alive_[n.id] = 0;
}

void GridMesh::snapshot(std::vector<node>& live) const {
  live.clear();
  for (unsigned id = 0; id < alive_.size(); ++id)
    if (alive_[id]) live.emplace_back(id);
}

namespace {

// The end of the run of values that starts at `begin` (sorted ascending by
// `value`): each within the tolerance of the one before it, as VecLess
// compares a coordinate (the difference formed in double).
template <typename It, typename Value>
It runEnd(It begin, It end, Value value) {
  It last = begin;
  for (It it = begin + 1; it != end && double(value(*it)) - double(value(*last)) <= kTolerance; ++it) last = it;
  return last + 1;
}

}  // namespace

bool PositionClasses::build(const std::vector<Vec2f>& keys) {
  const size_t n = keys.size();
  sorted_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(keys[i].x) || !std::isfinite(keys[i].y)) return false;
    sorted_[i] = {keys[i].x, keys[i].y, unsigned(i)};
  }
  std::sort(sorted_.begin(), sorted_.end(),
            [](const Entry& a, const Entry& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  const auto x = [](const Entry& e) { return e.x; };
  const auto y = [](const Entry& e) { return e.y; };
  class_.resize(n);
  count_ = 0;
  for (auto s = sorted_.begin(); s != sorted_.end();) {
    const auto e = runEnd(s, sorted_.end(), x);
    // A run wider than the tolerance holds two keys VecLess parts whose
    // x values it cannot tell from a key between them.
    if (double((e - 1)->x) - double(s->x) > kTolerance) return false;
    // Keys of one x are sorted by y already.
    if ((e - 1)->x != s->x) std::sort(s, e, [](const Entry& a, const Entry& b) { return a.y < b.y; });
    for (auto t = s; t != e; ++count_) {
      const auto u = runEnd(t, e, y);
      if (double((u - 1)->y) - double(t->y) > kTolerance) return false;
      for (; t != u; ++t) class_[t->index] = count_;
    }
    s = e;
  }
  return true;
}

}  // namespace orv
