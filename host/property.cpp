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
  std::vector<int> parts;
};
thread_local EmbeddingBuffers buffers;
// Nodes of up to this many edges are sorted by insertion.
constexpr size_t kInsertionSortMax = 32;
// The angle of the direction d from a node to a neighbour.
double angleOf(const Coord& d) { return std::atan2(double(d.y), double(d.x)); }

// Directions whose angles differ by more than this many radians are ordered
// by exact arithmetic instead of by their atan2: glibc's atan2 is within an
// ulp of the true angle (about 4.4e-16 near pi), so such angles come out of
// atan2 in the same strict order, and a sort by atan2 orders them alike.
// Closer pairs (and ties) are left to atan2 and the stable sort.
constexpr double kSeparation = 1e-9;

// The part of atan2's range (-pi, pi] that holds the direction d, numbered in
// increasing angle: 0 for -pi (y = -0, x < 0), 1 for (-pi, 0), 2 for 0,
// 3 for (0, pi), 4 for pi (y = +0, x < 0); -1 when d is not finite or is
// (0, 0), whose angles only atan2 says.
int rangePart(const Coord& d) {
  if (!std::isfinite(d.x) || !std::isfinite(d.y)) return -1;
  if (d.y < 0) return 1;
  if (d.y > 0) return 3;
  if (d.x > 0) return 2;
  if (d.x < 0) return std::signbit(d.y) ? 0 : 4;
  return -1;
}
// The cross product of two float directions: both products are exact in
// double, so its sign is the exact one.
double cross(const Coord& a, const Coord& b) { return double(a.x) * b.y - double(a.y) * b.x; }
// Whether a's exact angle is below b's, for a and b of parts pa and pb.
bool angleBelow(const Coord& a, int pa, const Coord& b, int pb) {
  return pa < pb || (pa == pb && cross(a, b) > 0);
}
// Whether the angles of a and b are more than kSeparation apart. Only
// directions less than pi/2 apart can be closer: there the sine of the angle
// between them is |cross| / (|a| |b|).
bool apart(const Coord& a, const Coord& b) {
  if (double(a.x) * b.x + double(a.y) * b.y <= 0) return true;
  const double c = cross(a, b);
  const double na = double(a.x) * a.x + double(a.y) * a.y, nb = double(b.x) * b.x + double(b.y) * b.y;
  return c * c > kSeparation * kSeparation * na * nb;
}

// Sorts b.idx, the indices 0 .. k - 1, stably by `less`: by insertion when
// `byInsertion` (the cheapest for the few edges of a node, where
// std::stable_sort takes a heap buffer per call; `less` must then be a strict
// weak order), else by std::stable_sort. Then b.sorted = b.edges in that
// order.
template <typename Less>
void sortEdgesBy(EmbeddingBuffers& b, bool byInsertion, Less less) {
  const size_t k = b.edges.size();
  b.idx.resize(k);
  std::iota(b.idx.begin(), b.idx.end(), 0u);
  if (byInsertion) {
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

// Writes into b.sorted b.edges in increasing exact angle of b.directions and
// returns true when every direction has a part of the range and every two
// adjacent in that order are apart: their atan2 then increase strictly along
// it, and the sort by atan2 gives the same order. Otherwise returns false,
// and the angles are left to atan2.
bool sortByExactAngle(EmbeddingBuffers& b) {
  const size_t k = b.directions.size();
  b.parts.resize(k);
  for (size_t i = 0; i < k; ++i)
    if ((b.parts[i] = rangePart(b.directions[i])) < 0) return false;
  sortEdgesBy(b, true, [&](unsigned x, unsigned y) {
    return angleBelow(b.directions[x], b.parts[x], b.directions[y], b.parts[y]);
  });
  for (size_t i = 1; i < k; ++i)
    if (!apart(b.directions[b.idx[i - 1]], b.directions[b.idx[i]])) return false;
  return true;
}

// The atan2 angles of b.directions, and b.sorted = b.edges stably sorted by
// them; false when an angle is NaN (the order is then not a strict one).
bool sortByAtan2(EmbeddingBuffers& b) {
  const size_t k = b.directions.size();
  b.angle.resize(k);
  bool ordered = true;
  for (size_t i = 0; i < k; ++i) {
    b.angle[i] = angleOf(b.directions[i]);
    if (std::isnan(b.angle[i])) ordered = false;
  }
  sortEdgesBy(b, ordered && k <= kInsertionSortMax, [&](unsigned x, unsigned y) { return b.angle[x] < b.angle[y]; });
  return ordered;
}

// b.ends and b.directions of b.edges, n's edges, seen from n at p: the other
// ends first, then their directions, so that the loads of each pass do not
// wait for one another and their cache misses overlap.
void fillDirections(EmbeddingBuffers& b, const LayoutProperty& layout, const Graph* g, node n, const Coord& p) {
  const size_t k = b.edges.size();
  b.ends.resize(k);
  for (size_t i = 0; i < k; ++i) b.ends[i] = g->opposite(b.edges[i], n);
  b.directions.resize(k);
  for (size_t i = 0; i < k; ++i) b.directions[i] = layout.getNodeValue(b.ends[i]) - p;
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

bool LayoutProperty::remembers(const Graph* g) const { return getGraph() && getGraph()->rootGraph() == g->rootGraph(); }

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
  // Without NaN the atan2 angles are strictly weakly ordered, so every
  // stable sort by them gives the same order.
  const bool ordered = (b.edges.size() <= kInsertionSortMax && sortByExactAngle(b)) || sortByAtan2(b);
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
  // The others' angles are not NaN (the embedding was remembered) and do not
  // decrease: a stable sort puts e after every one of them not above its own.
  // When e's direction is apart from each of theirs, those are the ones whose
  // exact angle is below e's; else the angles are compared by atan2.
  const size_t k = b.edges.size();
  const Coord d = b.directions[k - 1];
  const int part = rangePart(d);
  size_t lo = 0;
  bool exact = part >= 0;
  for (size_t i = 0; exact && i + 1 < k; ++i) {
    const Coord& other = b.directions[i];
    const int otherPart = rangePart(other);
    exact = otherPart >= 0 && apart(other, d);
    if (angleBelow(other, otherPart, d, part)) ++lo;
  }
  if (!exact) {
    const double angle = angleOf(d);
    if (std::isnan(angle)) return false;
    size_t hi = k - 1;
    lo = 0;
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (angle < angleOf(b.directions[mid]))
        hi = mid;
      else
        lo = mid + 1;
    }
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
