#include "host/rotation.h"

namespace orv {

void RotationSystem::build(const Graph* g) {
  const std::vector<node>& ns = g->nodes();
  nodes_.assign(ns.begin(), ns.end());
  index_.assign(g->nodeCapacity(), kInvalidId);
  for (unsigned i = 0; i < nodes_.size(); ++i) index_[nodes_[i].id] = i;

  first_.resize(nodes_.size() + 1);
  dartEdge_.clear();
  tail_.clear();
  dartEdge_.reserve(2 * size_t(g->numberOfEdges()));
  tail_.reserve(2 * size_t(g->numberOfEdges()));
  dartOfEdge_.assign(2 * size_t(g->edgeCapacity()), kInvalidId);
  for (unsigned i = 0; i < nodes_.size(); ++i) {
    first_[i] = unsigned(dartEdge_.size());
    node n = nodes_[i];
    g->forEachInOutEdge(n, [&](edge e) {
      // Side 0 leaves the source; a loop's first slot is its side 0.
      size_t side = (g->source(e) == n && dartOfEdge_[2 * size_t(e.id)] == kInvalidId) ? 0 : 1;
      dartOfEdge_[2 * size_t(e.id) + side] = unsigned(dartEdge_.size());
      dartEdge_.push_back(e);
      tail_.push_back(i);
    });
  }
  first_[nodes_.size()] = unsigned(dartEdge_.size());

  twin_.resize(dartEdge_.size());
  for (unsigned d = 0; d < dartEdge_.size(); ++d) {
    size_t base = 2 * size_t(dartEdge_[d].id);
    unsigned t = dartOfEdge_[base] == d ? dartOfEdge_[base + 1] : dartOfEdge_[base];
    // An edge whose other end is missing from g (a malformed subgraph) turns
    // back on itself rather than pointing outside the arrays.
    twin_[d] = t == kInvalidId ? d : t;
  }
}

}  // namespace orv
