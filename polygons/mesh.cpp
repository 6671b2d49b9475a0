// The grid as a triangle mesh: closed along its convex hull, inner faces split
// by diagonals, then relaxed by the host's barycentric layout.
#include "polygons/mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "host/hull.h"
#include "host/parallel.h"
#include "host/rotation.h"
#include "polygons/contours.h"

namespace orv {

namespace {

// For each side i of the hull (from hull[i] to hull[i + 1]), the indices of
// the `candidates` lying on it, within kTolerance, in order from its start.
// The hull drops such points, but the lattice's outer rings have whole rows
// of sites on its sides. Cost O(candidates x sides).
std::vector<std::vector<unsigned>> pointsOnSides(const std::vector<Coord>& pos,
                                                 const std::vector<unsigned>& hull,
                                                 const std::vector<unsigned>& candidates) {
  std::vector<std::vector<unsigned>> on(hull.size());
  if (hull.size() < 2) return on;
  std::vector<std::pair<double, unsigned>> along;
  for (size_t i = 0; i < hull.size(); ++i) {
    const Coord& a = pos[hull[i]];
    const Coord& b = pos[hull[(i + 1) % hull.size()]];
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, len2 = dx * dx + dy * dy;
    const double reach = kTolerance * std::sqrt(len2);
    along.clear();
    for (unsigned k : candidates) {
      const double px = double(pos[k].x) - a.x, py = double(pos[k].y) - a.y;
      const double t = px * dx + py * dy;
      if (t > 0 && t < len2 && std::fabs(dx * py - dy * px) <= reach) along.push_back({t, k});
    }
    std::sort(along.begin(), along.end());
    for (const auto& p : along) on[i].push_back(p.second);
  }
  return on;
}

// convexHull(pos, hull), computed over a copy of `pos` in the order of the
// hull's sweep (y, then x, then index). The hull sorts its points stably by
// y then x through their indices, which across a grid-sized array is a cache
// miss per comparison; input already in that order it does not sort. The
// sweep meets the same points in the same order either way, so the corners
// are the same.
void convexHullOfGrid(const std::vector<Coord>& pos, std::vector<unsigned>& hull) {
  // Below this many points one thread sorts them all.
  struct Point {
    float y, x;
    unsigned index;
  };
  auto before = [](const Point& a, const Point& b) {
    if (a.y < b.y || b.y < a.y) return a.y < b.y;
    if (a.x < b.x || b.x < a.x) return a.x < b.x;
    return a.index < b.index;
  };
  // No two points are equivalent (the index decides) unless a coordinate is
  // NaN, which makes `before` no order at all: such a grid is sorted in one
  // piece, as it always was.
  std::vector<Point> sweep;
  sweep.reserve(pos.size());
  bool nan = false;
  for (unsigned i = 0; i < pos.size(); ++i) {
    sweep.push_back({pos[i].y, pos[i].x, i});
    nan = nan || std::isnan(pos[i].x) || std::isnan(pos[i].y);
  }
  parallelSort(sweep.begin(), sweep.end(), pos.size() >= grain::kSortKeys && !nan, before);
  std::vector<Coord> sorted;
  sorted.reserve(sweep.size());
  for (const Point& p : sweep) sorted.push_back(Coord(p.x, p.y, 0));
  convexHull(sorted, hull);
  for (unsigned& k : hull) k = sweep[k].index;
}

// One flag per node id of g's root: whether the node is on g's contour.
std::vector<char> contourFlags(Graph* g, const StageLog& log) {
  std::vector<char> on(g->nodeCapacity(), 0);
  for (edge e : findContours(g, log)) on[g->source(e).id] = on[g->target(e).id] = 1;
  return on;
}

// Which nodes of a graph are joined, as flat neighbour lists: the
// triangulation asks it for every pair of consecutive neighbours of every
// node it treats, and reading a node's edges and then each edge's ends costs
// a cache miss per edge. Built from the graph's edges; the edges added later
// are told to it by join().
class Adjacency {
 public:
  explicit Adjacency(const Graph* g) : start_(g->nodeCapacity() + 1, 0), added_(g->nodeCapacity(), kNone) {
    const ElementRange<edge> edges = g->edges();
    for (edge e : edges) {
      ++start_[g->source(e).id + 1];
      ++start_[g->target(e).id + 1];
    }
    for (size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
    std::vector<unsigned> next(start_.begin(), start_.end() - 1);
    neighbours_.resize(start_.back());
    for (edge e : edges) {
      const node s = g->source(e), t = g->target(e);
      neighbours_[next[s.id]++] = t;
      neighbours_[next[t.id]++] = s;
    }
  }
  // Records an edge added between a and b.
  void join(node a, node b) {
    extra_.push_back({b, added_[a.id]});
    added_[a.id] = unsigned(extra_.size() - 1);
    extra_.push_back({a, added_[b.id]});
    added_[b.id] = unsigned(extra_.size() - 1);
  }
  // Asks the cache for what joined(a, ...) reads first.
  void prefetch(node a) const { __builtin_prefetch(&start_[a.id]); }
  bool joined(node a, node b) const {
    for (unsigned i = start_[a.id]; i < start_[a.id + 1]; ++i)
      if (neighbours_[i] == b) return true;
    for (unsigned i = added_[a.id]; i != kNone; i = extra_[i].next)
      if (extra_[i].other == b) return true;
    return false;
  }

 private:
  static constexpr unsigned kNone = 4294967295u;
  struct Added {
    node other;
    unsigned next;
  };
  std::vector<unsigned> start_;  // node id -> its first slot in neighbours_
  std::vector<node> neighbours_;
  std::vector<unsigned> added_;  // node id -> its last entry in extra_, or kNone
  std::vector<Added> extra_;
};

// Twice the signed area of the triangle a, b, c (positive counter-clockwise),
// of the exact value's sign: the differences are exact, and Kahan's 2 x 2
// determinant takes back the rounding error of its second product.
double twiceArea(const Coord& a, const Coord& b, const Coord& c) {
  const double ux = double(b.x) - a.x, uy = double(b.y) - a.y;
  const double vx = double(c.x) - a.x, vy = double(c.y) - a.y;
  const double w = uy * vx;
  const double error = std::fma(uy, vx, -w);
  return std::fma(ux, vy, -w) - error;
}

// The faces tallied by foldedFaces, each under its least dart: those not
// above 0 and the one of the least area (the outer face, once all are in).
struct FaceTally {
  unsigned flat = 0;
  // The least darts of the first two faces not above 0: one of them may be
  // the outer face's.
  unsigned firstFlat[2] = {kInvalidId, kInvalidId};
  double least = std::numeric_limits<double>::infinity();
  unsigned leastDart = kInvalidId;

