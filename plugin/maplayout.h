// The Tessarea algorithm plugin: draws a rooted tree as a map.
//
// What it promises:
//  1. Loading the library registers one algorithm, "Tessarea" (category
//     "Algorithm", group "Tree"), through the exported MapLayoutFactory object
//     MapLayoutFactoryInitializer.
//  2. MapLayout::run() on a rooted tree writes the region outline, border band,
//     label path, centroid, area and normalised glyph data of every node into
//     node properties of the input graph ("viewLayout", "viewPolygonCoords",
//     "viewLabelPaths", ...), announcing each stage on the stage stream of the
//     log (standard output by default) and its notes on the notes stream
//     (standard error). It holds the graph's updates for the whole call and
//     releases them however it ends.
//  3. Region polygons are clockwise with y up (signed area <= 0).
//  4. Parameters, all optional, from the data set: "discretisation" (int,
//     default 100, at least 1), "weighting" (string, "affine" or
//     "proportional", default "affine"), "mincells" (int, default 1, at least
//     1), "leafsize" (DoubleProperty*, default: the graph's "size" property),
//     "cleanup" (bool, default false), "glyphs" (bool, default true; false
//     leaves out the normalised glyph data and "viewBorderPolygon", the run's
//     largest outputs, for a host that draws from the geometry itself; the
//     stage lines stay the same), "memorybudget" (double, bytes, default 0:
//     no limit), "fitareas" (bool, default false: fit every leaf region's
//     area to its weight after the relaxation, fitting/fitareas.h). A value
//     below its least counts as the least. The first three set how many
//     cells each leaf gets (host/leafcells.h).
//  5. run() returns false with the reason in `err`, changing nothing, when the
//     graph is not a tree, when "weighting" names no weighting, when a
//     property it fetches by name exists with another type (kNeededProperties
//     below), when the weighting would make more leaves than kMaxLeaves, and
//     when the estimated peak memory of the map (mapFootprint,
//     host/leafcells.h) exceeds a "memorybudget" above 0: then `err` is "the
//     map would take about X of memory, more than the budget of Y; " and
//     what to lower, "lower the discretisation" or, when the bands of inner
//     nodes need most of it, "the border bands of its inner nodes take most
//     of it: draw fewer inner regions". These are checked before anything
//     is made.
//  6. When a stage fails after that (an InternalError, memory exhausted, an
//     exception of the host's log streams), run() returns false with the
//     reason in `err` and on the notes stream, after undoing the run: the
//     subgraphs, nodes, edges and properties it added are removed, so the
//     graph has the nodes, edges, subgraphs and properties (names and types)
//     it had. The values it wrote into properties that were there before
//     (the weights' subtree sums, a previous run's outputs) are not restored:
//     that would take a copy of each on every run, as large as the map.
//  7. Every text of a run goes to the context's log (host/stagelog.h): stage
//     lines to its stage stream, notes to its notes stream; the reason of a
//     false run also to the context's errorMessage when it has one.
//
// The stages are free functions over narrow inputs, each declared with its
// contract in its own folder (voronoi/, polygons/, labels/), which includes
// nothing from here; the members below that name stages forward to them, so
// this file's run() and maplayout.cpp show the whole pipeline in order.
#ifndef TESSAREA_MAPLAYOUT_H
#define TESSAREA_MAPLAYOUT_H

#include <map>
#include <string>
#include <vector>

#include "host/geometry.h"
#include "host/graph.h"
#include "host/leafcells.h"
#include "host/plugin.h"
#include "host/positionmap.h"

namespace orv {

// The twelve colours of the depth colouring, index 0 first.
extern const Color defColors[12];

// A property that run() or one of its stages fetches by name from the input
// graph (or through tree and grid, which hold none of their own): the kind
// the fetch asks for (PropertyInterface::getTypename) and whether it asks for
// the input graph's own (getLocalProperty) rather than the first it sees.
struct NeededProperty {
  const char* name;
  const char* type;
  bool own;
};
// Every one of them except "size", which is needed only without "leafsize".
extern const std::vector<NeededProperty> kNeededProperties;

class MapLayout : public Algorithm {
 public:
  // The largest number of leaves after weighting that a run accepts: the
  // capacity of an order-8 curve (7^8). Beyond it the grid alone would need
  // tens of gigabytes.
  static constexpr unsigned long long kMaxLeaves = 5764801ull;

  explicit MapLayout(const PluginContext* context);
  ~MapLayout() override = default;

