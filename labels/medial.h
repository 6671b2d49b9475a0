// Label fitting inside one region: the medial path, its straight even-width
// runs and the straight boxes between two medial circles.
//
// Every function works on a region's medial graph (MedialGraph, built by
// RegionLabeller): the Voronoi vertices of the region polygon's points that
// lie inside it, joined to the vertices of neighbouring Delaunay triangles,
// each with the region's half-width there. Positions come from the graph's
// "viewLayout" (single precision, z = 0).
//
// Guarantees:
//  1. Vector arithmetic on positions is in float; a length sums the squares
//     in double and rounds the root to float; a cosine is a float dot product
//     of two unit vectors. Every threshold is compared in double with those
//     float values, so which runs and boxes win does not depend on the
//     compiler's use of wider registers.
//  2. No function keeps state between calls.
//  3. Internal inconsistencies end the process with exit status 1 (the
//     "[ERROR]: depth : " line of findLonguestMedialPath, the "III" line of
//     pathCleaner2 and the silent check of circleBox). A medial graph of a
//     region graph cleaned with gridClean's rule never reaches them.
#ifndef TESSAREA_LABELS_MEDIAL_H
#define TESSAREA_LABELS_MEDIAL_H

#include <iostream>
#include <memory>
#include <vector>

#include "host/geometry.h"
#include "host/graph.h"
#include "host/property.h"
#include "labels/polygonindex.h"

namespace orv {

// A region's medial graph: the Voronoi vertices of the region's points that
// lie inside it, as the nodes of a root graph of its own (positions in its
// "viewLayout"), joined where their Delaunay triangles share a side, and the
// half-width of the region at each of them.
class MedialGraph {
 public:
  MedialGraph();
  Graph* graph() const { return graph_.get(); }
  // The nodes' positions (the graph's "viewLayout").
  const LayoutProperty* layout() const { return layout_; }
  // A new node at `position` whose half-width is `halfWidth`.
  node addNode(const Coord& position, double halfWidth);
  // The local half-width of the region at n: the distance from n to the
  // nearest region point among its Delaunay triangle's corners (the radius
  // of its empty circle), or -1 when it has none (nor for a node not added
  // with addNode).
  double halfWidth(node n) const { return n.id < halfWidth_.size() ? halfWidth_[n.id] : -1; }

 private:
  std::unique_ptr<Graph> graph_;
  LayoutProperty* layout_;
  std::vector<double> halfWidth_;
};

// The longest path of the medial graph g, approximately: g is made a rooted
// tree with TreeTest::computeTree, every tree edge is weighted by its length
// in the tree's "dist" property, "Weighted Depth" gives every node the length
// of its longest downward path, and two greedy descents from the root (along
// the two heaviest children, the first one winning ties) are joined through
// it. Returns: last node of the first descent, ..., root, ..., last node of
// the second descent; consecutive nodes are joined by a tree edge. A root
// without children gives the root alone; a tree without a root (g without
// nodes) gives the one invalid node after writing "Bad root : " and a line
// end to `notes` (standard error unless given). When g is in pieces the path
// lies in one of them: the piece whose centre has the greatest height.
// Leaves the tree it made (a subgraph, unless g is a tree) inside g.
// Ends the process when "Weighted Depth" fails.
std::vector<node> findLonguestMedialPath(Graph* g, std::ostream& notes = std::cerr);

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
std::vector<node> pathCleaner2(const MedialGraph& m, const std::vector<node>& a, double txtSize, double& area);

// The path `a` without the interior points at which it goes on nearly
// straight: a point stays when the path turns there by more than acos(0.95)
// (about 18.19 degrees), judged against its two neighbours in `a`; steps
// shorter than 0.001 are passed over. The ends always stay. Fewer than 2
// nodes: "INVALID PATH" and a line end on `notes` (standard error unless
// given) and an empty result.
std::vector<node> pathCleaner(Graph* g, const std::vector<node>& a, std::ostream& notes = std::cerr);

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
// rounded to float, lie inside it (isInside, through the index): a medial circle is empty of the
// polygon's points but not of its sides, so a box within it can reach out of
// a thin region.
double findPath5(const MedialGraph& m, const std::vector<node>& path, double txtSize, Vec2d& resa, Vec2d& resb,
                 double& resr, const PolygonIndex* region = nullptr, std::ostream& notes = std::cerr);

}  // namespace orv

#endif
