#include "labels/medial.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "host/internalerror.h"

namespace orv {

namespace {

// Length of a float vector: squares summed in double, root rounded to float.
double length(const Coord& v) { return double(v.norm()); }

// The "III" inconsistency, with the two points, as the reason of the error:
// the path search runs on label workers whose notes are buffered, and the
// run reports its failure's reason on the notes stream itself.
[[noreturn]] void runInconsistency(const Coord& newest, const Coord& other) {
  std::ostringstream reason;
  reason << "III (" << newest.x << "," << newest.y << "," << newest.z << ")  (" << other.x << "," << other.y
         << "," << other.z << ")";
  throw InternalError(reason.str());
}

// The label area of a strip `len` long and `height` high for `txtSize`
// characters as wide as the label is high: its length times its height.
double labelScore(double height, double len, double txtSize) {
  return std::min(txtSize * height, len) * std::min(height, len / txtSize);
}

// g's edges per node (directions ignored), as the hop search reads them.
struct Across {
  const std::vector<unsigned>& first;
  const std::vector<unsigned>& across;
  unsigned firstDart(unsigned u) const { return first[u]; }
  unsigned head(unsigned k) const { return across[k]; }
};

}  // namespace

void MedialGraph::clear() {
  positions_.clear();
  halfWidth_.clear();
  ends_.clear();
}

node MedialGraph::addNode(const Coord& position, double halfWidth) {
  const node n(unsigned(positions_.size()));
  positions_.push_back(position);
  halfWidth_.push_back(halfWidth);
  return n;
}

void MedialGraph::addEdge(node source, node target) { ends_.emplace_back(source, target); }

void MedialPathFinder::spanningTree(const MedialGraph& g) {
  const unsigned n = g.numberOfNodes(), m = g.numberOfEdges();
  treeSource_.clear();
  treeTarget_.clear();
  fromG_.clear();
  treeOf_.assign(m, kInvalidId);
  root_ = node();
  bool rooted = m == n - 1;
  for (unsigned v = 0, sources = 0; rooted && v < n; ++v) {
    if (indeg_[v] == 0) root_ = node(v);
    rooted = indeg_[v] == 1 || (indeg_[v] == 0 && ++sources == 1);
  }
  const Across adjacency{first_, across_};
  if (rooted) rooted = search_.run(adjacency, 0).size() == n;
  unsigned nodes = n;
  if (rooted) {
    for (unsigned e = 0; e < m; ++e) {
      treeOf_[e] = e;
      treeSource_.push_back(g.source(e));
      treeTarget_.push_back(g.target(e));
    }
    fromG_.assign(m, 1);
  } else {
    // Breadth-first from the centre of each piece, pieces taken by their
    // first node; a tree edge is g's edge when it leaves the parent, else a
    // new one from the parent.
    placed_.assign(n, 0);
    centres_.clear();
    for (unsigned s = 0; s < n; ++s) {
      if (placed_[s]) continue;
      const unsigned c = search_.centreOfPieceFrom(adjacency, s);
      centres_.push_back(c);
      placed_[c] = 1;
      queue_.assign(1, c);
      for (size_t q = 0; q < queue_.size(); ++q) {
        const unsigned u = queue_[q];
        for (unsigned k = first_[u]; k < first_[u + 1]; ++k) {
          const unsigned v = across_[k];
          if (placed_[v]) continue;
          placed_[v] = 1;
          queue_.push_back(v);
          const unsigned e = adjacent_[k];
          const bool own = g.source(e).id == u;
          if (own) treeOf_[e] = unsigned(treeSource_.size());
          fromG_.push_back(own);
          treeSource_.emplace_back(u);
          treeTarget_.emplace_back(v);
        }
      }
    }
    if (centres_.size() > 1) {
      for (unsigned c : centres_) {
        treeSource_.emplace_back(n);
        treeTarget_.emplace_back(c);
        fromG_.push_back(0);
      }
      nodes = n + 1;
      root_ = node(n);
    } else if (!centres_.empty()) {
      root_ = node(centres_.front());
    }
  }

  // Each node's tree edges: g's own in g's edge order, then the new ones in
  // the order they were made (as a Graph lists edges added after them).
  const unsigned edges = unsigned(treeSource_.size());
  treeFirst_.assign(size_t(nodes) + 1, 0);
  treeOut_.assign(nodes, 0);
  for (unsigned k = 0; k < edges; ++k) {
    ++treeFirst_[treeSource_[k].id + 1];
    ++treeFirst_[treeTarget_[k].id + 1];
    ++treeOut_[treeSource_[k].id];
  }
  for (unsigned v = 0; v < nodes; ++v) treeFirst_[v + 1] += treeFirst_[v];
  treeAdjacent_.resize(treeFirst_.back());
  cursor_.assign(treeFirst_.begin(), treeFirst_.end() - 1);
  for (unsigned u = 0; u < n; ++u)
    for (unsigned k = first_[u]; k < first_[u + 1]; ++k)
      if (treeOf_[adjacent_[k]] != kInvalidId) treeAdjacent_[cursor_[u]++] = treeOf_[adjacent_[k]];
  for (unsigned k = 0; k < edges; ++k)
    if (!fromG_[k]) {
      treeAdjacent_[cursor_[treeSource_[k].id]++] = k;
      treeAdjacent_[cursor_[treeTarget_[k].id]++] = k;
    }
  // The tree's own root sits at the origin.
  treeLength_.resize(edges);
  auto at = [&](node v) { return v.id < n ? g.position(v) : Coord(); };
  for (unsigned k = 0; k < edges; ++k) treeLength_[k] = length(at(treeTarget_[k]) - at(treeSource_[k]));
}

// The child of `n` with the greatest height; the first one in n's edge order
// wins ties and a child must exceed -1 (heights are never negative, so every
// child qualifies). `skip` is never chosen. Invalid when there is none.
node MedialPathFinder::heaviestChild(node n, node skip) const {
  node best;
  double bestValue = -1;
  for (unsigned i = treeFirst_[n.id]; i < treeFirst_[n.id + 1]; ++i) {
    const unsigned k = treeAdjacent_[i];
    if (treeSource_[k] != n) continue;
    const node c = treeTarget_[k];
    const double v = height_[c.id];
    if (v > bestValue && c != skip) {
      bestValue = v;
      best = c;
    }
  }
  return best;
}

std::vector<node> MedialPathFinder::find(const MedialGraph& g, std::ostream& notes) {
  const unsigned n = g.numberOfNodes(), m = g.numberOfEdges();
  if (n == 0) {
    notes << "Bad root : " << std::endl;
    return {node()};
  }
  // g's edges per node in edge order: a Graph's cyclic order of edges added
  // one by one.
  first_.assign(size_t(n) + 1, 0);
  indeg_.assign(n, 0);
  for (unsigned e = 0; e < m; ++e) {
    ++first_[g.source(e).id + 1];
    ++first_[g.target(e).id + 1];
    ++indeg_[g.target(e).id];
  }
  for (unsigned v = 0; v < n; ++v) first_[v + 1] += first_[v];
  adjacent_.resize(first_.back());
  across_.resize(first_.back());
  cursor_.assign(first_.begin(), first_.end() - 1);
  for (unsigned e = 0; e < m; ++e) {
    const unsigned s = g.source(e).id, t = g.target(e).id;
    adjacent_[cursor_[s]] = e;
    across_[cursor_[s]++] = t;
    adjacent_[cursor_[t]] = e;
    across_[cursor_[t]++] = s;
  }
  search_.reset(n);
  spanningTree(g);

  // Heights from the leaves up: a node is done once every child is, the
  // ready ones taken last in first out.
  const unsigned nodes = unsigned(treeOut_.size());
  pending_.assign(treeOut_.begin(), treeOut_.end());
  height_.assign(nodes, 0.0);
  ready_.clear();
  for (unsigned v = 0; v < nodes; ++v)
    if (pending_[v] == 0) ready_.emplace_back(v);
  while (!ready_.empty()) {
    const node v = ready_.back();
    ready_.pop_back();
    for (unsigned i = treeFirst_[v.id]; i < treeFirst_[v.id + 1]; ++i) {
      const unsigned k = treeAdjacent_[i];
      const node parent = treeSource_[k];
      if (treeTarget_[k] != v || parent == v) continue;
      height_[parent.id] = std::max(height_[parent.id], height_[v.id] + treeLength_[k]);
      if (--pending_[parent.id] == 0) ready_.push_back(parent);
    }
  }

  node root = root_;
  // A medial graph in pieces gets a root of the tree's own, joined to a
  // centre of every piece. That node has no place in the region, and a path
  // through it would join two pieces across the border; the path is sought
  // in the piece of greatest height instead.
  if (root.id >= n) root = heaviestChild(root);
  std::vector<node> path;
  // Appends the greedy descent from `cur` down to a leaf.
  auto descend = [&](node cur) {
    path.push_back(cur);
    while (cur.isValid() && treeOut_[cur.id] > 0) {
      cur = heaviestChild(cur);
      path.push_back(cur);
    }
  };
  const node left = heaviestChild(root), right = heaviestChild(root, left);
  if (left.isValid()) descend(left);
  std::reverse(path.begin(), path.end());
  path.push_back(root);
  if (right.isValid()) descend(right);
  return path;
}

std::vector<node> pathCleaner2(const MedialGraph& m, const std::vector<node>& a, double txtSize,
                               double& area) {
  if (a.size() < 2) return a;
  if (a.size() == 2) {
    area = 0;
    return {};
  }
  std::vector<node> best, run;
  double bestScore = 0;
  size_t pos = 0;
  do {
    const Coord p = m.position(a[pos]);
    Coord p1 = m.position(a[pos + 1]);
    run.assign({a[pos], a[pos + 1]});
    double pathHeight = m.halfWidth(a[pos + 1]);
    double pathDist = length(p1 - p);
    pos += 2;
    while (pos < a.size() - 1) {
      const Coord p2 = m.position(a[pos]);
      Coord u = p - p1;
      const float lu = u.norm();
      if (lu < 0.00001) runInconsistency(p1, p);
      u /= lu;
      Coord v = p2 - p1;
      const float lv = v.norm();
      if (lv < 0.00001) runInconsistency(p1, p2);
      v /= lv;
      const double angle = dot(v, u);
      const double h = m.halfWidth(a[pos]);
      // A sharp turn or a jump in width ends the run before a[pos].
      if (angle > -0.8 || h > pathHeight * 1.1 || pathHeight * 0.9 > h) break;
      pathDist += length(p2 - p1);
      run.push_back(a[pos]);
      p1 = p2;
      pathHeight = h;
      ++pos;
    }
    const double s = labelScore(pathHeight, pathDist, txtSize);
    if (s > bestScore) {
      best = run;
      bestScore = s;
    }
    --pos;  // the next run starts at this run's last node
  } while (pos < a.size() - 2);
  area = bestScore;
  return best;
}

std::vector<node> pathCleaner(const MedialGraph& g, const std::vector<node>& a, std::ostream& notes) {
  if (a.size() < 2) {
    notes << "INVALID PATH" << std::endl;
    return {};
  }
  std::vector<node> result{a[0]};
  Coord p = g.position(a[0]);
  Coord p1 = g.position(a[1]);
  for (size_t i = 2; i < a.size(); ++i) {
    const Coord p2 = g.position(a[i]);
    Coord u = p - p1;
    const float lu = u.norm();
    if (!(lu > 0.001)) continue;  // too short to have a direction
    u /= lu;
    Coord v = p2 - p1;
    const float lv = v.norm();
    if (!(lv > 0.001)) continue;
    v /= lv;
    if (double(dot(v, u)) > -0.95) result.push_back(a[i - 1]);
    p = p1;
    p1 = p2;
  }
  result.push_back(a.back());
  return result;
}

std::vector<node> straightenPath(const MedialGraph& g, const std::vector<node>& a, double tolerance) {
  if (a.size() < 3) return a;
  std::vector<char> keep(a.size(), 0);
  keep.front() = keep.back() = 1;
  // Spans (first, last) still to split, each at its farthest node.
  std::vector<std::pair<size_t, size_t>> spans{{0, a.size() - 1}};
  while (!spans.empty()) {
    const auto [first, last] = spans.back();
    spans.pop_back();
    const Coord& p = g.position(a[first]);
    const Coord& q = g.position(a[last]);
    const double dx = double(q.x) - double(p.x), dy = double(q.y) - double(p.y);
    const double chord = std::hypot(dx, dy);
    size_t farthest = first;
    double most = tolerance;
    for (size_t i = first + 1; i < last; ++i) {
      const Coord& r = g.position(a[i]);
      const double rx = double(r.x) - double(p.x), ry = double(r.y) - double(p.y);
      // Distance to the chord's line, or to p when the chord has no length.
      const double d = chord > 0 ? std::fabs(dx * ry - dy * rx) / chord : std::hypot(rx, ry);
      if (d > most) {
        most = d;
        farthest = i;
      }
    }
    if (farthest == first) continue;
    keep[farthest] = 1;
    spans.emplace_back(first, farthest);
    spans.emplace_back(farthest, last);
  }
  std::vector<node> kept;
  for (size_t i = 0; i < a.size(); ++i)
    if (keep[i]) kept.push_back(a[i]);
  return kept;
}

namespace {

// What circleBox(c1, c2, ...) returns, without the box.
bool framesBox(const Circled& c1, const Circled& c2) {
  return crosses(c1, c2) || c1.isIncludeIn(c2) || c2.isIncludeIn(c1) || sameCentre(c1, c2);
}

// At least labelScore of any box circleBox(c1, c2, ...) frames, with no root
// taken but the centres' distance d. Crossing circles: the half-height is a
// half-chord of a circle of each radius, so at most the smaller one; the ends
// are the chords' midpoints, on the line of centres beyond either centre, at
// d + max(r1, r2, d) from one another. Nested ones (or equal centres): the
// box of one of them, 0.5103 r high and 1.72 r long. The slack, a millionth
// of the magnitudes involved, dwarfs the rounding of every step; labelScore
// only grows with both arguments.
double boxScoreBound(const Circled& c1, const Circled& c2, double txtSize) {
  const double r1 = std::fabs(c1.radius), r2 = std::fabs(c2.radius), r = std::max(r1, r2);
  const double d = std::sqrt((c1.x - c2.x) * (c1.x - c2.x) + (c1.y - c2.y) * (c1.y - c2.y));
  const double slack =
      1e-6 * (1 + std::max({std::fabs(c1.x), std::fabs(c1.y), std::fabs(c2.x), std::fabs(c2.y)}) + r + d);
  return std::max(labelScore(std::min(r1, r2) + slack, d + std::max(r, d) + slack, txtSize),
                  labelScore(0.52 * r + slack, 1.72 * r + slack, txtSize));
}

}  // namespace

bool circleBox(const Circled& c1, const Circled& c2, Vec2d& a, Vec2d& b, double& radius) {
  if (crosses(c1, c2)) {
    const Vec2d C1 = c1.center(), C2 = c2.center();
    const double D = (C1 - C2).norm();
    const double move = std::max({c1.radius, D, c2.radius});
    Vec2d pa1, pa2, pb1, pb2;
    intersection(Circled(C1 + (C1 - C2) * (move / D), c2.radius), c1, pa1, pa2);
    a = (pa1 + pa2) / 2;
    intersection(Circled(C2 + (C2 - C1) * (move / D), c1.radius), c2, pb1, pb2);
    b = (pb1 + pb2) / 2;
    radius = (pb1 - pb2).norm() / 2;
    // Both half-chords are the height of one triangle (sides r1, r2, move)
    // over its side `move`; only rounding of extreme coordinates parts them.
    if (std::fabs((pa1 - pa2).norm() / 2 - radius) > 0.0001)
      throw InternalError("the two half-chords of a circle box differ");
    return true;
  }
  const bool oneInTwo = c1.isIncludeIn(c2);
  if (!oneInTwo && !c2.isIncludeIn(c1) && !sameCentre(c1, c2)) return false;
  const Circled& c = oneInTwo ? c2 : c1;
  // 0.86 r rather than sqrt(3)/2 r: a slightly longer, lower box.
  const double d = 0.86 * c.radius;
  const double h = std::sqrt(c.radius * c.radius - d * d);
  a = Vec2d(c.x - d, c.y);
  b = Vec2d(c.x + d, c.y);
  radius = h;
  return true;
}

double findPath5(const MedialGraph& m, const std::vector<node>& path, double txtSize, Vec2d& resa,
                 Vec2d& resb, double& resr, const PolygonIndex* region, std::ostream& notes) {
  // An end on the outline puts half of the label's last letter outside.
  auto inRegion = [region](const Vec2d& p, double r) {
    return !region || region->insideBy(Coord(float(p.x), float(p.y), 0), kLabelClearance * r);
  };
  double area = 0;
  if (path.empty()) return 0;
  // Circles of the path's leading nodes of g, computed once for the pair search.
  std::vector<Circled> circles;
  circles.reserve(path.size());
  for (node n : path) {
    if (!m.isElement(n)) break;
    const Coord c = m.position(n);
    circles.emplace_back(double(c.x), double(c.y), m.halfWidth(n));
  }
  // Every node's box with itself is among the pairs scored, so the best of
  // those inside the region bounds the winner's score from below: a pair
  // whose bound falls short of it cannot win, wherever it comes.
  double floor = 0;
  for (const Circled& c : circles) {
    Vec2d pa, pb;
    double pr = 0;
    circleBox(c, c, pa, pb, pr);
    const double score = labelScore(pr, (pa - pb).norm(), txtSize);
    if (score > floor && inRegion(pa, pr) && inRegion(pb, pr)) floor = score;
  }
  for (size_t p = 0; p < path.size(); ++p) {
    if (p == circles.size()) {
      notes << "CAAAAAAA" << std::endl;
      return 0;
    }
    for (size_t pi = p; pi < circles.size(); ++pi) {
      // A pair that cannot beat the best box so far need not frame its own.
      const double bound = boxScoreBound(circles[p], circles[pi], txtSize);
      if (bound <= area || bound < floor) {
        if (!framesBox(circles[p], circles[pi])) break;
        continue;
      }
      Vec2d pa, pb;
      double pr = 0;
      if (!circleBox(circles[p], circles[pi], pa, pb, pr)) break;
      const double score = labelScore(pr, (pa - pb).norm(), txtSize);
      if (score > area && inRegion(pa, pr) && inRegion(pb, pr)) {
        resa = pa;
        resb = pb;
        resr = pr;
        area = score;
      }
    }
  }
  return area;
}

}  // namespace orv
