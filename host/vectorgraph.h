// orvane-core VectorGraph: a light undirected multigraph for scratch work.
//
// What it promises:
//  1. Nodes and edges are dense ids from 0, in creation order. clear() forgets
//     every element and restarts both id counters at 0 but keeps the memory
//     (the per-node adjacency buffers included), so one VectorGraph serves
//     many short computations without reallocating.
//  2. Parallel edges and loops are allowed. A node lists its incident edges,
//     and so its neighbours, in the order they were added; deleting an edge
//     keeps the order of the others. A loop appears twice in its node's list
//     and counts 2 towards deg.
//  3. Costs: addNode, addEdge, deg, opposite O(1); delEdge O(degree of its
//     ends); delNode O(its degree times its neighbours' degrees);
//     getOneNode O(1) (delNode keeps the oldest live node, amortised O(1)).
//  4. NodeTable<T> holds one value per node id. Use char, not bool, for flags
//     (a table hands out references).
// Elements of a VectorGraph are unrelated to those of any orv::Graph, even
// though they share the node and edge handle types.
#ifndef ORV_VECTORGRAPH_H
#define ORV_VECTORGRAPH_H

#include <vector>

#include "host/graph.h"
#include "host/iterator.h"

namespace orv {

class VectorGraph {
 public:
  node addNode();
  // An undirected edge; a == b makes a loop.
  edge addEdge(node a, node b);
  // REQUIRES: isElement(e).
  void delEdge(edge e);
  // Deletes n with every incident edge. REQUIRES: isElement(n).
  void delNode(node n);
  void clear();

  bool isElement(node n) const { return n.id < usedNodes_ && nodes_[n.id].alive; }
  bool isElement(edge e) const { return e.id < edges_.size() && edges_[e.id].alive; }
  unsigned deg(node n) const { return unsigned(nodes_[n.id].adj.size()); }
  node source(edge e) const { return edges_[e.id].a; }
  node target(edge e) const { return edges_[e.id].b; }
  node opposite(edge e, node n) const { return edges_[e.id].a == n ? edges_[e.id].b : edges_[e.id].a; }
  unsigned numberOfNodes() const { return liveNodes_; }
  unsigned numberOfEdges() const { return liveEdges_; }
  // Every live node id is below nodeCapacity().
  unsigned nodeCapacity() const { return usedNodes_; }
  // The oldest live node, or the invalid node when there is none.
  node getOneNode() const;

  // n's incident edges in their order (a loop twice). Valid until the next
  // change of the graph.
  const std::vector<edge>& incidentEdges(node n) const { return nodes_[n.id].adj; }
  // Calls f(neighbour) for each incident edge of n, in order.
  template <typename F>
  void forEachInOutNode(node n, F&& f) const {
    for (edge e : nodes_[n.id].adj) f(opposite(e, n));
  }
  // n's neighbours in order, one per incident edge; the caller deletes it.
  Iterator<node>* getInOutNodes(node n) const;

 private:
  struct NodeData {
    std::vector<edge> adj;
    bool alive = false;
  };
  struct EdgeData {
    node a, b;
    bool alive = false;
  };
  void unlink(node n, edge e);  // removes one occurrence of e from n's list

  std::vector<NodeData> nodes_;  // entries beyond usedNodes_ are kept for reuse
  std::vector<EdgeData> edges_;
  unsigned usedNodes_ = 0;
  unsigned liveNodes_ = 0;
  unsigned liveEdges_ = 0;
  unsigned firstLive_ = 0;  // no live node below it; kept by delNode, so reads write nothing
};

// One value per node id of a VectorGraph; ids beyond the table read `def`.
template <typename T>
class NodeTable {
 public:
  explicit NodeTable(T def = T()) : def_(def) {}
  // Every node of g (present and future ids alike) reads `def` again.
  void reset(const VectorGraph& g) { v_.assign(g.nodeCapacity(), def_); }
  T& operator[](node n) {
    if (n.id >= v_.size()) v_.resize(size_t(n.id) + 1 + v_.size() / 2, def_);
    return v_[n.id];
  }
  const T& operator[](node n) const { return n.id < v_.size() ? v_[n.id] : def_; }

 private:
  std::vector<T> v_;
  T def_;
};

}  // namespace orv

#endif
