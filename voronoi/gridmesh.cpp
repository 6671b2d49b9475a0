#include "voronoi/gridmesh.h"

namespace orv {

void GridMesh::clear() {
  for (size_t n = 0; n < alive_.size(); ++n) adjacency_[n].clear();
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
  if (adjacency_.size() == n.id) adjacency_.emplace_back();
  return n;
}

edge GridMesh::addEdge(node source, node target) {
  const edge e(unsigned(edges_.size()));
  edges_.push_back({source, target, true});
  adjacency_[source.id].push_back(e.id);
  adjacency_[target.id].push_back(e.id);
  ++deg_[source.id];
  ++deg_[target.id];
  return e;
}

void GridMesh::delNode(node n) {
  for (unsigned e : adjacency_[n.id]) {
    if (!edges_[e].alive) continue;
    edges_[e].alive = false;
    const node other = edges_[e].source == n ? edges_[e].target : edges_[e].source;
    if (other != n) --deg_[other.id];
  }
  deg_[n.id] = 0;
  alive_[n.id] = 0;
}

std::vector<node> GridMesh::snapshot() const {
  std::vector<node> live;
  live.reserve(alive_.size());
  for (unsigned id = 0; id < alive_.size(); ++id)
    if (alive_[id]) live.emplace_back(id);
  return live;
}

}  // namespace orv
