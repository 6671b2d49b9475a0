#include "labels/medial.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <string>

#include "host/graphtests.h"
#include "host/property.h"

namespace orv {

namespace {

// Length of a float vector: squares summed in double, root rounded to float.
double length(const Coord& v) { return double(v.norm()); }

// The child of `n` in `tree` with the greatest `depth`; the first one wins
// ties and a child must exceed -1 (so "Weighted Depth" values, never negative,
// always qualify). `skip` is never chosen. Invalid when there is none.
node heaviestChild(const Graph* tree, const DoubleProperty& depth, node n, node skip = node()) {
  node best;
  double bestValue = -1;
  tree->forEachInOutEdge(n, [&](edge e) {
    if (tree->source(e) != n) return;
    node c = tree->target(e);
    double v = depth.getNodeValue(c);
    if (v > bestValue && c != skip) {
      bestValue = v;
      best = c;
    }
  });
  return best;
}

// Appends to one end of `path` the greedy descent from `first` down to a leaf.
template <typename Push>
void descend(const Graph* tree, const DoubleProperty& depth, node first, Push push) {
  node cur = first;
  push(cur);
  while (tree->outdeg(cur) > 0) {
    cur = heaviestChild(tree, depth, cur);
    push(cur);
  }
}

[[noreturn]] void runInconsistency(const Coord& newest, const Coord& other) {
  std::cerr << "III" << std::endl;
  std::cerr << "(" << newest.x << "," << newest.y << "," << newest.z << ")  (" << other.x << "," << other.y
            << "," << other.z << ")" << std::endl;
  std::exit(1);
}

// The label area of a strip `len` long and `height` high for `txtSize`
// characters as wide as the label is high: its length times its height.
double labelScore(double height, double len, double txtSize) {
  return std::min(txtSize * height, len) * std::min(height, len / txtSize);
}

}  // namespace

MedialGraph::MedialGraph()
    : graph_(newGraph()), layout_(graph_->getLocalProperty<LayoutProperty>("viewLayout")) {}

node MedialGraph::addNode(const Coord& position, double halfWidth) {
  const node n = graph_->addNode();
  layout_->setNodeValue(n, position);
  if (halfWidth_.size() <= n.id) halfWidth_.resize(size_t(n.id) + 1, -1);
  halfWidth_[n.id] = halfWidth;
  return n;
}

std::vector<node> findLonguestMedialPath(Graph* g, std::ostream& notes) {
  const unsigned firstNewId = g->nodeCapacity();
  Graph* tree = TreeTest::computeTree(g);

  const LayoutProperty* layout = g->getProperty<LayoutProperty>("viewLayout");
  DoubleProperty* dist = tree->getLocalProperty<DoubleProperty>("dist");
  for (edge e : tree->edges())
    dist->setEdgeValue(e,
                       length(layout->getNodeValue(tree->target(e)) - layout->getNodeValue(tree->source(e))));

  DoubleProperty depth(tree);
  std::string message;
  if (!tree->applyPropertyAlgorithm("Weighted Depth", &depth, message, nullptr, nullptr)) {
    std::cerr << "[ERROR]: depth : " << message << std::endl;
    std::exit(1);
  }

  node root = tree->sourceNode();
  if (!root.isValid()) {
    notes << "Bad root : " << std::endl;
    return {root};
  }
  // A medial graph in pieces gets a root of the tree's own, joined to a
  // centre of every piece. That node has no place in the region (it sits at
  // the origin), and a path through it would join two pieces across the
  // border; the path is sought in the piece of greatest height instead.
  if (root.id >= firstNewId) root = heaviestChild(tree, depth, root);
  std::deque<node> pathR{root};
  node left = heaviestChild(tree, depth, root);
  node right = heaviestChild(tree, depth, root, left);
  if (left.isValid()) descend(tree, depth, left, [&](node n) { pathR.push_front(n); });
  if (right.isValid()) descend(tree, depth, right, [&](node n) { pathR.push_back(n); });
  return std::vector<node>(pathR.begin(), pathR.end());
}

std::vector<node> pathCleaner2(const MedialGraph& m, const std::vector<node>& a, double txtSize, double& area) {
  if (a.size() < 2) return a;
  if (a.size() == 2) {
    area = 0;
    return {};
  }
  const LayoutProperty* layout = m.layout();
  std::vector<node> best, run;
  double bestScore = 0;
  size_t pos = 0;
  do {
    const Coord p = layout->getNodeValue(a[pos]);
    Coord p1 = layout->getNodeValue(a[pos + 1]);
    run.assign({a[pos], a[pos + 1]});
    double pathHeight = m.halfWidth(a[pos + 1]);
    double pathDist = length(p1 - p);
    pos += 2;
    while (pos < a.size() - 1) {
      const Coord p2 = layout->getNodeValue(a[pos]);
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

std::vector<node> pathCleaner(Graph* g, const std::vector<node>& a, std::ostream& notes) {
  if (a.size() < 2) {
    notes << "INVALID PATH" << std::endl;
    return {};
  }
  const LayoutProperty* layout = g->getProperty<LayoutProperty>("viewLayout");
  std::vector<node> result{a[0]};
  Coord p = layout->getNodeValue(a[0]);
  Coord p1 = layout->getNodeValue(a[1]);
  for (size_t i = 2; i < a.size(); ++i) {
    const Coord p2 = layout->getNodeValue(a[i]);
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

namespace {

// What circleBox(c1, c2, ...) returns, without the box.
bool framesBox(const Circled& c1, const Circled& c2) {
  return crosses(c1, c2) || c1.isIncludeIn(c2) || c2.isIncludeIn(c1) || sameCentre(c1, c2);
}

// At least labelScore of any box circleBox(c1, c2, ...) frames, with no root
// taken. Crossing circles: the half-height is a half-chord of a circle of
// c1's radius, and each end lies in its own circle, so the length is at most
// the centres' distance plus both radii. Nested ones (or equal centres): the
// box of one of them, 0.5103 r high and 1.72 r long. The slack, a millionth
// of the magnitudes involved, dwarfs the rounding of every step; labelScore
// only grows with both arguments.
double boxScoreBound(const Circled& c1, const Circled& c2, double txtSize) {
  const double r1 = std::fabs(c1.radius), r2 = std::fabs(c2.radius), r = std::max(r1, r2);
  const double d = std::fabs(c1.x - c2.x) + std::fabs(c1.y - c2.y);
  const double slack = 1e-6 * (1 + std::max({std::fabs(c1.x), std::fabs(c1.y), std::fabs(c2.x), std::fabs(c2.y)}) + r + d);
  return labelScore(std::max(r1, 0.52 * r) + slack, std::max(d + r1 + r2, 1.72 * r) + slack, txtSize);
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
    if (std::fabs((pa1 - pa2).norm() / 2 - radius) > 0.0001) std::exit(1);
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

double findPath5(const MedialGraph& m, const std::vector<node>& path, double txtSize, Vec2d& resa, Vec2d& resb,
                 double& resr, const PolygonIndex* region, std::ostream& notes) {
  auto inRegion = [region](const Vec2d& p) { return !region || region->inside(Coord(float(p.x), float(p.y), 0)); };
  double area = 0;
  if (path.empty()) return 0;
  // Circles of the path's leading nodes of g, computed once for the pair search.
  const LayoutProperty* layout = m.layout();
  std::vector<Circled> circles;
  circles.reserve(path.size());
  for (node n : path) {
    if (!m.graph()->isElement(n)) break;
    const Coord c = layout->getNodeValue(n);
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
    if (score > floor && inRegion(pa) && inRegion(pb)) floor = score;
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
      if (score > area && inRegion(pa) && inRegion(pb)) {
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
