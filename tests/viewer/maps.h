// Maps made by hand for the writer tests and the browser test: an InputTree
// beside a graph whose node properties hold what a run would have written
// (outlines clockwise with y up, border bands, label paths), without
// running the plugin.
#ifndef TESSAREA_TESTS_VIEWER_MAPS_H
#define TESSAREA_TESTS_VIEWER_MAPS_H

#include <memory>
#include <string>
#include <vector>

#include "host/graph.h"
#include "host/property.h"
#include "tool/map.h"
#include "tool/tree.h"

namespace viewer_maps {

struct HandMap {
  tessarea::InputTree tree;
  std::unique_ptr<orv::Graph> graph{orv::newGraph()};

  // A new node under `parent` (tessarea::kNone for the root).
  uint32_t add(uint32_t parent, const std::string& name, double weight = 1.0);
  void outline(uint32_t n, std::vector<orv::Coord> ring);
  // The box (x0, y0)-(x1, y1) as a clockwise outline.
  void box(uint32_t n, float x0, float y0, float x1, float y1);
  // A border band `inset` wide inside the box outline of n: the inner ring
  // and the eight triangles between it and the box.
  void band(uint32_t n, float x0, float y0, float x1, float y1, float inset);
  void label(uint32_t n, std::vector<orv::Coord> path, double size);
  tessarea::MapData map() const { return tessarea::MapData(tree, graph.get()); }
};

// root { A { A1, A2 }, B } over the box (0, 0)-(4, 2): A = (0, 0)-(2, 2)
// with a band 0.2 wide, A1 and A2 its left and right halves, B = (2, 0)-(4, 2)
// with a label along y = 1.7 (right to left) of size 0.25.
std::unique_ptr<HandMap> smallMap();

// A grid of side x side unit cells, grouped as a quadtree: each inner region
// a square block of 4 x 4 (or, at the last level, `leafBlock` x `leafBlock`)
// children, `levels` inner levels below the root; leaves are single cells.
// Cell edges have a wiggle point in their middle shared by both sides, so
// outlines are jagged as real ones are. Every region has a band and a
// label; the first leaf is named `<img src=x onerror=alert(1)>`.
std::unique_ptr<HandMap> gridMap(unsigned levels, unsigned leafBlock);

}  // namespace viewer_maps

#endif
