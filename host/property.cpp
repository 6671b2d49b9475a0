#include "host/property.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orv {

namespace {
// Buffers of the embedding, reused across nodes and calls.
struct EmbeddingBuffers {
  std::vector<edge> edges, sorted, sortedById;
  std::vector<double> angle;
  std::vector<unsigned> idx;
};
thread_local EmbeddingBuffers buffers;
}  // namespace

void LayoutProperty::embed(Graph* g, node n) {
  EmbeddingBuffers& b = buffers;
  b.edges.clear();
  g->forEachInOutEdge(n, [&](edge e) { b.edges.push_back(e); });
  if (b.edges.size() < 2) return;
  const Coord& p = getNodeValue(n);
  b.angle.resize(b.edges.size());
  for (size_t i = 0; i < b.edges.size(); ++i) {
    Coord d = getNodeValue(g->opposite(b.edges[i], n)) - p;
    b.angle[i] = std::atan2(double(d.y), double(d.x));
  }
  b.idx.resize(b.edges.size());
  std::iota(b.idx.begin(), b.idx.end(), 0u);
  std::stable_sort(b.idx.begin(), b.idx.end(), [&](unsigned x, unsigned y) { return b.angle[x] < b.angle[y]; });
  b.sorted.resize(b.edges.size());
  for (size_t i = 0; i < b.idx.size(); ++i) b.sorted[i] = b.edges[b.idx[i]];
  // The edges are n's own edges in g, so the order needs no check.
  b.sortedById.assign(b.edges.begin(), b.edges.end());
  std::sort(b.sortedById.begin(), b.sortedById.end());
  g->refillSlots(n, b.sorted, b.sortedById);
}

void LayoutProperty::computeEmbedding(Graph* sg) {
  Graph* g = sg ? sg : getGraph();
  for (node n : g->nodes()) embed(g, n);
}

void LayoutProperty::computeEmbedding(node n, Graph* sg) { embed(sg ? sg : getGraph(), n); }

}  // namespace orv
