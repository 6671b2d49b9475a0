#include "polygons/union.h"

#include <algorithm>
#include <unordered_set>

namespace orv {

void adjustPolygon(std::vector<Coord>& polygon) {
  const size_t n = polygon.size();
  if (n == 0) return;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const Coord& p = polygon[i];
    const Coord& q = polygon[(i + 1) % n];
    float term = p.x * q.y - q.x * p.y;
    sum += term;
  }
  if (sum * 0.5 > 0) std::reverse(polygon.begin(), polygon.end());
}

node PolygonMerger::nodeOf(const Coord& p) {
  auto [entry, added] = nodePos_.insert(p, node());
  if (added) entry->value = graph_.addNode();
  return entry->value;
}

void PolygonMerger::addRing(const std::vector<Coord>& ring) {
  if (ring.empty()) return;
  // Each point is looked up once: the node of point j is the node of point i
  // at the next step.
  node first = nodeOf(ring[0]);
  node ni = first;
  for (size_t i = 0; i < ring.size(); ++i) {
    node nj = i + 1 < ring.size() ? nodeOf(ring[i + 1]) : first;
    graph_.addEdge(ni, nj);
    ni = nj;
  }
}

void PolygonMerger::merge(const std::vector<Coord>& polygon, const std::vector<Coord>& polygon1,
                          std::vector<Coord>& result) {
  graph_.clear();
  nodePos_.clear();
  toDelete_.clear();
  result.clear();

  addRing(polygon);
  addRing(polygon1);
  const unsigned count = graph_.nodeCapacity();

  // Inner nodes of shared chains: two distinct neighbours, each joined twice.
  for (unsigned i = 0; i < count; ++i) {
    node n(i);
    if (graph_.deg(n) <= 2) continue;
    distinct_.clear();
    graph_.forEachInOutNode(n, [&](node m) {
      if (std::find(distinct_.begin(), distinct_.end(), m) == distinct_.end()) distinct_.push_back(m);
    });
    if (distinct_.size() == 2) toDelete_.push_back(n);
  }
  for (node n : toDelete_) graph_.delNode(n);

  // The remaining shared segments join two nodes of degree above 2; degrees
  // are read as the deletions go, in node order.
  for (unsigned i = 0; i < count; ++i) {
    node n(i);
    if (!graph_.isElement(n) || graph_.deg(n) <= 2) continue;
    snapshot_ = graph_.incidentEdges(n);
    for (edge e : snapshot_)
      if (graph_.isElement(e) && graph_.deg(graph_.opposite(e, n)) > 2) graph_.delEdge(e);
  }

  node cur = graph_.getOneNode();
  if (!cur.isValid()) return;
  marker_.reset(graph_);
  while (cur.isValid()) {
    result.push_back(nodePos_.entries()[cur.id].key);
    marker_[cur] = 1;
    node next;
    for (edge e : graph_.incidentEdges(cur)) {
      node m = graph_.opposite(e, cur);
      if (!marker_[m]) {
        next = m;
        break;
      }
    }
    cur = next;
  }
  adjustPolygon(result);
}

std::vector<Coord> mergePolygon(const std::vector<Coord>& polygon, const std::vector<Coord>& polygon1) {
  PolygonMerger merger;
  std::vector<Coord> result;
  merger.merge(polygon, polygon1, result);
  return result;
}

std::vector<node> mergePolygon(const std::vector<node>& polygon, const std::vector<node>& polygon1) {
  std::unordered_set<unsigned> inPolygon;
  for (node n : polygon) inPolygon.insert(n.id);
  std::unordered_set<unsigned> common;
  for (node n : polygon1)
    if (inPolygon.count(n.id)) common.insert(n.id);
  auto isCommon = [&](node n) { return common.count(n.id) != 0; };
  const bool ownInFirst = std::any_of(polygon.begin(), polygon.end(), [&](node n) { return !isCommon(n); });
  const bool ownInSecond =
      std::any_of(polygon1.begin(), polygon1.end(), [&](node n) { return !isCommon(n); });
  std::vector<node> result;
  if (common.empty() || !ownInFirst || !ownInSecond) return result;

  // Appends the run of non-common nodes that follows the common stretch
  // reached from position 0, stepping by `step` (+1 or -1) after the first
  // common node has been found stepping forward.
  auto appendRun = [&](const std::vector<node>& ring, long step) {
    const long size = long(ring.size());
    auto at = [&](long i) { return ring[size_t(((i % size) + size) % size)]; };
    long i = 0;
    while (!isCommon(at(i))) ++i;
    while (isCommon(at(i))) i += step;
    while (!isCommon(at(i))) {
      result.push_back(at(i));
      i += step;
    }
  };
  appendRun(polygon, 1);
  appendRun(polygon1, -1);
  return result;
}

}  // namespace orv
