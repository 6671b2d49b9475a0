#include "tests/support/grid_check.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <unordered_map>

#include "host/graphtests.h"
#include "host/property.h"
#include "oracle/oracle.h"
#include "tests/support/map_check.h"
#include "voronoi/gridstage.h"

using orv::Coord;
using orv::edge;
using orv::Graph;
using orv::node;

namespace grid_check {

NodeKinds::NodeKinds(const orv::MapLayout& ml)
    : nodetype_(ml.grid->getProperty<orv::DoubleProperty>("nodetype")), tree_(ml.tree) {
  for (node n : ml.grid->nodes())
    if (isVoronoi(n)) {
      anyVoronoi_ = true;
      lastVoronoi_ = std::max(lastVoronoi_, n.id);
    }
}
bool NodeKinds::isVoronoi(node n) const { return nodetype_->getNodeValue(n) == 8; }
bool NodeKinds::isLeaf(node n) const { return tree_->isElement(n); }
bool NodeKinds::isBend(node n) const { return anyVoronoi_ && n.id > lastVoronoi_ && !isLeaf(n); }
bool NodeKinds::isFiller(node n) const { return !isLeaf(n) && !isVoronoi(n) && !isBend(n); }

namespace {

// Failure lines, the first kMaxFailures kept, the rest counted.
class Failures {
 public:
  template <typename... Parts>
  void add(const Parts&... parts) {
    if (++count_ > kMaxFailures) return;
    std::ostringstream line;
    (line << ... << parts);
    lines_.push_back(line.str());
  }
  std::vector<std::string> finish() {
    if (count_ > lines_.size())
      lines_.push_back("... and " + std::to_string(count_ - lines_.size()) + " more");
    return lines_;
  }

