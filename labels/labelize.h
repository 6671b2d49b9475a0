// Label placement: where a region's name is written, and how large.
//
// Guarantees:
//  1. A label is a polyline, its centre line from first to last point, with
//     one size per point, all equal: the label's height on each side of the
//     line. It is either a run of the region's medial path thinned to its
//     bends (two points or more) or a straight box between two medial circles
//     (exactly two points); the one that carries the larger label of the
//     text's length wins, the run on equal scores.
//  2. Points of a run are medial nodes inside the polygon (even-odd test of
//     isInside) and clear of its outline (PolygonIndex::insideBy, by
//     kLabelClearance of their half-width, medial.h), as are the ends of a
//     box; sizes are no larger than the run's narrowest half-width and than
//     its length divided by the text length.
//  3. Each region is handled in plain arrays (its mesh, its medial graph and
//     the medial path's tree); the labeller keeps only buffers between
//     regions, so its answer for a region does not depend on the regions it
//     fitted before, and labellers may fit regions on several threads at once.
//  4. labelRegions, the pipeline's label stage, labels the regions of a tree
//     in its node order (its contract is below).
//  5. A region whose own points give no label gets a second try on its ring
//     with every side longer than area / perimeter (half a strip's width) cut
//     into equal pieces no longer than that (the spacing never below a
//     4096th of the perimeter): a thin region whose points lie far apart
//     along it can have all its Voronoi vertices outside it, the cut ring's
//     follow its middle. That try's run is straightened (straightenPath,
//     medial.h) to half the spacing, since its vertices zigzag across the
//     middle by a fraction of it. Regions labelled by the first try never
//     reach it: their labels are what 1 to 3 say of their own points.
//
// Cost: per region, one Triangle run over its points and linear passes over
// its medial graph, but for findPath5's pair search (quadratic in the medial
// path's length at worst); a second try costs as much again on the cut ring.
#ifndef TESSAREA_LABELS_LABELIZE_H
#define TESSAREA_LABELS_LABELIZE_H

#include <iostream>
#include <vector>

#include "host/geometry.h"
#include "host/graph.h"
#include "host/property.h"
#include "host/stagelog.h"
#include "labels/medial.h"
#include "labels/polygonindex.h"
#include "voronoi/gridmesh.h"
#include "voronoi/triangulation.h"
#include "voronoi/voronoigrid.h"

namespace orv {

class RegionLabeller {
 public:
  // Fits a label of `txtSize` characters (at least 1) into `polygon`, a ring
  // of points (either orientation, z = 0). On success `path` and `sizes` are
  // replaced by the label and true is returned. When the polygon's own points
  // give no label (its cleaned medial path is empty and no box scored above
  // 0), the fit is tried once more on the ring with its long sides cut (5.
  // above). False, leaving both as they were, when neither gives a label: a
  // region without area, or too degenerate to carry one. The notes of
  // degenerate regions (see medial.h) go to `notes`, those of both tries.
  bool fit(const std::vector<Coord>& polygon, double txtSize, std::vector<Coord>& path,
           std::vector<double>& sizes, std::ostream& notes = std::cerr);

 private:
  // Builds in medial_ the medial graph of `polygon`: `grid`, the Voronoi
  // grid of its points, and its ring, cleaned with gridClean's rule, less
  // the Voronoi vertices outside the polygon or within kLabelClearance of
  // their half-width of its outline (medial.h), then without the ring. It is
  // what building the whole region graph in a Graph, cleaning it there and
  // taking the subgraph of its inner nodes would give (same node order, edge
  // order and cyclic orders). region_ is left indexing `polygon`.
  void buildMedialGraph(const std::vector<Coord>& polygon, const VoronoiGrid& grid, std::ostream& notes);
  // One try: the label of `polygon` from the medial graph of `grid`, its run
  // straightened (straightenPath) to `straighten` when that is above 0.
  bool fitMedial(const std::vector<Coord>& polygon, const VoronoiGrid& grid, double txtSize,
                 double straighten, std::vector<Coord>& path, std::vector<double>& sizes,
                 std::ostream& notes);

  VoronoiGrid grid_;          // the Voronoi grid of the ring being tried
  std::vector<Coord> dense_;  // the ring of the second try
  GridMesh mesh_;
  PolygonIndex region_;  // the polygon of the region being fitted
  std::vector<node> nodeOf_;
  std::vector<double> width_;  // per mesh node
  MedialGraph medial_;
  MedialPathFinder pathFinder_;
};

// What the label stage reads and writes: the tree's regions and the
// properties of the input graph that hold their texts and labels.
struct LabelStage {
  const Graph* tree = nullptr;                    // the regions, in its node order
  const CoordVectorProperty* polygons = nullptr;  // "viewPolygonCoords": each region's ring
  const StringProperty* labels = nullptr;         // "viewLabel": each region's text
  CoordVectorProperty* paths = nullptr;           // "viewLabelPaths", written
  DoubleVectorProperty* sizes = nullptr;          // "viewLabelPathsSize", written
};

// The label stage.
//  1. Every node of `tree` whose polygon has 6 points or more gets, when its
//     region has a label (RegionLabeller::fit with the byte length of its
//     text, an empty text counting as one character), that label in `paths`
//     and `sizes`; the others keep the values they had.
//  2. log.note() receives, in one write and flushed, for every node in the
//     tree's node order: "e" (no line end) for a polygon of fewer than 6
//     points, else the notes of its region. Nothing goes to log.stage().
//  3. Regions are fitted on every thread of the pool, one labeller each
//     (Triangle runs on several threads at once, see triangulation.h); the
//     outputs are those of one labeller going through the nodes in turn.
//  4. Each node counts one "regions" unit into the calling thread's work
//     meter (host/workmeter.h) once it is labelled or found too small.
// REQUIRES: every pointer of `stage` set; polygons and labels read-only for
// the whole call.
void labelRegions(const LabelStage& stage, const StageLog& log);

}  // namespace orv

#endif
