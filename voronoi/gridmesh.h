// A graph in plain arrays, for building and cleaning a grid before it becomes
// a Graph: no heap object per element, and buffers kept between uses; and the
// clean-up rule shared by it and gridClean.
//
// What it promises:
//  1. Node and edge ids count from 0 in the order elements are added; a
//     deleted element keeps its id, and ids are not handed out again until
//     clear().
//  2. Each node lists its edges in the order they were added (a loop twice),
//     deleted ones passed over: the cyclic order a Graph gives edges added
//     one by one. The lists are built in one pass at the first question about
//     them (no heap block per node). So adding the live nodes to a Graph in id order, then the
//     live edges in id order, gives a Graph with the same node order, edge
//     order and cyclic orders as having built and cleaned it there.
//  3. GridCleaner is gridClean's rule (see gridstage.h) on any grid that
//     offers the members GridMesh offers for it; GridMesh::clean() applies it.
#ifndef TESSAREA_VORONOI_GRIDMESH_H
#define TESSAREA_VORONOI_GRIDMESH_H

#include <algorithm>
#include <ostream>
#include <vector>

#include "host/geometry.h"
#include "host/graph.h"
#include "host/positionindex.h"
#include "voronoi/crowding.h"

namespace orv {

// In one pass over a snapshot of the grid's nodes (grid.snapshot(), in node
// order), deletes each node of degree below 2 when its turn comes (grid.drop,
// writing "del node deg < 2" and a line end to `notes`), and merges each node
// whose position key (grid.key: x and y, the tolerant order VecLess) is taken
// into the first node there, the keeper: the keeper is joined (grid.join) to each
// neighbour of the node it lacked, in the node's edge order, with no duplicate
// and no loop, and the node goes (grid.mergeAway). A node whose degree drops
// below 2 after its turn stays. Whether a key is taken, and by which node, is
// what the position index (host/positionindex.h), given the keys in turn,
// answers. Buffers are kept between grids. Large grids first ask which
// keys have another key close by (crowding.h), on the pool: a node alone
// takes its own key, so only the crowded ones go through the index.
class GridCleaner {
 public:
  template <typename Grid>
  void clean(Grid& grid, std::ostream& notes);

 private:
  // Grids of at least this many nodes ask for crowded keys first: below it
  // the index alone costs less than the two sorts.
  static constexpr size_t kCrowdCheckNodes = 1 << 15;

  std::vector<node> snapshot_, neighbours_;
  std::vector<Vec2f> keys_;
  // Per snapshot entry, whether another key lies close to its key; empty
  // when every key goes to the index.
  std::vector<char> crowded_;
  std::vector<unsigned> stamp_;
  PositionIndex<Vec2f, node> usedPos_;
};

template <typename Grid>
void GridCleaner::clean(Grid& grid, std::ostream& notes) {
  grid.snapshot(snapshot_);
  usedPos_.clear();
  crowded_.clear();
  if (snapshot_.size() >= kCrowdCheckNodes) {
    keys_.clear();
    for (node n : snapshot_) keys_.push_back(grid.key(n));
    crowded_ = crowdedPoints(keys_, kTolerance);
    usedPos_.reserve(size_t(std::count(crowded_.begin(), crowded_.end(), 1)));
  } else {
    usedPos_.reserve(snapshot_.size());
  }
  // stamp_[id] == merge number: id is a neighbour of the current keeper.
  stamp_.assign(grid.nodeCapacity(), 0);
  unsigned merge = 0;
  for (size_t i = 0; i < snapshot_.size(); ++i) {
    const node n = snapshot_[i];
    if (!grid.isElement(n)) continue;
    if (grid.deg(n) < 2) {
      notes << "del node deg < 2" << std::endl;
      grid.drop(n);
      continue;
    }
    const node keeper = crowded_.empty() || crowded_[i] ? usedPos_.insert(grid.key(n), n).first->value : n;
    if (keeper == n) continue;
    ++merge;
    grid.forEachNeighbour(keeper, [&](node m) { stamp_[m.id] = merge; });
    neighbours_.clear();
    grid.forEachNeighbour(n, [&](node m) { neighbours_.push_back(m); });
    for (node ni : neighbours_) {
      if (ni == keeper || stamp_[ni.id] == merge) continue;
      grid.join(keeper, ni);
      stamp_[ni.id] = merge;
    }
    grid.mergeAway(n);
  }
}

class GridMesh {
 public:
  // Removes every node and edge; capacities stay.
  void clear();
  node addNode(const Coord& position);
  edge addEdge(node source, node target);
  // Deletes n (a live node) with its live edges.
  void delNode(node n);

  unsigned nodeCapacity() const { return unsigned(alive_.size()); }  // deleted ones included
  unsigned edgeCapacity() const { return unsigned(edges_.size()); }  // deleted ones included
  bool isElement(node n) const { return alive_[n.id] != 0; }
  bool isElement(edge e) const { return edges_[e.id].alive; }
  const Coord& position(node n) const { return positions_[n.id]; }
  node source(edge e) const { return edges_[e.id].source; }
  node target(edge e) const { return edges_[e.id].target; }
  unsigned deg(node n) const { return deg_[n.id]; }

  // GridCleaner's rule on the mesh, its notes to `notes`.
  void clean(std::ostream& notes) { cleaner_.clean(*this, notes); }

  // ---- what GridCleaner asks of a grid
  void snapshot(std::vector<node>& live) const;  // the live nodes in id order
  Vec2f key(node n) const { return Vec2f(positions_[n.id].x, positions_[n.id].y); }
  // Calls f(m) for the far end m of each live edge of n, in edge order.
  template <typename F>
  void forEachNeighbour(node n, F&& f) {
    index();
    for (unsigned k = first_[n.id]; k < first_[n.id + 1]; ++k) visit(adjacent_[k], n, f);
    if (n.id < later_.size())
      for (unsigned e : later_[n.id]) visit(e, n, f);
  }
  void join(node a, node b) { addEdge(a, b); }
  void drop(node n) { delNode(n); }
  void mergeAway(node n) { delNode(n); }

 private:
  struct Edge {
    node source, target;
    bool alive;
  };
  template <typename F>
  void visit(unsigned e, node n, F& f) const {
    if (edges_[e].alive) f(edges_[e].source == n ? edges_[e].target : edges_[e].source);
  }
  // Lists every node's edges: at the first question about them, the edges
  // added so far in one array grouped by node (in edge order); edges added
  // after that in later_, which follow them in edge order.
  void index();

  std::vector<Coord> positions_;
  std::vector<char> alive_;
  std::vector<unsigned> deg_;
  std::vector<Edge> edges_;
  bool indexed_ = false;
  std::vector<unsigned> first_;     // node id -> first entry in adjacent_; one extra at the end
  std::vector<unsigned> adjacent_;  // edge ids
  std::vector<unsigned> cursor_;    // index()'s fill position per node
  // later_[id]: edges added after the index (ids below later_.size()); the
  // vectors of laterNodes_ are the only ones not empty.
  std::vector<std::vector<unsigned>> later_;
  std::vector<unsigned> laterNodes_;
  GridCleaner cleaner_;
};

}  // namespace orv

#endif
