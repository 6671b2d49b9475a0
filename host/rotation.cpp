#include "host/rotation.h"

#include <algorithm>

#include "host/parallel.h"

namespace orv {

void DartRanges::build(const Graph* g) {
  nodes = g->nodes();
  index.assign(g->nodeCapacity(), kInvalidId);
  // The degrees and local indices are read in chunks (each node's own
  // slots), then summed up in order.
  first.resize(nodes.size() + 1);
  first[0] = 0;
  forChunks(nodes.size(), grain::kRotationDarts / 2, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      index[nodes[i].id] = unsigned(i);
      first[i + 1] = g->deg(nodes[i]);
    }
  });
  for (size_t i = 0; i < nodes.size(); ++i) first[i + 1] += first[i];
}

void RotationSystem::build(const Graph* g) {
  // A node's darts are its deg(n) edges in g, so the first dart of every
  // node is known before any is listed, and the nodes can be listed in
  // chunks on the pool: each (edge, side) slot of dartOfEdge_ is written by
  // the one node that holds it (both slots of a loop by its node).
  ranges_.build(g);
  const std::vector<node>& nodes = ranges_.nodes;
  const unsigned darts = ranges_.first.back();
  dartEdge_.resize(darts);
  tail_.resize(darts);
  dartOfEdge_.resize(2 * size_t(g->edgeCapacity()));
  forChunks(dartOfEdge_.size(), grain::kRotationDarts, [&](size_t begin, size_t end) {
    std::fill(dartOfEdge_.begin() + begin, dartOfEdge_.begin() + end, kInvalidId);
  });
  forChunks(nodes.size(), grain::kRotationDarts / 2, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      unsigned d = ranges_.first[i];
      const node n = nodes[i];
      g->forEachInOutEdge(n, [&](edge e) {
        // Side 0 leaves the source; a loop's first slot is its side 0.
        size_t side = (g->source(e) == n && dartOfEdge_[2 * size_t(e.id)] == kInvalidId) ? 0 : 1;
        dartOfEdge_[2 * size_t(e.id) + side] = d;
        dartEdge_[d] = e.id;
        tail_[d] = unsigned(i);
        ++d;
      });
    }
  });

  twin_.resize(darts);
  forChunks(darts, grain::kRotationDarts, [&](size_t begin, size_t end) {
    for (size_t d = begin; d < end; ++d) {
      size_t base = 2 * size_t(dartEdge_[d]);
      unsigned t = dartOfEdge_[base] == d ? dartOfEdge_[base + 1] : dartOfEdge_[base];
      // An edge whose other end is missing from g (a malformed subgraph) turns
      // back on itself rather than pointing outside the arrays.
      twin_[d] = t == kInvalidId ? unsigned(d) : t;
    }
  });
}

}  // namespace orv
