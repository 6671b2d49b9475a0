/*
 * Keeps a graph in arrays indexed by id and deletes by marking, so ids stay valid until clear().
 * Degrees are counted as edges come and go; index() turns them into one grouped edge array on
 * first need, and edges added afterwards go to per-node lists read after it.
 */
#include "voronoi/gridmesh.h"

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
  // The new node gets an empty range in adjacent_: its start and end are both the old last offset.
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
  // Degrees 2, 1, 1 give offsets 0, 2, 3, 4, so node 1 owns entry 2 alone.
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
    // A loop is listed twice at n; its second entry stops here, as does an edge already deleted
    // with its other end.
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

}  // namespace orv
