#include "host/vectorgraph.h"

#include <algorithm>

namespace orv {

node VectorGraph::addNode() {
  if (usedNodes_ == nodes_.size()) nodes_.emplace_back();
  NodeData& d = nodes_[usedNodes_];
  d.adj.clear();
  d.alive = true;
  ++liveNodes_;
  return node(usedNodes_++);
}

edge VectorGraph::addEdge(node a, node b) {
  edge e(unsigned(edges_.size()));
  edges_.push_back({a, b, true});
  nodes_[a.id].adj.push_back(e);
  nodes_[b.id].adj.push_back(e);
  ++liveEdges_;
  return e;
}

void VectorGraph::unlink(node n, edge e) {
  auto& adj = nodes_[n.id].adj;
  adj.erase(std::find(adj.begin(), adj.end(), e));
}

void VectorGraph::delEdge(edge e) {
  EdgeData& d = edges_[e.id];
  unlink(d.a, e);
  unlink(d.b, e);
  d.alive = false;
  --liveEdges_;
}

void VectorGraph::delNode(node n) {
  auto& adj = nodes_[n.id].adj;
  while (!adj.empty()) delEdge(adj.back());
  nodes_[n.id].alive = false;
  --liveNodes_;
  // Each id is passed once between clears: O(1) amortised a deletion.
  while (firstLive_ < usedNodes_ && !nodes_[firstLive_].alive) ++firstLive_;
}

void VectorGraph::clear() {
  for (unsigned i = 0; i < usedNodes_; ++i) nodes_[i].alive = false;
  usedNodes_ = liveNodes_ = liveEdges_ = firstLive_ = 0;
  edges_.clear();
}

node VectorGraph::getOneNode() const { return firstLive_ < usedNodes_ ? node(firstLive_) : node(); }

Iterator<node>* VectorGraph::getInOutNodes(node n) const {
  std::vector<node> v;
  v.reserve(deg(n));
  forEachInOutNode(n, [&](node m) { v.push_back(m); });
  return new VectorIterator<node>(std::move(v));
}

}  // namespace orv
