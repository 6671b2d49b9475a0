// The finished map as the writers see it: the input tree beside the graph
// the plugin ran on, with the region geometry read from its properties.
//
// Guarantees:
//  1. Node n of the tree is node n (id n) of the graph; nodes the run added
//     to the graph (its grid) are never looked at.
//  2. Geometry is read by property name: "viewPolygonCoords" (the outline,
//     clockwise with y up), "viewTriangles" (the border band, three points
//     per triangle, as the run wrote it before any glyph data, so a run
//     without glyph data draws the same bands), "viewPolygonCoords2" (the
//     ring that bounds the band inside), "viewLabelPaths" and
//     "viewLabelPathsSize". A
//     missing property, or a value holding a point that is not finite,
//     reads as empty, so a writer never prints a NaN.
//  3. The map reads the graph and never changes it. Which values hold a
//     point that is not finite is found once, when the map is made.
#ifndef TESSAREA_TOOL_MAP_H
#define TESSAREA_TOOL_MAP_H

#include <vector>

#include "host/graph.h"
#include "tool/tree.h"

namespace tessarea {

class MapData {
 public:
  MapData(const InputTree& tree, const orv::Graph* graph);

  const InputTree& tree;
  const orv::Graph* graph;
  std::vector<uint32_t> preorder;
  std::vector<uint32_t> depth;
  std::vector<double> weight;  // subtree weights (InputTree::subtreeWeights)

  const std::vector<orv::Coord>& outline(uint32_t n) const { return outline_.at(n); }
  const std::vector<orv::Coord>& band(uint32_t n) const { return band_.at(n); }
  const std::vector<orv::Coord>& bandRing(uint32_t n) const { return ring_.at(n); }
  const std::vector<orv::Coord>& labelPath(uint32_t n) const { return label_.at(n); }
  // The label size at the path's points (all equal), or 0 without a path.
  double labelSize(uint32_t n) const;
  // The box of every outline point (invalid when no node has an outline).
  orv::BoundingBox bounds() const;

 private:
  // One geometry property's values of the tree's nodes, empty where the
  // property or a finite value is missing.
  class Points {
   public:
    Points(const orv::Graph* g, const char* name, size_t nodes);
    const std::vector<orv::Coord>& at(uint32_t n) const;

   private:
    const orv::CoordVectorProperty* property_;
    std::vector<bool> finite_;
  };
  Points outline_, band_, ring_, label_;
  const orv::DoubleVectorProperty* labelSize_;
};

}  // namespace tessarea

#endif
