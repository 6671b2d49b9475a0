// Label fitting inside one region: the medial path, its straight even-width
// runs and the straight boxes between two medial circles.
//
// Every function works on a region's medial graph (MedialGraph, built by
// RegionLabeller): the Voronoi vertices of the region polygon's points that
// lie inside it, joined to the vertices of neighbouring Delaunay triangles,
// each with the region's half-width there. Positions are single precision,
// z = 0.
//
// Guarantees:
//  1. Vector arithmetic on positions is in float; a length sums the squares
//     in double and rounds the root to float; a cosine is a float dot product
//     of two unit vectors. Every threshold is compared in double with those
//     float values, so which runs and boxes win does not depend on the
//     compiler's use of wider registers.
//  2. No function keeps state between calls (MedialPathFinder keeps buffers
//     only).
//  3. Internal inconsistencies throw InternalError (host/internalerror.h):
//     "III" and the two points in pathCleaner2, and the silent check of
//     circleBox. A medial graph of a region graph cleaned with gridClean's
//     rule never reaches them.
#ifndef TESSAREA_LABELS_MEDIAL_H
#define TESSAREA_LABELS_MEDIAL_H

#include <iostream>
#include <vector>

#include "host/geometry.h"
#include "host/graph.h"
#include "host/hopsearch.h"
#include "labels/polygonindex.h"

namespace orv {

// A region's medial graph: the Voronoi vertices of the region's points that
// lie inside it, joined where their Delaunay triangles share a side, and the
// half-width of the region at each of them. Plain arrays: node ids count
// from 0 in the order nodes are added, edge k is the k-th edge added, and
// each node lists its edges in the order they were added (a loop twice), as
// a Graph built the same way would.
class MedialGraph {
 public:
  // Removes every node and edge; capacities stay.
  void clear();
  // A new node at `position` whose half-width is `halfWidth`.
  node addNode(const Coord& position, double halfWidth);
  // A new edge from `source` to `target`, two nodes of the graph.
  void addEdge(node source, node target);

  unsigned numberOfNodes() const { return unsigned(positions_.size()); }
  unsigned numberOfEdges() const { return unsigned(ends_.size()); }
  bool isElement(node n) const { return n.id < positions_.size(); }
  const Coord& position(node n) const { return positions_[n.id]; }
  node source(unsigned e) const { return ends_[e].first; }
  node target(unsigned e) const { return ends_[e].second; }
  // The local half-width of the region at n: the distance from n to the
  // nearest region point among its Delaunay triangle's corners (the radius
  // of its empty circle), or -1 when it has none (nor for a node not in the
  // graph).
  double halfWidth(node n) const { return n.id < halfWidth_.size() ? halfWidth_[n.id] : -1; }

 private:
  std::vector<Coord> positions_;
  std::vector<double> halfWidth_;
  std::vector<std::pair<node, node>> ends_;
};

// The longest path of a medial graph g, approximately, with buffers kept
// from one graph to the next. find(g) makes g a rooted tree: g itself when
// it is one (one node without in-edges, every other with one, connected),
// else a breadth-first spanning tree of each piece rooted at a centre of it
// (orvane-core's TreeTest::computeTree: the same centres, the same tree
// edges, edges of g that point the other way reversed, and, for a g in
// pieces, a root of the tree's own at the origin joined to the centres).
// Every tree edge weighs its length; each node's height is the length of
// its longest downward path ("Weighted Depth"'s order of visits and sums);
// and two greedy descents from the root (along the two heaviest children,
// the first one in the tree's edge order winning ties) are joined through
// it. Returns: last node of the first descent, ..., root, ..., last node of
// the second descent; consecutive nodes are joined by an edge of g. A root
// without children gives the root alone; g without nodes gives the one
// invalid node after writing "Bad root : " and a line end to `notes`
// (standard error unless given). When g is in pieces the path lies in one
// of them: the piece whose centre has the greatest height. O(nodes + edges)
// but for the centre search's breadth-first sweeps (at most 16 per piece).
class MedialPathFinder {
 public:
  std::vector<node> find(const MedialGraph& g, std::ostream& notes = std::cerr);

 private:
  // The tree: edge k from treeSource_[k] to treeTarget_[k], weighing
  // treeLength_[k]; node x's tree edges are treeAdjacent_[treeFirst_[x] ..
  // treeFirst_[x + 1]), in the tree's edge order.
  void spanningTree(const MedialGraph& g);
  node heaviestChild(node n, node skip = node()) const;