  void add(unsigned dart, double area) {
    if (area < least || (area == least && dart < leastDart)) {
      least = area;
      leastDart = dart;
    }
    if (area > 0) return;
    ++flat;
    noteFlat(dart);
  }
  void noteFlat(unsigned dart) {
    if (dart < firstFlat[0]) {
      firstFlat[1] = firstFlat[0];
      firstFlat[0] = dart;
    } else if (dart < firstFlat[1] && dart != firstFlat[0]) {
      firstFlat[1] = dart;
    }
  }
  void merge(const FaceTally& o) {
    flat += o.flat;
    for (unsigned d : o.firstFlat)
      if (d != kInvalidId) noteFlat(d);
    if (o.least < least || (o.least == least && o.leastDart < leastDart)) {
      least = o.least;
      leastDart = o.leastDart;
    }
  }
};

}  // namespace

void closeGridHull(Graph* grid, LayoutProperty* layout, StringProperty* labels, const StageLog& log) {
  layout->computeEmbedding(grid);
  log.note() << "convexhull.." << std::flush;
  std::vector<node> nodesid(grid->nodes());
  std::vector<Coord> nodespos;
  nodespos.reserve(nodesid.size());
  for (node n : nodesid) nodespos.push_back(layout->getNodeValue(n));
  std::vector<unsigned> result;
  convexHullOfGrid(nodespos, result);
  // A side is closed through every grid node on it: one chord from corner to
  // corner would run through those nodes, and the grid would no longer be
  // drawn planar (the triangulation then lays diagonals along the chord).
  // A node on the hull's boundary lies on the outer face of the planar grid,
  // so only the nodes of its contour can be on a side.
  const std::vector<char> onContour = contourFlags(grid, log);
  std::vector<unsigned> candidates;
  for (unsigned k = 0; k < nodesid.size(); ++k)
    if (onContour[nodesid[k].id]) candidates.push_back(k);
  const std::vector<std::vector<unsigned>> onSide = pointsOnSides(nodespos, result, candidates);
  for (size_t i = 0; i < result.size(); ++i) {
    node a = nodesid[result[i]], b = nodesid[result[(i + 1) % result.size()]];
    labels->setNodeValue(a, std::to_string(i));
    for (unsigned k : onSide[i]) {
      node c = nodesid[k];
      if (!getEdge(grid, a, c).isValid()) grid->addEdge(a, c);
      a = c;
    }
    if (a != b && !getEdge(grid, a, b).isValid()) grid->addEdge(a, b);
  }
  layout->computeEmbedding(grid);
  log.note() << "ok ...";
}

unsigned triangulateGrid(Graph* grid, LayoutProperty* layout, const StageLog& log) {
  const unsigned firstDiagonal = grid->edgeCapacity();
  // Contour nodes are never fanned, so the outer face stays as it is.
  const std::vector<char> onContour = contourFlags(grid, log);
  // A pass treats, each once and in increasing id order, the nodes queued by
  // the previous one: flags per id, read back in id order (no sort).
  const unsigned capacity = grid->nodeCapacity();
  std::vector<node> toTreat;
  std::vector<char> queued(capacity, 0);
  for (unsigned id = 0; id < capacity; ++id)
    if (grid->isElement(node(id)) && !onContour[id]) toTreat.push_back(node(id));
  auto enqueue = [&](node n) { queued[n.id] = 1; };
  auto unitTowards = [&](const Coord& from, node to) {
    Coord v = layout->getNodeValue(to) - from;
    return v / v.norm();
  };
  // Whether the triangle n, n1, n2 holds no other corner of the face that
  // lies between n's consecutive neighbours n1 and n2 (on or inside it).
  // Convexity at n alone would let a diagonal of a non-convex face cross
  // its sides, and the grid would no longer be planar.
  std::vector<node> face;
  auto earIsEmpty = [&](node n, node n1, node n2) {
    const Coord a = layout->getNodeValue(n), b = layout->getNodeValue(n1), c = layout->getNodeValue(n2);
    auto side = [](const Coord& o, const Coord& u, const Coord& w) {
      return (double(u.x) - o.x) * (double(w.y) - o.y) - (double(u.y) - o.y) * (double(w.x) - o.x);
    };
    // The face keeps to the right of n1 -> n -> n2: walk on from n2 by the
    // edge after the arrival edge, back to n.
    edge e = getEdge(grid, n, n2);
    node at = n2;
    const size_t bound = 2 * size_t(grid->numberOfEdges());
    face.clear();
    while (at != n && face.size() <= bound) {
      e = edgeAfter(grid, at, e);
      at = grid->opposite(e, at);
      if (at != n && at != n1 && at != n2) face.push_back(at);
    }
    for (node w : face) {
      const Coord q = layout->getNodeValue(w);
      if (side(b, c, q) >= 0 && side(c, a, q) >= 0 && side(a, b, q) >= 0) return false;
    }
    return true;
  };
  std::vector<node> adj;
  Adjacency joined(grid);
  // Per node id, one more than the node's version (GraphStorage) when a
  // treatment left every pair of its consecutive neighbours joined; 0: never.
  // Joined pairs stay joined, so until the node's edges change a treatment
  // would add nothing and queue nothing: most nodes queued by a diagonal
  // were treated after it arrived.
  const std::vector<GraphStorage::NodeData>& nodeData = grid->storage().nodes;
  std::vector<unsigned> completeAt(capacity, 0);
  auto complete = [&](node m) { return completeAt[m.id] == nodeData[m.id].version + 1; };
  // A treatment waits mostly on cache misses: the node's edge list, its
  // edges' ends and their positions and neighbour lists lie scattered across
  // the grid. They are asked for ahead, in the order each is needed to find
  // the next: the list of the node kListAhead places on in the queue, the
  // ends of the edges kEndsAhead on, the positions and lists kAround on. No
  // value read changes.
  constexpr size_t kListAhead = 12, kEndsAhead = 6, kAround = 3;
  const std::vector<GraphStorage::EdgeData>& edgeData = grid->storage().edges;
  auto fetchAhead = [&](size_t i) {
    auto pending = [&](size_t k, node& m) {
      if (i + k >= toTreat.size()) return false;
      m = toTreat[i + k];
      return !complete(m);
    };
    node m;
    if (pending(kListAhead, m)) __builtin_prefetch(grid->rootAdjacency(m).data());
    if (pending(kEndsAhead, m))
      for (edge e : grid->rootAdjacency(m)) __builtin_prefetch(&edgeData[e.id]);
    if (pending(kAround, m))
      for (edge e : grid->rootAdjacency(m)) {
        const node other = grid->opposite(e, m);
        __builtin_prefetch(&layout->getNodeValue(other));
        joined.prefetch(other);
      }
  };
  // A face whose missing diagonals fail the angle test at every corner is
  // never split and would queue its nodes forever; a pass that adds no
  // diagonal leaves the grid as it found it, so the passes stop there.
  bool added = true;
  while (!toTreat.empty() && added) {
    added = false;
    for (size_t i = 0; i < toTreat.size(); ++i) {
      fetchAhead(i);
      const node n = toTreat[i];
      if (complete(n)) continue;
      const unsigned version = nodeData[n.id].version;
      bool rejected = false;
      adj.clear();
      grid->forEachInOutEdge(n, [&](edge e) { adj.push_back(grid->opposite(e, n)); });
      // The face walks and the diagonals start from the neighbours' records.
      for (node m : adj) __builtin_prefetch(&nodeData[m.id]);
      const Coord p = layout->getNodeValue(n);
      for (size_t k = 0; k < adj.size(); ++k) {
        node n1 = adj[k], n2 = adj[(k + 1) % adj.size()];
        if (joined.joined(n1, n2)) continue;
        Coord ab = unitTowards(p, n1), ac = unitTowards(p, n2);
        float sine = float(double(ab.x) * ac.y - double(ab.y) * ac.x);
        // The turn from n1 to n2 must be counter-clockwise and clearly so,
        // and, in a face that is not convex, the cut must not pass over
        // another corner of the face.
        if (double(sine) < 0.01 || !earIsEmpty(n, n1, n2)) {
          rejected = true;
          enqueue(n);
          continue;
        }
        const edge diagonal = grid->addEdge(n1, n2);
        joined.join(n1, n2);
        added = true;
        layout->embedAddedEdge(diagonal, grid);
        layout->computeEmbedding(n, grid);
        if (!onContour[n1.id]) enqueue(n1);
        if (!onContour[n2.id]) enqueue(n2);
      }
      if (!rejected && nodeData[n.id].version == version) completeAt[n.id] = version + 1;
    }
    toTreat.clear();
    for (unsigned id = 0; id < capacity; ++id)
      if (queued[id]) {
        queued[id] = 0;
        toTreat.push_back(node(id));
      }
  }
  return firstDiagonal;
}

void relaxGridPositions(Graph* grid, LayoutProperty* layout, std::string& err) {
  Graph* subgrid = grid->cloneSubgraph("subgrid", false);
  subgrid->applyPropertyAlgorithm("Barycenter", layout, err, nullptr, nullptr);
}

FoldedFaces foldedFaces(const Graph* grid, const LayoutProperty* layout) {
  RotationSystem rs;
  rs.build(grid);
  const size_t darts = rs.numberOfDarts();
  auto at = [&](unsigned d) -> const Coord& { return layout->getNodeValue(rs.nodeAt(rs.tail(d))); };
  // A face walk keeps its face on its right, so the areas below are those
  // of the reversed walks: positive for the inner faces of a planar drawing,
  // negative for the outer face. Nearly every face is a triangle, tallied by
  // the chunk that holds its least dart; the darts of the other faces (the
  // outer face, faces the triangulation left whole, walks around dangling
  // edges) are set aside in dart order and walked once each afterwards.
  const size_t chunkDarts = grain::kRotationDarts;
  std::vector<FaceTally> tallies(std::max<size_t>(1, darts / chunkDarts));
  std::vector<std::vector<unsigned>> others(tallies.size());
  forChunks(darts, chunkDarts, [&](size_t begin, size_t end) {
    FaceTally& tally = tallies[begin / chunkDarts];
    std::vector<unsigned>& other = others[begin / chunkDarts];
    for (unsigned d = unsigned(begin); d < end; ++d) {
      const unsigned d1 = rs.faceNext(d), d2 = rs.faceNext(d1);
      if (d1 == d || d2 == d || rs.faceNext(d2) != d) {
        other.push_back(d);
        continue;
      }
      if (d1 > d && d2 > d) tally.add(d, twiceArea(at(d), at(d2), at(d1)));
    }
  });
  FaceTally all;
  for (const FaceTally& t : tallies) all.merge(t);
  std::vector<unsigned> rest;
  for (const std::vector<unsigned>& o : others) rest.insert(rest.end(), o.begin(), o.end());
  std::vector<char> walked(rest.size(), 0);
  for (size_t i = 0; i < rest.size(); ++i) {
    if (walked[i]) continue;
    // rest is in dart order, so a face's first dart met here is its least.
    double area = 0;
    size_t length = 0;
    unsigned d = rest[i];
    do {
      walked[size_t(std::lower_bound(rest.begin(), rest.end(), d) - rest.begin())] = 1;
      const unsigned next = rs.faceNext(d);
      const Coord &p = at(d), &q = at(next);
      area += double(q.x) * p.y - double(p.x) * q.y;
      ++length;
      d = next;
    } while (d != rest[i]);
    if (length >= 3) all.add(rest[i], area);
  }
  FoldedFaces folded;
  const bool outerFlat = all.leastDart != kInvalidId && !(all.least > 0);
  folded.count = all.flat - (outerFlat ? 1 : 0);
  if (folded.count > 0) {
    const unsigned first = all.firstFlat[0] == all.leastDart ? all.firstFlat[1] : all.firstFlat[0];
    folded.first = rs.nodeAt(rs.tail(first));
    folded.firstAt = at(first);
  }
  return folded;
}

}  // namespace orv