  std::string name() const override { return "Tessarea"; }
  std::string group() const override { return "Tree"; }
  std::string author() const override { return "The Tessarea developers"; }
  std::string date() const override { return "10/09/2010"; }
  std::string info() const override { return "Alpha"; }
  std::string release() const override { return "1.0"; }
  std::string orvaneRelease() const override { return "4.7"; }

  bool run() override;
  // The graph must be connected; otherwise false with the reason in erreurMsg.
  bool check(std::string& erreurMsg) override;
  void reset() {}

  // ---- stage operations (each defined with its subsystem)
  // Leaf placement: post-order; leaves take oracle[pos++], internal nodes the
  // mean of their children. Iterative, so any depth is fine.
  void geoDraw(node n, Graph* g, LayoutProperty* l, int& pos);
  // One ring of lattice filler sites around the nodes of grid.
  void expandgrid(Graph* grid);
  // Writes the cell polygon of every leaf of g (the tree) from the grid.
  void leavesContourBuilding(Graph* g);
  // Writes the merged polygon of n and every internal node below it.
  void dfsMerging(Graph* tree, node n);
  void checkAllPolygons();
  bool checkPolygon(const std::vector<Coord>& polygon) const;
  // Border rings of n and every internal node below it.
  void dfsExpand(Graph* tree, node n, double depth);
  void triangulate();
  // triangulate() with, beside it on a second thread, the planarity test of
  // the grid's embedding as triangulate() finds it: a grid that is not a
  // planar embedding gets the note "Not a planar graph we cant triangulate it
  // !!" and is triangulated regardless.
  void triangulateChecked();
  void labelize();
  void cleanup();
  // Depth colouring of the subtree of n (not used by run).
  void dfsColoring(Graph* tree, node n, const Color& col, std::vector<Color> freeColors, double depth);

  // ---- fields shared by the stages (run() empties oracle once the grid is
  // built, after which expandgrid must not be called, and mapN, orders and
  // nodesPolygon once the border triangles are built)
  MapVecNode mapN;
  std::vector<Vec2f> oracle;
  std::map<node, std::vector<node>> nodesPolygon;
  LayoutProperty* l = nullptr;
  CoordVectorProperty* polygons = nullptr;
  ColorProperty* color = nullptr;
  IntegerProperty* shape = nullptr;
  SizeProperty* size = nullptr;
  Graph* tree = nullptr;
  Graph* grid = nullptr;

  // ---- state of one run, handed from stage to stage
  node start;
  int discretisation = 100;
  LeafWeighting weighting = LeafWeighting::Affine;
  int minCells = 1;
  DoubleProperty* sizeM = nullptr;
  unsigned nbleaves = 0;
  std::vector<node> nodeToDelete;
  unsigned level = 3;
  // The message of the host's "Barycenter" call; after a failed run, why it failed.
  std::string err;
  CoordVectorProperty* polygons2 = nullptr;
  int pos = 0;
  std::map<node, std::vector<edge>> orders;
  LayoutProperty* layout = nullptr;
  StringProperty* viewLabel = nullptr;
  bool shouldCleanup = false;
  bool writeGlyphs = true;  // parameter "glyphs"
  bool shouldFitAreas = false;
  // The first edge id triangulate() hands out: edges of the grid with a
  // smaller id are those the borders and the hull closure left, so the band
  // read-back can tell the border stage's faces from their diagonals.
  unsigned firstDiagonal = kInvalidId;

 private:
  // Stages that run() performs inline, split out by subsystem.
  // plugin/weighting.cpp: the weighting by sizeM.
  void weightLeaves();
  // The stages of a run that passed its checks, in order; throws when one fails.
  void layOut();
  void buildGrid();                 // voronoi/gridstage.h
  void restoreOrdersAndMerge();     // polygons/regions.h
  void closeHull();                 // polygons/mesh.h
  void relaxGrid();                 // polygons/mesh.h
  void fitAreas();                  // fitting/fitareas.h
  void buildBorderTriangles();      // polygons/bands.h
  void recomputeCentersAndSizes();  // plugin/rebuild.cpp
  void deleteDummyNodes();          // plugin/rebuild.cpp
  void sizeAndCentroid();           // plugin/glyph.cpp
};

class MapLayoutFactory : public FactoryInterface {
 public:
  Plugin* createPluginObject(PluginContext* context) override { return new MapLayout(context); }
};

extern MapLayoutFactory MapLayoutFactoryInitializer;

}  // namespace orv

#endif
