#include "host/property.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "host/parallel.h"

namespace orv {

namespace {
// Buffers of the embedding, reused across nodes and calls.
struct EmbeddingBuffers {
  std::vector<edge> edges, sorted, sortedById;
  std::vector<node> ends;
  std::vector<Coord> directions;
  std::vector<double> angle;
  std::vector<unsigned> idx;
};
thread_local EmbeddingBuffers buffers;
// Nodes of up to this many edges are sorted by insertion.
constexpr size_t kInsertionSortMax = 32;
// Whole-graph embeddings of at least this many nodes use two threads.
constexpr size_t kParallelEmbedding = 50000;
// The angle of the direction d from a node to a neighbour.
double angleOf(const Coord& d) { return std::atan2(double(d.y), double(d.x)); }
// The angle of edge f of n in g, seen from n at p (its position).
double angleAround(const LayoutProperty& layout, const Graph* g, node n, const Coord& p, edge f) {
  return angleOf(layout.getNodeValue(g->opposite(f, n)) - p);
}
}  // namespace

void LayoutProperty::forgetEmbeddings() {
  embedded_.clear();
  embedded_.shrink_to_fit();
  watchNodeValues(false);
}

void LayoutProperty::nodeValueChanging(node n, const Coord& v) {
  // A position rewritten with the same bits leaves every angle as it was.
  if (std::memcmp(&getNodeValue(n), &v, sizeof(Coord)) == 0) return;
  if (++moved_ > embedded_.size() / 8) {
    forgetEmbeddings();
    return;
  }
  if (n.id < embedded_.size()) embedded_[n.id].graph = 0;
  const Graph* root = getGraph()->getRoot();
  if (n.id >= root->nodeCapacity()) return;
  for (edge e : root->rootAdjacency(n)) {
    node m = root->opposite(e, n);
    if (m.id < embedded_.size()) embedded_[m.id].graph = 0;
  }
}

bool LayoutProperty::isEmbedded(const Graph* g, node n, unsigned touches) const {
  return n.id < embedded_.size() && embedded_[n.id].graph == g->serial() &&
         embedded_[n.id].version + touches == g->storage().nodes[n.id].version;
}

bool LayoutProperty::remembers(const Graph* g) const { return getGraph() && getGraph()->getRoot() == g->getRoot(); }

void LayoutProperty::prepareToRemember(const Graph* g, unsigned maxId) {
  moved_ = 0;
  if (embedded_.empty()) watchNodeValues();
  if (embedded_.size() <= maxId) embedded_.resize(std::max<size_t>(g->nodeCapacity(), size_t(maxId) + 1));
}

void LayoutProperty::embed(Graph* g, node n) {
  if (isEmbedded(g, n)) return;
  // Positions are watched through the property's own hierarchy: a graph of
  // another one is embedded every time.
  const bool remembered = remembers(g);
  if (remembered) prepareToRemember(g, n.id);
  order(g, n, remembered);
}

void LayoutProperty::order(Graph* g, node n, bool remembered) {
  const unsigned version = g->storage().nodes[n.id].version;
  EmbeddingBuffers& b = buffers;
  b.edges.clear();
  g->forEachInOutEdge(n, [&](edge e) { b.edges.push_back(e); });
  if (b.edges.size() < 2) {
    if (remembered) embedded_[n.id] = {g->serial(), version};
    return;
  }
  const Coord& p = getNodeValue(n);
  const size_t k = b.edges.size();
  b.angle.resize(k);
  bool ordered = true;
  // The other ends, then their directions, then the angles: the loads of
  // each pass do not wait for one another, so their cache misses overlap.
  b.ends.resize(k);
  for (size_t i = 0; i < k; ++i) b.ends[i] = g->opposite(b.edges[i], n);
  b.directions.resize(k);
  for (size_t i = 0; i < k; ++i) b.directions[i] = getNodeValue(b.ends[i]) - p;
  for (size_t i = 0; i < k; ++i) {
    b.angle[i] = angleOf(b.directions[i]);
    if (std::isnan(b.angle[i])) ordered = false;
  }
  b.sorted.assign(b.edges.begin(), b.edges.end());
  if (ordered && k <= kInsertionSortMax) {
    // Without NaN the angles are strictly weakly ordered, so every stable
    // sort gives the same order; insertion sort is the cheapest for the few
    // edges of a node, and std::stable_sort takes a heap buffer per call.
    for (size_t i = 1; i < k; ++i) {
      const double a = b.angle[i];
      const edge e = b.sorted[i];
      size_t j = i;
      for (; j > 0 && a < b.angle[j - 1]; --j) {
        b.angle[j] = b.angle[j - 1];
        b.sorted[j] = b.sorted[j - 1];
      }
      b.angle[j] = a;
      b.sorted[j] = e;
    }
  } else {
    b.idx.resize(k);
    std::iota(b.idx.begin(), b.idx.end(), 0u);
    std::stable_sort(b.idx.begin(), b.idx.end(), [&](unsigned x, unsigned y) { return b.angle[x] < b.angle[y]; });
    for (size_t i = 0; i < k; ++i) b.sorted[i] = b.edges[b.idx[i]];
  }
  refillSorted(g, n);
  if (remembered) embedded_[n.id] = {ordered ? g->serial() : 0u, g->storage().nodes[n.id].version};
}

void LayoutProperty::refillSorted(Graph* g, node n) {
  EmbeddingBuffers& b = buffers;
  // The edges are n's own edges in g, so the order needs no check; the
  // id-sorted list serves only a node with edges outside g.
  b.sortedById.clear();
  if (b.edges.size() != g->rootAdjacency(n).size()) {
    b.sortedById.assign(b.edges.begin(), b.edges.end());
    std::sort(b.sortedById.begin(), b.sortedById.end());
  }
  g->refillSlots(n, b.sorted, b.sortedById);
}

void LayoutProperty::computeEmbedding(Graph* sg) {
  Graph* g = sg ? sg : getGraph();
  std::vector<node> todo;
  unsigned maxId = 0;
  for (node n : g->nodes())
    if (!isEmbedded(g, n)) {
      todo.push_back(n);
      maxId = std::max(maxId, n.id);
    }
  if (todo.empty()) return;
  const bool remembered = remembers(g);
  if (remembered) prepareToRemember(g, maxId);
  // Ordering one node's edges reads positions and writes only that node's
  // slots, version and record, so large graphs split the nodes to embed
  // between two threads; the result does not depend on the order nodes are
  // embedded in.
  inHalves(todo.size(), todo.size() >= kParallelEmbedding, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) order(g, todo[i], remembered);
  });
}

