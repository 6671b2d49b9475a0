#include "plugin/maplayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <ostream>
#include <string>

#include "fitting/fitareas.h"
#include "host/graphtests.h"
#include "host/internalerror.h"
#include "host/parallel.h"
#include "host/rotation.h"
#include "labels/labelize.h"
#include "oracle/oracle.h"
#include "plugin/glyph.h"
#include "polygons/bands.h"
#include "polygons/borders.h"
#include "polygons/mesh.h"
#include "polygons/regions.h"
#include "voronoi/gridstage.h"

namespace orv {

const Color defColors[12] = {{155, 255, 155, 170}, {255, 155, 155, 170}, {255, 212, 55, 170},
                             {155, 162, 255, 170}, {200, 23, 0, 170},    {153, 255, 208, 170},
                             {255, 228, 129, 170}, {188, 52, 255, 170},  {255, 149, 0, 170},
                             {43, 61, 200, 170},   {170, 103, 103, 170}, {80, 170, 66, 170}};

MapLayoutFactory MapLayoutFactoryInitializer;

const std::vector<NeededProperty> kNeededProperties = {
    {"viewLabel", "string", false},
    {"viewLabelPolygon", "string", false},
    {"borderLabels", "string", false},
    {"viewLayout", "layout", true},
    {"viewPolygonCoords", "vector<coord>", true},
    {"viewPolygonCoords2", "vector<coord>", true},
    {"viewColor", "color", false},
    {"viewShape", "int", true},
    {"viewSize", "size", true},
    {"viewBorderWidth", "double", true},
    {"nodetype", "double", false},
    {"viewSelection", "bool", false},
    {"viewTriangles", "vector<coord>", true},
    {"viewTrianglesBorder", "vector<bool>", true},
    {"viewLabelPaths", "vector<coord>", false},
    {"viewLabelPathsSize", "vector<double>", false},
    {"centroid", "layout", false},
    {"areas", "double", false},
    {"viewPolygonCoordsNormalized", "vector<coord>", true},
    {"viewPolygonCoords2Normalized", "vector<coord>", true},
    {"viewBorderPolygon", "vector<coord>", true},
    {"viewBorderPolygonNormalized", "vector<coord>", true},
    {"viewBorderPolygonTexCoords", "vector<double>", true},
    {"viewBorderPolygonCenterLine", "vector<coord>", true},
    {"viewBorderPolygonCenterLineSizes", "vector<double>", true},
    {"viewBorderPolygonCenterLineNormalized", "vector<coord>", true},
    {"viewBorderPolygonCenterLineSizesNormalized", "vector<double>", true},
    {"viewLabelPathsNormalized", "vector<coord>", true},
    {"viewLabelPathsSizeNormalized", "vector<double>", true},
};

namespace {
// Registers the plugin when the library is loaded.
struct Registration {
  Registration() { PluginLister::registerPlugin(&MapLayoutFactoryInitializer); }
} registration;

// The update bracket of one run: held from construction, released however
// the run ends.
class HeldUpdates {
 public:
  explicit HeldUpdates(Graph* g) : g_(g) { g_->holdUpdates(true); }
  ~HeldUpdates() { g_->releaseUpdates(true, nullptr); }
  HeldUpdates(const HeldUpdates&) = delete;
  HeldUpdates& operator=(const HeldUpdates&) = delete;

