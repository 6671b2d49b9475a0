#include "host/property.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orv {

namespace {
// Orders n's edges of g by angle; buffers are reused across nodes.
struct Embedder {
  std::vector<edge> edges;
  std::vector<double> angle;
  std::vector<unsigned> idx;
  std::vector<edge> sorted;

  void embed(const LayoutProperty& layout, Graph* g, node n) {
    edges.clear();
    g->forEachInOutEdge(n, [&](edge e) { edges.push_back(e); });
    if (edges.size() < 2) return;
    const Coord& p = layout.getNodeValue(n);
    angle.resize(edges.size());
    for (size_t i = 0; i < edges.size(); ++i) {
      Coord d = layout.getNodeValue(g->opposite(edges[i], n)) - p;
      angle[i] = std::atan2(double(d.y), double(d.x));
    }
    idx.resize(edges.size());
    std::iota(idx.begin(), idx.end(), 0u);
    std::stable_sort(idx.begin(), idx.end(), [&](unsigned a, unsigned b) { return angle[a] < angle[b]; });
    sorted.resize(edges.size());
    for (size_t i = 0; i < idx.size(); ++i) sorted[i] = edges[idx[i]];
    g->setEdgeOrder(n, sorted);
  }
};
}  // namespace

void LayoutProperty::computeEmbedding(Graph* sg) {
  Graph* g = sg ? sg : getGraph();
  Embedder emb;
  for (node n : g->nodes()) emb.embed(*this, g, n);
}

void LayoutProperty::computeEmbedding(node n, Graph* sg) {
  Graph* g = sg ? sg : getGraph();
  Embedder emb;
  emb.embed(*this, g, n);
}

}  // namespace orv
