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
  std::vector<unsigned> idx;
  std::vector<int> sectors;
};
thread_local EmbeddingBuffers buffers;
// Nodes of up to this many edges are sorted by insertion.
constexpr size_t kInsertionSortMax = 32;

// The sector of the range [-pi, pi] of atan2 that holds the angle of the
// direction d, numbered in increasing angle, with atan2's signs of zero:
// 0 for -pi (y = -0, x < 0 or x = -0), 1 for (-pi, 0), 2 for 0 (y = 0,
// x > 0 or x = +0, as for the zero direction of a coincident end), 3 for
// (0, pi), 4 for pi (y = +0, x < 0 or x = -0). A direction that is not
// finite has no angle: kNoAngle, after every angle.
constexpr int kNoAngle = 5;
int angleSector(const Coord& d) {
  if (!std::isfinite(d.x) || !std::isfinite(d.y)) return kNoAngle;
  if (d.y < 0) return 1;
  if (d.y > 0) return 3;
  if (d.x > 0 || (d.x == 0 && !std::signbit(d.x))) return 2;
  return std::signbit(d.y) ? 0 : 4;
}
// Whether the angle of a is below that of b, for a and b of sectors sa and sb.
// The order is exact, where atan2 would round: sectors 1 and 3 are open
// half-planes, in which the sign of the cross product orders the angles,
// and the two products of float coordinates are exact in double, so the
// sign of their difference is the true one. Directions of one of the other
// sectors have equal angles (their cross product is zero).
bool angleBelow(const Coord& a, int sa, const Coord& b, int sb) {
  return sa < sb || (sa == sb && sa != kNoAngle && double(a.x) * b.y - double(a.y) * b.x > 0);
}

// b.sorted = b.edges stably sorted by the angles of b.directions: by
// insertion for the few edges of most nodes (std::stable_sort takes a heap
// buffer per call), else by std::stable_sort.
void sortByAngle(EmbeddingBuffers& b) {
  const size_t k = b.edges.size();
  b.sectors.resize(k);
  for (size_t i = 0; i < k; ++i) b.sectors[i] = angleSector(b.directions[i]);
  const auto less = [&](unsigned x, unsigned y) {
    return angleBelow(b.directions[x], b.sectors[x], b.directions[y], b.sectors[y]);
  };
  b.idx.resize(k);
  std::iota(b.idx.begin(), b.idx.end(), 0u);
  if (k <= kInsertionSortMax) {
    for (size_t i = 1; i < k; ++i) {
      const unsigned x = b.idx[i];
      size_t j = i;
      for (; j > 0 && less(x, b.idx[j - 1]); --j) b.idx[j] = b.idx[j - 1];
      b.idx[j] = x;
    }
  } else {
    std::stable_sort(b.idx.begin(), b.idx.end(), less);
  }
  b.sorted.resize(k);
  for (size_t i = 0; i < k; ++i) b.sorted[i] = b.edges[b.idx[i]];
}

// b.ends and b.directions of b.edges, n's edges, seen from n at p: the other
// ends first, then their directions, so that the loads of each pass do not
// wait for one another and their cache misses overlap.
void fillDirections(EmbeddingBuffers& b, const LayoutProperty& layout, const Graph* g, node n,
                    const Coord& p) {
  const size_t k = b.edges.size();
  b.ends.resize(k);
  for (size_t i = 0; i < k; ++i) b.ends[i] = g->opposite(b.edges[i], n);
  b.directions.resize(k);
  for (size_t i = 0; i < k; ++i) b.directions[i] = layout.getNodeValue(b.ends[i]) - p;
}
}  // namespace

bool LayoutProperty::directionBefore(const Coord& a, const Coord& b) {
  return angleBelow(a, angleSector(a), b, angleSector(b));
}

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
  const Graph* root = getGraph()->rootGraph();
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

bool LayoutProperty::remembers(const Graph* g) const {
  return getGraph() && getGraph()->rootGraph() == g->rootGraph();
}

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
  fillDirections(b, *this, g, n, getNodeValue(n));
  sortByAngle(b);
  refillSorted(g, n);
  if (remembered) embedded_[n.id] = {g->serial(), g->storage().nodes[n.id].version};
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
  // between threads; the result does not depend on the order nodes are
  // embedded in.
  forChunks(todo.size(), grain::kEmbedNodes, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) order(g, todo[i], remembered);
  });
}

void LayoutProperty::computeEmbedding(node n, Graph* sg) { embed(sg ? sg : getGraph(), n); }

void LayoutProperty::embedAddedEdge(edge e, Graph* sg) {
  const node s = sg->source(e), t = sg->target(e);
  if (s == t) {
    embed(sg, s);
    return;
  }
  // addEdge touches each end once in every graph from sg up to the root.
  unsigned touches = 0;
  for (const Graph* h = sg; h; h = h->parentGraph()) ++touches;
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
  fillDirections(b, *this, g, n, getNodeValue(n));
  // The others are in angle order already: a stable sort puts e, listed
  // last, after every one whose angle is not above e's, a prefix of them.
  const size_t k = b.edges.size();
  const Coord d = b.directions[k - 1];
  const int sector = angleSector(d);
  size_t at = 0;
  while (at + 1 < k && !angleBelow(d, sector, b.directions[at], angleSector(b.directions[at]))) ++at;
  prepareToRemember(g, n.id);
  b.sorted.assign(b.edges.begin(), b.edges.begin() + at);
  b.sorted.push_back(e);
  b.sorted.insert(b.sorted.end(), b.edges.begin() + at, b.edges.end() - 1);
  refillSorted(g, n);
  embedded_[n.id] = {g->serial(), g->storage().nodes[n.id].version};
  return true;
}

}  // namespace orv