void LayoutProperty::computeEmbedding(node n, Graph* sg) { embed(sg ? sg : getGraph(), n); }

void LayoutProperty::embedAddedEdge(edge e, Graph* sg) {
  const node s = sg->source(e), t = sg->target(e);
  // addEdge touches each end once in every graph from sg up to the root.
  unsigned touches = 0;
  for (const Graph* h = sg; h; h = h->getSuperGraph()) ++touches;
  if (s == t) {
    embed(sg, s);
    return;
  }
  for (node n : {s, t})
    if (!insertAddedEdge(sg, n, e, touches)) embed(sg, n);
}

bool LayoutProperty::insertAddedEdge(Graph* g, node n, edge e, unsigned touches) {
  if (!remembers(g) || !isEmbedded(g, n, touches)) return false;
  // Listed in g, n's edges are the ones of its last embedding, in their
  // order, then e, which addEdge appended.
  EmbeddingBuffers& b = buffers;
  b.edges.clear();
  g->forEachInOutEdge(n, [&](edge f) { b.edges.push_back(f); });
  if (b.edges.empty() || b.edges.back() != e) return false;
  const Coord& p = getNodeValue(n);
  const double angle = angleAround(*this, g, n, p, e);
  if (std::isnan(angle)) return false;
  // The others' angles are not NaN (the embedding was remembered) and do not
  // decrease: a stable sort puts e after every one of them not above its own.
  const size_t k = b.edges.size();
  size_t lo = 0, hi = k - 1;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (angle < angleAround(*this, g, n, p, b.edges[mid]))
      hi = mid;
    else
      lo = mid + 1;
  }
  prepareToRemember(g, n.id);
  b.sorted.assign(b.edges.begin(), b.edges.begin() + lo);
  b.sorted.push_back(e);
  b.sorted.insert(b.sorted.end(), b.edges.begin() + lo, b.edges.end() - 1);
  refillSorted(g, n);
  embedded_[n.id] = {g->serial(), g->storage().nodes[n.id].version};
  return true;
}

}  // namespace orv