 private:
  Graph* g_;
};

// Why a property the run fetches by name cannot be used, or empty: it
// exists, where the fetch looks, with another type.
std::string wrongType(const Graph* g, const std::string& name, const char* type, bool own) {
  const PropertyInterface* p = own ? g->getLocalPropertyInterface(name) : g->getProperty(name);
  if (!p || std::string(p->getTypename()) == type) return "";
  return "the property \"" + name + "\" is of type " + p->getTypename() + ", the map needs " + type;
}

// `bytes` for a reader, one decimal: in GiB from a GiB on, in MiB from a
// MiB, else in KiB.
std::string memorySize(double bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB"};
  int unit = 0;
  double value = bytes / 1024;
  while (unit < 2 && value >= 1024) {
    value /= 1024;
    ++unit;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

// What a graph holds before a run, so that a failed run can take back what
// it added. Node and edge ids are never reused, so what the run adds has ids
// from the capacities at the start on; the run removes none of the graph's
// own nodes and edges.
struct Before {
  explicit Before(const Graph* g)
      : nodes(g->nodeCapacity()),
        edges(g->edgeCapacity()),
        subgraphs(g->subGraphs()),
        properties(g->getLocalProperties()) {}

  void restore(Graph* g) const {
    for (Graph* sg : std::vector<Graph*>(g->subGraphs()))
      if (std::find(subgraphs.begin(), subgraphs.end(), sg) == subgraphs.end()) g->removeSubgraph(sg);
    for (node n : std::vector<node>(g->nodes()))
      if (n.id >= nodes) g->delNode(n, true);
    for (edge e : std::vector<edge>(g->edges()))
      if (e.id >= edges) g->delEdge(e, true);
    for (const std::string& name : g->getLocalProperties())
      if (!std::binary_search(properties.begin(), properties.end(), name)) g->delLocalProperty(name);
  }

  unsigned nodes, edges;
  std::vector<Graph*> subgraphs;
  std::vector<std::string> properties;  // getLocalProperties: in name order
};

// Says in one note what the relaxation collapsed: the regions of `tree` whose
// area is not above 0 and the grid faces it folded, each with a count and the
// first one; nothing when there are neither. A map in that state is still
// drawn, but a region without area shows nothing of its leaves, and crossed
// edges draw overlapping regions. A face is placed by its corner's position
// rather than named by node: grid nodes are working nodes of the run, and the
// dummy leaves among them are gone when it ends.
void noteCollapse(const Graph* tree, const DoubleProperty* areas, const StringProperty* labels,
                  const FoldedFaces& folded, const StageLog& log) {
  unsigned empty = 0;
  node firstEmpty;
  for (node n : tree->nodes())
    if (!(areas->getNodeValue(n) > 0) && empty++ == 0) firstEmpty = n;
  if (empty == 0 && folded.count == 0) return;
  std::ostream& out = log.note();
  out << "Tessarea: after the relaxation ";
  if (empty > 0) {
    out << empty << (empty == 1 ? " region has" : " regions have") << " no area (first: node "
        << firstEmpty.id;
    const std::string& label = labels->getNodeValue(firstEmpty);
    if (!label.empty()) out << " \"" << label << "\"";
    out << ")";
  }
  if (empty > 0 && folded.count > 0) out << " and ";
  if (folded.count > 0)
    out << folded.count << (folded.count == 1 ? " grid face is" : " grid faces are")
        << " folded or flat (first at " << folded.firstAt.x << ", " << folded.firstAt.y << ")";
  out << std::endl;
}
}  // namespace

MapLayout::MapLayout(const PluginContext* context) : Algorithm(context) {}

bool MapLayout::check(std::string& erreurMsg) {
  if (ConnectedTest::isConnected(graph)) return true;
  erreurMsg = " [ERROR: the graph is not connected] ";
  return false;
}

bool MapLayout::run() {
  HeldUpdates held(graph);
  err.clear();
  // A refusal or failure: the reason is in err, and in the host's error text.
  auto failed = [&] {
    if (errorMessage) *errorMessage = err;
    return false;
  };
  if (!TreeTest::isTree(graph)) {
    log.stage() << "The graph is not a tree" << std::endl;
    err = "The graph is not a tree";
    return failed();
  }

  discretisation = 100;
  weighting = LeafWeighting::Affine;
  minCells = 1;
  DoubleProperty* leafsize = nullptr;
  shouldCleanup = false;
  writeGlyphs = true;
  double memoryBudget = 0;
  shouldFitAreas = false;
  if (dataSet) {
    int d;
    if (dataSet->get("discretisation", d)) discretisation = d < 1 ? 1 : d;
    std::string w;
    if (dataSet->get("weighting", w) && !parseLeafWeighting(w, weighting))
      err = "the parameter \"weighting\" is \"" + w + "\", the map knows \"affine\" and \"proportional\"";
    int m;
    if (dataSet->get("mincells", m)) minCells = m < 1 ? 1 : m;
    DoubleProperty* given = nullptr;
    if (dataSet->get("leafsize", given) && given) leafsize = given;
    bool c;
    if (dataSet->get("cleanup", c)) shouldCleanup = c;
    if (dataSet->get("glyphs", c)) writeGlyphs = c;
    dataSet->get("memorybudget", memoryBudget);
    bool f;
    if (dataSet->get("fitareas", f)) shouldFitAreas = f;
  }

  // Everything that can refuse the graph is asked before anything is made.
  if (err.empty() && !leafsize) err = wrongType(graph, "size", "double", false);
  for (size_t i = 0; i < kNeededProperties.size() && err.empty(); ++i)
    err = wrongType(graph, kNeededProperties[i].name, kNeededProperties[i].type, kNeededProperties[i].own);
  if (!err.empty()) {
    log.note() << "Tessarea: " << err << std::endl;
    return failed();
  }
  nbleaves = 0;
  for (node n : graph->nodes())
    if (graph->outdeg(n) == 0) ++nbleaves;
  // A missing "size" weighs every leaf alike, as the one the fetch below makes.
  const DoubleProperty* weights =
      leafsize ? leafsize : dynamic_cast<const DoubleProperty*>(graph->getProperty("size"));
  const unsigned long long leaves = weightedLeafCount(graph, weights, {weighting, discretisation, minCells});
  if (leaves > kMaxLeaves) {
    err = "the weighting would make " + std::to_string(leaves) + " leaves, more than the limit of " +
          std::to_string(kMaxLeaves);
    log.note() << "Tessarea: " << err << std::endl;
    return failed();
  }
  if (memoryBudget > 0) {
    const MapFootprint footprint = mapFootprint(graph, weights, {weighting, discretisation, minCells});
    if (footprint.bytes > memoryBudget) {
      err = "the map would take about " + memorySize(footprint.bytes) +
            " of memory, more than the budget of " + memorySize(memoryBudget) + "; " +
            (footprint.bandNodes > footprint.cellNodes
                 ? "the border bands of its inner nodes take most of it: draw fewer inner regions"
                 : "lower the discretisation");
      log.note() << "Tessarea: " << err << std::endl;
      return failed();
    }
  }

  const Before before(graph);
  sizeM = leafsize;
  try {
    layOut();
  } catch (const std::exception& e) {
    const InternalError* internal = dynamic_cast<const InternalError*>(&e);
    const bool memory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
    // The working state goes first: it may hold most of the memory.
    mapN = MapVecNode();
    std::vector<Vec2f>().swap(oracle);
    nodesPolygon.clear();
    orders.clear();
    nodeToDelete.clear();
    before.restore(graph);
    // The handles pointed into what restore() removed.
    tree = grid = nullptr;
    l = layout = nullptr;
    polygons = polygons2 = nullptr;
    color = nullptr;
    shape = nullptr;
    size = nullptr;
    viewLabel = nullptr;
    sizeM = nullptr;
    err = internal ? std::string("internal error: ") + e.what() : memory ? "out of memory" : e.what();
    log.note() << "Tessarea: " << err << std::endl;
    return failed();
  }
  return true;
}

void MapLayout::layOut() {
  auto stage = [&](const char* label) { log.stage() << label << std::flush; };
  auto completed = [&] { log.stage() << "[completed]" << std::endl; };
  auto completedCounted = [&] {
    log.stage() << "[completed]"
                << " : " << grid->numberOfNodes() << "/" << grid->numberOfEdges() << std::endl;
  };

  start = graph->sourceNode();
  tree = graph->cloneSubgraph("unnamed");
  grid = graph->addSubGraph("unnamed");
  if (!sizeM) sizeM = graph->getProperty<DoubleProperty>("size");

  graph->getProperty<StringProperty>("viewLabel");
  graph->getProperty<StringProperty>("viewLabelPolygon");
  graph->getProperty<StringProperty>("borderLabels");

  weightLeaves();

  level = 1;
  while (std::pow(7.0, double(level)) < double(nbleaves)) ++level;
  if (level < 3) level = 3;

  std::srand(666);

  l = graph->getLocalProperty<LayoutProperty>("viewLayout");
  polygons = graph->getLocalProperty<CoordVectorProperty>("viewPolygonCoords");
  polygons2 = graph->getLocalProperty<CoordVectorProperty>("viewPolygonCoords2");
  color = graph->getProperty<ColorProperty>("viewColor");
  shape = graph->getLocalProperty<IntegerProperty>("viewShape");
  size = graph->getLocalProperty<SizeProperty>("viewSize");
  graph->getLocalProperty<DoubleProperty>("viewBorderWidth")->setAllNodeValue(1.0);

  log.stage() << "Generate Oracle level :" << level << " ... " << std::flush;
  GosperCurve::createCurve(level, oracle);
  completed();

  stage("Generate layout ... ");
  pos = 0;
  geoDraw(start, graph, l, pos);
  completed();

  stage("Generate grid ... ");
  buildGrid();
  // The filler rings were the oracle's last use: its 8 bytes a curve point
  // (46 MB at order 8) go before the stages that fill the grid.
  std::vector<Vec2f>().swap(oracle);
  completed();

  stage("Compute polygons of leaves : ");
  leavesContourBuilding(tree);
  completed();

  stage("Merges polygons recursively : ");
  restoreOrdersAndMerge();
  completedCounted();
  l->computeEmbedding(grid);

  stage("check polygons : ");
  checkAllPolygons();
  completed();

  stage("compute borders : ");
  dfsExpand(tree, start, 0.0);
  completedCounted();

  layout = graph->getProperty<LayoutProperty>("viewLayout");
  size = graph->getProperty<SizeProperty>("viewSize");
  shape = graph->getProperty<IntegerProperty>("viewShape");
  viewLabel = graph->getProperty<StringProperty>("viewLabel");
  closeHull();

  stage("triangulate grid : ");
  triangulateChecked();
  layout->computeEmbedding(grid);
  completedCounted();

  stage("barycenter layout : ");
  relaxGrid();
  const FoldedFaces folded = foldedFaces(grid, l);
  completed();

  if (shouldFitAreas) {
    stage("fit areas : ");
    fitAreas();
    completed();
  }

  layout->computeEmbedding(grid);
  buildBorderTriangles();
  // The lookup of nodes by position, the restored orders and the border
  // rings serve no stage after the border triangles: their memory goes
  // before the labels and the glyph data, the run's largest outputs.
  mapN = MapVecNode();  // clear() would keep its tables
  orders.clear();
  nodesPolygon.clear();
  // Nor does any stage embed after them: the layout's record of embeddings
  // goes too, and the positions the stages below write are not watched.
  layout->forgetEmbeddings();

  stage("rebuild leaves nodes : ");
  leavesContourBuilding(tree);
  completed();
  stage("recompute centers and sizes : ");
  recomputeCentersAndSizes();
  completed();
  stage("delete dummy nodes ... ");
  deleteDummyNodes();
  completed();

  stage("labelize : ");
  labelize();
  completed();

  stage("size & centroid : ");
  sizeAndCentroid();
  completed();
  noteCollapse(tree, graph->getProperty<DoubleProperty>("areas"), viewLabel, folded, log);
  if (writeGlyphs) prepareGlyphData(tree);

  if (shouldCleanup) {
    stage("Cleanup : ");
    cleanup();
    completed();
  }
}

void MapLayout::triangulateChecked() {
  // The planarity test reads only the rotation system taken before the
  // triangulation changes the grid, so it runs on a second thread beside the
  // triangulation; its note is written once both are done.
  RotationSystem rotation;
  rotation.build(grid);
  bool planar = true;
  bothOf(
      true, [&] { planar = PlanarityTest::isPlanarEmbedding(rotation, false); }, [&] { triangulate(); });
  if (!planar) log.note() << "Not a planar graph we cant triangulate it !!" << std::endl;
}

// ---- grid stage (voronoi/)

void MapLayout::buildGrid() { prepareMapGrid({graph, tree, grid, l, oracle, level, mapN, orders, log}); }

void MapLayout::expandgrid(Graph* grid) {
  addFillerRing(grid, graph->getProperty<LayoutProperty>("viewLayout"), oracle, mapN, log);
}

// ---- regions and borders (polygons/)

void MapLayout::leavesContourBuilding(Graph* g) {
  const LayoutProperty* positions = g->getProperty<LayoutProperty>("viewLayout");
  buildLeafPolygons(tree, grid, positions, polygons, grid->getProperty<BooleanProperty>("viewSelection"),
                    log);
}

void MapLayout::restoreOrdersAndMerge() {
  restoreChildOrders(tree, orders);
  dfsMerging(tree, start);
}

void MapLayout::dfsMerging(Graph* t, node n) {
  mergeRegions(t, n, graph->getLocalProperty<CoordVectorProperty>("viewPolygonCoords"));
}

void MapLayout::checkAllPolygons() {
  checkRegions(tree, polygons, grid->getProperty<BooleanProperty>("viewSelection"));
}

bool MapLayout::checkPolygon(const std::vector<Coord>& polygon) const { return checkRegion(polygon); }

void MapLayout::dfsExpand(Graph* t, node n, double depth) {
  CoordVectorProperty* outlines = graph->getLocalProperty<CoordVectorProperty>("viewPolygonCoords");
  LayoutProperty* positions = graph->getLocalProperty<LayoutProperty>("viewLayout");
  buildBorderRings({t, outlines, mapN, grid, positions, nodesPolygon}, n, depth, log);
}

// ---- mesh and border triangles (polygons/)

void MapLayout::closeHull() { closeGridHull(grid, layout, viewLabel, log); }

void MapLayout::triangulate() { firstDiagonal = triangulateGrid(grid, l, log); }

void MapLayout::relaxGrid() { relaxGridPositions(grid, l, err); }

// ---- area fitting (fitting/)

void MapLayout::fitAreas() {
  const AreaFitResult fit = orv::fitAreas({tree, grid, l, nodesPolygon, nodeToDelete, firstDiagonal, sizeM,
                                           weighting == LeafWeighting::Proportional});
  log.note() << "Tessarea: fit areas in " << fit.iterations << " iterations, mean area error "
             << fit.meanErrorBefore << " -> " << fit.meanErrorAfter << ", largest " << fit.maxErrorBefore
             << " -> " << fit.maxErrorAfter << std::endl;
  if (fit.undoneFolds > 0)
    log.note() << "Tessarea: fit areas taken back: it would fold " << fit.undoneFolds << " grid faces"
               << std::endl;
}

void MapLayout::buildBorderTriangles() {
  CoordVectorProperty* viewTriangles = graph->getLocalProperty<CoordVectorProperty>("viewTriangles");
  BooleanVectorProperty* viewTrianglesBorder =
      graph->getLocalProperty<BooleanVectorProperty>("viewTrianglesBorder");
  writeBorderTriangles({tree, grid, l, nodesPolygon, mapN, firstDiagonal},
                       {polygons, polygons2, viewTriangles, viewTrianglesBorder}, log);
}

// ---- labels (labels/)

void MapLayout::labelize() {
  LabelStage io;
  io.paths = graph->getProperty<CoordVectorProperty>("viewLabelPaths");
  io.sizes = graph->getProperty<DoubleVectorProperty>("viewLabelPathsSize");
  io.labels = graph->getProperty<StringProperty>("viewLabel");
  io.tree = tree;
  io.polygons = polygons;
  labelRegions(io, log);
}

}  // namespace orv
