// orvane-core rotation systems: the darts of a graph's cyclic edge orders,
// for walking the faces of an embedding.
//
// Guarantees:
//  1. Every edge of g gives two darts, one leaving each end (a loop gives two
//     darts at its node, one per slot it holds in the cyclic order). The darts
//     of a node are contiguous and follow the node's cyclic order within g.
//  2. faceNext(d) is the dart that follows d around its face: arriving at the
//     head of d, it leaves along the edge after d's edge in the head's cyclic
//     order. With counter-clockwise orders (LayoutProperty::computeEmbedding)
//     a face walk keeps its face on the left, so the outer face is walked with
//     the outside on the right. faceNext is a permutation: every walk returns
//     to its first dart.
//  3. build() costs O(nodes + edges of g) plus arrays sized to the root's id
//     capacity; buffers are reused by a second build(). Large graphs are
//     listed by two threads, with the same result.
//  4. DartRanges is the part of a rotation system every array of darts over
//     g's nodes starts from (the barycentric system keeps only the darts'
//     heads): g's nodes in node order, each id's local index, and where each
//     node's darts begin, the same as RotationSystem's.
#ifndef ORV_ROTATION_H
#define ORV_ROTATION_H

#include <vector>

#include "host/graph.h"

namespace orv {

struct DartRanges {
  std::vector<node> nodes;      // g's nodes in node order
  std::vector<unsigned> index;  // node id -> local index, or kInvalidId (sized to g's node capacity)
  std::vector<unsigned> first;  // local index -> first dart; one extra entry at the end, the dart count
  // Lists g's nodes and their degrees as they are now, in chunks on the pool
  // (the same arrays whatever the thread count); buffers are reused.
  void build(const Graph* g);
  unsigned degree(unsigned i) const { return first[i + 1] - first[i]; }
};

class RotationSystem {
 public:
  // Takes g's nodes (in node order) and their cyclic orders as they are now.
  void build(const Graph* g);

  unsigned numberOfNodes() const { return unsigned(ranges_.nodes.size()); }
  unsigned numberOfDarts() const { return unsigned(dartEdge_.size()); }
  // Local index of n (its rank in g's node order), or kInvalidId.
  unsigned indexOf(node n) const { return n.id < ranges_.index.size() ? ranges_.index[n.id] : kInvalidId; }
  node nodeAt(unsigned i) const { return ranges_.nodes[i]; }
  const std::vector<node>& nodes() const { return ranges_.nodes; }
  // Darts leaving local node i are firstDart(i) .. firstDart(i + 1) - 1.
  unsigned firstDart(unsigned i) const { return ranges_.first[i]; }
  unsigned degree(unsigned i) const { return ranges_.degree(i); }
  edge dartEdge(unsigned d) const { return edge(dartEdge_[d]); }
  unsigned tail(unsigned d) const { return tail_[d]; }  // local index of the node d leaves
  unsigned head(unsigned d) const { return tail_[twin_[d]]; }
  unsigned twin(unsigned d) const { return twin_[d]; }
  unsigned faceNext(unsigned d) const {
    unsigned t = twin_[d], v = tail_[t];
    unsigned next = t + 1;
    return next == ranges_.first[v + 1] ? ranges_.first[v] : next;
  }

 private:
  DartRanges ranges_;
  // Ids whose vectors grow without writing their new entries: every entry
  // is written by the listing, on its thread, whose first writes then take
  // the new pages.
  struct Uninitialised : std::allocator<unsigned> {
    template <typename U>
    struct rebind {
      using other = Uninitialised;
    };
    void construct(unsigned*) {}
  };
  using Ids = std::vector<unsigned, Uninitialised>;
  Ids dartEdge_;  // edge ids
  Ids tail_;
  Ids twin_;
  Ids dartOfEdge_;  // 2 * edge id + side -> dart (side 1 leaves the target)
};

}  // namespace orv

#endif