 private:
  std::vector<std::string> lines_;
  size_t count_ = 0;
};

double orient(const Coord& a, const Coord& b, const Coord& c) {
  return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// Winding number of the ring around p.
int winding(const std::vector<Coord>& ring, const Coord& p) {
  int w = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const Coord& a = ring[i];
    const Coord& b = ring[(i + 1) % ring.size()];
    if (a.y <= p.y) {
      if (b.y > p.y && orient(a, b, p) > 0) ++w;
    } else if (b.y <= p.y && orient(a, b, p) < 0) {
      --w;
    }
  }
  return w;
}

// Proper crossings between grid edges that share no end, found through a
// uniform bucket grid of about twice the mean edge length.
void checkCrossings(const orv::MapLayout& ml, Failures& f) {
  const Graph* grid = ml.grid;
  const std::vector<edge>& edges = grid->edges();
  if (edges.size() < 2) return;
  orv::BoundingBox box;
  double total = 0;
  for (edge e : edges) {
    const Coord& a = ml.l->getNodeValue(grid->source(e));
    const Coord& b = ml.l->getNodeValue(grid->target(e));
    box.expand(a);
    box.expand(b);
    total += (b - a).norm();
  }
  const double cell = std::max(2 * total / double(edges.size()), 1e-6);
  std::unordered_map<uint64_t, std::vector<unsigned>> buckets;
  for (unsigned i = 0; i < edges.size(); ++i) {
    const Coord& a = ml.l->getNodeValue(grid->source(edges[i]));
    const Coord& b = ml.l->getNodeValue(grid->target(edges[i]));
    auto cx = [&](float x) { return uint64_t((double(x) - box.min.x) / cell); };
    auto cy = [&](float y) { return uint64_t((double(y) - box.min.y) / cell); };
    for (uint64_t x = cx(std::min(a.x, b.x)); x <= cx(std::max(a.x, b.x)); ++x)
      for (uint64_t y = cy(std::min(a.y, b.y)); y <= cy(std::max(a.y, b.y)); ++y)
        buckets[(x << 32) | y].push_back(i);
  }
  std::set<std::pair<unsigned, unsigned>> seen;
  for (const auto& bucket : buckets) {
    const std::vector<unsigned>& in = bucket.second;
    for (size_t i = 0; i < in.size(); ++i)
      for (size_t j = i + 1; j < in.size(); ++j) {
        edge e1 = edges[in[i]], e2 = edges[in[j]];
        node a = grid->source(e1), b = grid->target(e1), c = grid->source(e2), d = grid->target(e2);
        if (a == c || a == d || b == c || b == d) continue;
        const Coord &pa = ml.l->getNodeValue(a), &pb = ml.l->getNodeValue(b);
        const Coord &pc = ml.l->getNodeValue(c), &pd = ml.l->getNodeValue(d);
        if (orient(pa, pb, pc) * orient(pa, pb, pd) < 0 && orient(pc, pd, pa) * orient(pc, pd, pb) < 0 &&
            seen.insert({std::min(e1.id, e2.id), std::max(e1.id, e2.id)}).second)
          f.add("edges ", e1.id, " and ", e2.id, " cross");
      }
  }
}

void checkUniquePositions(const orv::MapLayout& ml, Failures& f) {
  orv::MapVecNode at;
  for (node n : ml.grid->nodes()) {
    const Coord& p = ml.l->getNodeValue(n);
    auto placed = at.insert(orv::Vec2f(p.x, p.y), n);
    if (!placed.second)
      f.add("nodes ", placed.first->value.id, " and ", n.id, " share position (", p.x, ", ", p.y, ")");
  }
}

void checkLeafCells(const orv::MapLayout& ml, const NodeKinds& kinds, unsigned minCorners, Failures& f) {
  const Graph* grid = ml.grid;
  for (node leaf : grid->nodes()) {
    if (!kinds.isLeaf(leaf)) continue;
    const std::vector<node> around = grid->inOutNodes(leaf);
    const size_t k = around.size();
    std::vector<Coord> ring;
    unsigned corners = 0;
    bool joined = true;
    for (size_t i = 0; i < k; ++i) {
      ring.push_back(ml.l->getNodeValue(around[i]));
      corners += !kinds.isBend(around[i]);
      joined = joined && grid->existEdge(around[i], around[(i + 1) % k], false).isValid();
    }
    if (k < 3 || !joined)
      f.add("leaf ", leaf.id, ": cell not closed (", k, " neighbours)");
    else if (map_check::signedArea(ring) <= 0 || winding(ring, ml.l->getNodeValue(leaf)) != 1)
      f.add("leaf ", leaf.id, ": cell does not run counter-clockwise around it");
    if (corners < minCorners) f.add("leaf ", leaf.id, ": ", corners, " corners");
  }
}

// Leaves joined to both u and v.
std::vector<node> sharedLeaves(const Graph* grid, const NodeKinds& kinds, node u, node v) {
  std::vector<node> shared;
  for (node w : grid->inOutNodes(u))
    if (kinds.isLeaf(w) && grid->existEdge(w, v, false).isValid() &&
        std::find(shared.begin(), shared.end(), w) == shared.end())
      shared.push_back(w);
  return shared;
}

void checkBends(const orv::MapLayout& ml, const NodeKinds& kinds, Failures& f) {
  const Graph* grid = ml.grid;
  for (node b : grid->nodes()) {
    if (!kinds.isBend(b)) continue;
    std::vector<node> ends, leaves;
    for (node w : grid->inOutNodes(b)) (kinds.isLeaf(w) ? leaves : ends).push_back(w);
    if (ends.size() != 2 || leaves.size() != 2 || !kinds.isVoronoi(ends[0]) || !kinds.isVoronoi(ends[1])) {
      f.add("bend ", b.id, ": joined to ", ends.size(), " corners and ", leaves.size(), " leaves");
      continue;
    }
    const Coord mid = (ml.l->getNodeValue(ends[0]) + ml.l->getNodeValue(ends[1])) / 2.f;
    if (mid != ml.l->getNodeValue(b)) f.add("bend ", b.id, ": not at the midpoint of its side");
    if (grid->existEdge(ends[0], ends[1], false).isValid() ||
        !ml.graph->existEdge(ends[0], ends[1], false).isValid())
      f.add("bend ", b.id, ": its side should have left the grid and stayed in the graph");
    std::vector<node> shared = sharedLeaves(grid, kinds, ends[0], ends[1]);
    std::sort(shared.begin(), shared.end());
    std::sort(leaves.begin(), leaves.end());
    if (shared != leaves) f.add("bend ", b.id, ": its side does not separate its two leaves");
  }
  for (edge e : grid->edges()) {
    node u = grid->source(e), v = grid->target(e);
    if (!kinds.isVoronoi(u) || !kinds.isVoronoi(v) || sharedLeaves(grid, kinds, u, v).size() != 2) continue;
    const Coord mid = (ml.l->getNodeValue(u) + ml.l->getNodeValue(v)) / 2.f;
    if (!ml.mapN.find(orv::Vec2f(mid.x, mid.y)))
      f.add("edge ", e.id, ": a side between two leaves without a bend");
  }
}

}  // namespace

std::vector<std::string> checkGrid(const orv::MapLayout& ml, const Options& options) {
  Failures f;
  const NodeKinds kinds(ml);
  if (!orv::PlanarityTest::isPlanarEmbedding(ml.grid)) f.add("the embedding is not planar");
  checkCrossings(ml, f);
  checkUniquePositions(ml, f);
  checkLeafCells(ml, kinds, options.minCorners, f);
  if (options.bendsAtMidpoints) checkBends(ml, kinds, f);
  return f.finish();
}

Census census(const orv::MapLayout& ml) {
  const NodeKinds kinds(ml);
  Census c;
  for (node n : ml.grid->nodes()) {
    if (kinds.isLeaf(n))
      ++c.leaves;
    else if (kinds.isVoronoi(n))
      ++c.voronoi;
    else if (kinds.isBend(n))
      ++c.bends;
    else
      ++c.fillers;
  }
  return c;
}

void runThroughGrid(orv::MapLayout& ml, std::string* errText) {
  Graph* g = ml.graph;
  ml.start = g->sourceNode();
  ml.tree = g->cloneSubgraph("unnamed");
  ml.grid = g->addSubGraph("unnamed");
  ml.nbleaves = 0;
  for (node n : g->nodes()) ml.nbleaves += g->outdeg(n) == 0;
  for (ml.level = 3; std::pow(7.0, double(ml.level)) < double(ml.nbleaves);) ++ml.level;
  ml.l = g->getLocalProperty<orv::LayoutProperty>("viewLayout");
  orv::GosperCurve::createCurve(ml.level, ml.oracle);
  ml.pos = 0;
  ml.geoDraw(ml.start, g, ml.l, ml.pos);
  std::ostringstream captured;
  orv::StageLog log = ml.log;
  if (errText) log.notes = &captured;
  orv::prepareMapGrid({g, ml.tree, ml.grid, ml.l, ml.oracle, ml.level, ml.mapN, ml.orders, log});
  if (errText) *errText = captured.str();
}

}  // namespace grid_check