  // g's edges per node, in edge order, and the node across each.
  std::vector<unsigned> first_, adjacent_, across_, cursor_;
  std::vector<unsigned> indeg_;
  HopSearch search_;
  std::vector<unsigned> queue_, centres_;
  std::vector<char> placed_;
  std::vector<unsigned> treeOf_;  // g's edge -> its tree edge, or kInvalidId
  std::vector<char> fromG_;       // tree edge -> whether it is an edge of g
  std::vector<node> treeSource_, treeTarget_;
  std::vector<double> treeLength_;
  std::vector<unsigned> treeFirst_, treeAdjacent_, treeOut_;
  node root_;  // the tree's root: g's source, the centre of its one piece, or node n
  std::vector<unsigned> pending_;
  std::vector<double> height_;
  std::vector<node> ready_;
};

// Cuts the path `a` into consecutive runs that are nearly straight (each new
// point turns by at most acos(0.8) against the run's first point) and of nearly
// even width (each node's halfWidth within 0.9 to 1.1 times the previous one),
// consecutive runs sharing one node, and returns the run that can carry the
// largest label of `txtSize` characters (each as wide as the label is high):
//   score = min(txtSize * height, length) * min(height, length / txtSize),
// height being the halfWidth of the run's last node, length its polyline length.
// `area` receives the best score. The last node of `a` never belongs to a run.
// Fewer than 2 nodes: `a` itself, `area` untouched. Exactly 2: empty, area 0.
// Empty result (area 0) when no run scores above 0; ties keep the earlier run.
std::vector<node> pathCleaner2(const MedialGraph& m, const std::vector<node>& a, double txtSize,
                               double& area);

// The path `a` without the interior points at which it goes on nearly
// straight: a point stays when the path turns there by more than acos(0.95)
// (about 18.19 degrees), judged against its two neighbours in `a`; steps
// shorter than 0.001 are passed over. The ends always stay. Fewer than 2
// nodes: "INVALID PATH" and a line end on `notes` (standard error unless
// given) and an empty result.
std::vector<node> pathCleaner(const MedialGraph& g, const std::vector<node>& a,
                              std::ostream& notes = std::cerr);

// The path `a` kept at the fewest of its nodes that stay within `tolerance`
// of it (Douglas-Peucker: a node stays when it lies farther than `tolerance`
// from the chord between the nodes kept around it; distances in double from
// float positions). The ends always stay; fewer than 3 nodes are kept as
// they are. The nodes kept are nodes of `a`, in its order.
std::vector<node> straightenPath(const MedialGraph& g, const std::vector<node>& a, double tolerance);

// How far a label point keeps from its region's outline, as a share of the
// local half-width: a medial node's circle radius, a box's half-height. A
// point on the outline puts half of the letters there outside the region. A
// whole half-width would keep every letter inside, but it moves many labels
// to smaller boxes; a hundredth keeps the points off the outline.
constexpr double kLabelClearance = 0.01;

// A straight label box framed by two circles: the centre line runs from `a`
// to `b` and the box is `radius` high on each side of it; its short sides are
// chords of the circles. Crossing circles give a box along the line of
// centres; nested circles (or equal centres) give the horizontal box of the
// enclosing one (half-width 0.86 r); disjoint circles give false and leave
// the outputs untouched.
bool circleBox(const Circled& c1, const Circled& c2, Vec2d& a, Vec2d& b, double& radius);

// The best label box between the circles (centre: the node's position, radius:
// halfWidth) of two nodes of `path`, each node paired with itself and the nodes
// after it until the first circle disjoint from its own. Scored like
// pathCleaner2's runs with the box length and half-height. Returns the best
// score (0 when none) and writes that box to resa, resb, resr; they are left
// as they were when no box scores above 0. A path node that is not in g:
// "CAAAAAAA" and a line end on `notes` (standard error unless given) and 0 at
// once.
// With `region` (the region's polygon) a box counts only when both its ends,
// rounded to float, lie inside it clear of the outline (insideBy, with
// kLabelClearance times the box's half-height): a medial circle is empty of
// the polygon's points but not of its sides, so a box within it can reach out
// of a thin region, or end on a side.
double findPath5(const MedialGraph& m, const std::vector<node>& path, double txtSize, Vec2d& resa,
                 Vec2d& resb, double& resr, const PolygonIndex* region = nullptr,
                 std::ostream& notes = std::cerr);

}  // namespace orv

#endif
